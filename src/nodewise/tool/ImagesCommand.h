#pragma once

#include <QStringList>

class QTextStream;

namespace nwtool {

// `images WORDS... [--english] [--max N] [--library DIR]`: the picture strip's search for the
// words of a node title (the words a title gives, less the ignored words of the language),
// printing one picture path a line, best first.
// `images --extract PATH OUT [--library DIR]`: writes a built-in picture out of the archive.
// The library is the one beside the program unless DIR is given. Exit status 0; 1 when the
// library or the picture cannot be read or OUT cannot be written; 2 for a usage error.
int RunImages(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace nwtool
