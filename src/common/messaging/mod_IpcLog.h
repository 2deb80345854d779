#pragma once

// Log category of the messaging room ("nodewise.ipc"): damaged input from other processes is
// reported here as warnings; the protocol client's and server's own lines (what they send and
// receive) as debug lines, which are off unless QT_LOGGING_RULES turns them on
// ("nodewise.ipc.debug=true").

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcIpc)
