#pragma once

// Log category of the shared memory and event queue layer: damaged input from other processes is
// reported here ("nodewise.ipc").

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcIpc)
