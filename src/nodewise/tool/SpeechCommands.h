#pragma once

// Speech from the command line, through the voice server (started when it is not running, as the
// editor starts it):
//
//   say TEXT [--lang L] [--voice NAME] [--wav FILE | --mp3 FILE]
//       speaks the text, or writes it into a WAV or MP3 file with a progress bar on err
//   read MAP [--wav FILE | --mp3 FILE]
//       reads the whole map in its reading order, each element in its own language with the
//       pause between elements, aloud or into one file
//
// Exit status: 0 on success, 1 when the speech or the file could not be made (a message in
// words a user understands on err), 2 for a usage error. Ctrl+C stops the speech (status 1).

#include <QStringList>

class QTextStream;

namespace nwtool {

int RunSay(const QStringList& args, QTextStream& out, QTextStream& err);
int RunRead(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace nwtool
