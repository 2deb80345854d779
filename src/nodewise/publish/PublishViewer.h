#pragma once

// Opening a published file with the viewer the user chose (the publishing preferences): none,
// the program the desktop associates with the file, or a program of the user's choosing, started
// with the file as its one argument (an argument list, never a shell command line), in the
// program's folder.

#include "UserParams.h"

#include <QString>
#include <QStringList>

struct TViewerCommand {
  enum TKind { vkNone, vkDesktop, vkProgram };
  TKind Kind = vkNone;
  QString Program;  // vkProgram
  QStringList Args; // vkProgram
  QString WorkDir;  // vkProgram: the program's folder
};

// What opening File means for these preferences. A chosen program that is not set falls back to
// the desktop's association.
TViewerCommand ViewerCommand(const TPublishParams& Params, const QString& File);

// Opens File as ViewerCommand says. False, with Error, when the viewer could not be started.
bool OpenPublished(const TPublishParams& Params, const QString& File, QString& Error);
