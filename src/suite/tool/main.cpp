#include "SuiteTool.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
  // Pictures are decoded and rich texts checked, but no window is ever shown.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTextStream out(stdout);
  QTextStream err(stderr);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  const int status = RunSuiteTool(args, out, err);
  out.flush();
  err.flush();
  return status;
}
