#pragma once

// Roles of the test helper program. Each file of roles registers its own in a table, so that a
// new family of roles is one new file and one line in HelperMain.cpp.
//
// A role gets the arguments after the role name and returns the process exit code. Roles talk to
// the test through standard output, one line per fact, flushed at once (the test reads lines), and
// take their orders from standard input where they need any.

#include <QStringList>

#include <map>

using THelperRole = int (*)(const QStringList& Args);
using THelperRoleTable = std::map<QString, THelperRole>;

// Writes one line to standard output and flushes it.
void HelperSay(const QString& Line);
// Reads one line from standard input without its line break; empty at end of input.
QString HelperListen();

void RegisterCoreRoles(THelperRoleTable& Table);
void RegisterProtocolRoles(THelperRoleTable& Table);
