/*
 * ViewerCommand turns the viewer preference into a command, and OpenPublished carries it out.
 */
#include "PublishViewer.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

TViewerCommand ViewerCommand(const TPublishParams& Params, const QString& File) {
  TViewerCommand c;
  if (Params.RtfViewer == 0)
    return c;
  const QString program = Params.RTFOtherFileName.trimmed();
  // Settings 2 and 3 with a program name start that program with the file's absolute path, since
  // it runs in its own folder. Any other nonzero setting, or an empty name, uses the desktop's
  // association.
  if ((Params.RtfViewer == 2 || Params.RtfViewer == 3) && !program.isEmpty()) {
    c.Kind = TViewerCommand::vkProgram;
    c.Program = program;
    c.Args = {QFileInfo(File).absoluteFilePath()};
    c.WorkDir = QFileInfo(program).absolutePath();
    return c;
  }
  c.Kind = TViewerCommand::vkDesktop;
  return c;
}

bool OpenPublished(const TPublishParams& Params, const QString& File, QString& Error) {
  const TViewerCommand c = ViewerCommand(Params, File);
  switch (c.Kind) {
  case TViewerCommand::vkNone:
    return true;
  case TViewerCommand::vkDesktop:
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(File).absoluteFilePath())))
      return true;
    Error = QStringLiteral("no program is set to open %1").arg(File);
    return false;
  case TViewerCommand::vkProgram:
    if (QProcess::startDetached(c.Program, c.Args, c.WorkDir))
      return true;
    Error = QStringLiteral("%1 cannot be started").arg(c.Program);
    return false;
  }
  // Reached only with a kind outside the enum.
  return false;
}
