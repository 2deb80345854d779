#pragma once

#include "ToolCommands.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

// Runs nodewise-tool in-process and keeps what it printed.
struct TToolResult {
  int Status;
  QString Out;
  QString Err;
};

inline TToolResult RunTool(const QStringList& args) {
  QString out, err;
  QTextStream os(&out), es(&err);
  const int status = nwtool::Run(args, os, es);
  os.flush();
  es.flush();
  return {status, out, err};
}
