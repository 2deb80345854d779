#pragma once

// The commands of talkhub-tool that go through the running voice server instead of speaking in
// process ("talkhub-tool --server voices", "talkhub-tool --server speak ..."). They connect as
// any client does: the server program is started when it is not running (the machine settings'
// FullPath, or the talkhub program beside the tool), and its GUID is the public one unless
// NW_TALKHUB_GUID names another.
//
//   voices [--xml]          the catalogue the server offers: one line per language and voice
//   speak TEXT [--lang L] [--voice ALIAS] [--speed N] [--pitch N] [--volume N] [--wav FILE]
//         [--positions]     speak through the server; positions are printed as they arrive
//
// Exit status: 0 on success, 1 when the command failed (no server, an error reply, speech taken
// over by another program, interrupted), 2 for a usage error.

#include <QStringList>

class QTextStream;

namespace thtool {

int RunServerCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// The server program a client starts: the machine settings' FullPath, else "talkhub" beside the
// running program.
QString ServerProgram();

} // namespace thtool
