#pragma once

// suite-tool: the applications of the suite driven from a script, a test or another program.
//
//   suite-tool [OPTIONS] list                  the components, whether each runs, their programs
//   suite-tool [OPTIONS] running NAME          exit 0 when NAME runs, 1 when it does not
//   suite-tool [OPTIONS] start NAME            starts NAME's program unless it runs; waits for it
//   suite-tool [OPTIONS] signal NAME P1 P2     sends signal P1 with tag P2; waits until taken
//   suite-tool [OPTIONS] send NAME ATTACHMENT...   sends one extended message; waits until NAME
//                                                  acknowledges it. ATTACHMENT: --text T,
//                                                  --rtf FILE (a rich text in the editor's stream
//                                                  format), --picture FILE; repeatable; --type N
//   suite-tool [OPTIONS] wake NAME             wakes NAME up; waits for its "ready"
//   suite-tool [OPTIONS] shutdown NAME         asks NAME to shut down; waits until it has ended
//                                              (0) or refused (1: its user chose not to close)
// OPTIONS: --config FILE (else the suite's configuration), --as ID (this program's application
// ID, "suite-tool" by default; answers reach it only when the configuration lists it),
// --timeout SECONDS (of every wait), --verbose (the communicator's log on standard error).
//
// Exit status: 0 on success, 1 when the command failed, 2 for a usage error.

#include <QStringList>

class QTextStream;

int RunSuiteTool(const QStringList& Args, QTextStream& Out, QTextStream& Err);
