#pragma once

// Reading a text aloud as the text windows do, without a window:
//
//   karaoke FILE [--lang L] [--trace]
//       FILE is plain UTF-8 text, HTML (by its extension .htm/.html, or a first tag), or a rich
//       text stream of the program's own format. It is read sentence after sentence through the
//       voice server by the karaoke controller and the rich text front-end. With --trace each
//       change of the highlight is printed as it happens:
//         sentence START END
//         word START END TEXT MS
//       START counted from 0 and END one past the last character, in UTF-16 units of the text's
//       plain form (for a plain text file, the file's text; for others, the document's text with
//       one position for each picture and each table cell border), TEXT the word as written (a
//       picture as what is read for it, which may hold blanks: MS is always the last field), MS
//       the milliseconds since the speech of that sentence was asked for; and last
//         read N sentences, M words
//
// Exit status: 0 when the text was read to its end, 1 when it could not be (no server, no voice
// for the language, file unreadable, the server stopped answering), 2 for a usage error. Ctrl+C
// stops the reading (status 1).

#include <QStringList>

class QTextStream;

namespace nwtool {

int RunKaraoke(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace nwtool
