/*
 * Creates the Qt application object that speaking needs, passes the command-line arguments without
 * the program name to thtool::Run, flushes both streams and returns Run's status.
 */
#include "TalkhubTool.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  QTextStream err(stderr);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  const int status = thtool::Run(args, out, err);
  out.flush();
  err.flush();
  return status;
}
