/*
 * Defines the messaging log category; info and above are on by default.
 */
#include "mod_IpcLog.h"

Q_LOGGING_CATEGORY(lcIpc, "nodewise.ipc", QtInfoMsg)
