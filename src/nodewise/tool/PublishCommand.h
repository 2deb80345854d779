#pragma once

#include <QStringList>

class QTextStream;

namespace nwtool {

// `publish MAP --rtf OUT | --pdf OUT | --web DIR`: the map in its reading order as an RTF or PDF
// document, or as a read-along web page (index.html, the map's picture, the speech of the whole
// reading as one MP3 and its word timings) whose speech is made by the voice server, with a
// progress bar. The publishing options are the built-in ones. Exit status 0; 1 when the map
// cannot be read or the output not written; 2 for a usage error.
int RunPublish(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace nwtool
