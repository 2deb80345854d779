#pragma once

#include <QStringList>

class QTextStream;

namespace thtool {

// Runs the voice tool on its arguments (without the program name). Normal output goes to `out`,
// messages to `err`. Returns the process exit status: 0 on success, 1 when the command failed,
// 2 for a usage error. Speaking needs a running Qt event loop's application object; the command
// runs its own loop until the speech has been heard.
int Run(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace thtool
