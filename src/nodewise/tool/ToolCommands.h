#pragma once

#include <QStringList>

class QTextStream;

namespace nwtool {

// Runs the command-line tool on its arguments (without the program name). Normal output goes to
// `out`, messages to `err`. Returns the process exit status: 0 on success, 1 when the command
// failed on its input, 2 for a usage error.
int Run(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace nwtool
