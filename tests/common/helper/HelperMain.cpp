// Test helper: "nw_ipc_helper <role> <arguments...>".
#include "HelperRoles.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

void HelperSay(const QString& Line) {
  std::fputs(Line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

QString HelperListen() {
  std::string line;
  if (!std::getline(std::cin, line))
    return {};
  return QString::fromUtf8(line).trimmed();
}

// Families of roles that have not been written yet register nothing.
__attribute__((weak)) void RegisterProtocolRoles(THelperRoleTable&) {}

int main(int argc, char* argv[]) {
  // Whatever a role waits for (a line that never comes, a peer that never answers), no helper
  // outlives three minutes: the default action of SIGALRM ends it.
  alarm(180);
  QCoreApplication app(argc, argv);
  THelperRoleTable table;
  RegisterCoreRoles(table);
  RegisterProtocolRoles(table);

  QStringList args = QCoreApplication::arguments().mid(1);
  // A program started by a protocol client gets no arguments; its role then comes from here.
  if (args.isEmpty())
    args = qEnvironmentVariable("NW_HELPER_ARGS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (args.isEmpty() || table.find(args.first()) == table.end()) {
    std::fprintf(stderr, "usage: nw_ipc_helper <role> [arguments]; roles:");
    for (const auto& [name, role] : table)
      std::fprintf(stderr, " %s", qPrintable(name));
    std::fprintf(stderr, "\n");
    return 2;
  }
  const QString role = args.takeFirst();
  return table[role](args);
}
