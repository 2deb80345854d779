#pragma once

#include <QStringList>

class QString;
class QTextStream;
class TMap;

namespace nwtool {

// Runs the command-line tool on its arguments (without the program name). Normal output goes to
// `out`, messages to `err`. Returns the process exit status: 0 on success, 1 when the command
// failed on its input, 2 for a usage error.
int Run(const QStringList& args, QTextStream& out, QTextStream& err);

// Loads a map file for a command in one reading; empty when it loaded, else why not, in the words
// the commands print after the file's name.
QString LoadMapReason(TMap& map, const QString& fileName);

} // namespace nwtool
