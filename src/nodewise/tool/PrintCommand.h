#pragma once

#include <QStringList>

class QTextStream;

namespace nwtool {

// `print MAP --pdf OUT [--poster COLSxROWS] [--margins MM] [--landscape] [--copies N]
// [--paper NAME] [--dpi N]`: prints the map into a PDF file as the print dialog prints it, on
// one sheet within the margins or as a poster over a grid of sheets. Exit status 0; 1 when the
// map cannot be read or the file not written; 2 for a usage error.
int RunPrint(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace nwtool
