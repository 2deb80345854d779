/*
 * Validates the job and the map, then draws the map's sheets through a QPdfWriter into a QSaveFile
 * and commits the file only after drawing succeeded. The page layout has zero margins. Every
 * failure after the file is opened cancels the save file, so the existing file at FileName is
 * kept, and Error gives the reason.
 */
#include "PdfPrint.h"

#include "TMap.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

bool PrintMapToPdf(TMap& Map, const QString& FileName, const TPrintJob& Job,
                   const TPdfPrintOptions& Options, QString& Error) {
  Error = Job.Problem();
  if (!Error.isEmpty())
    return false;
  if (Map.IsEmpty() || Map.Situation->Objects.empty()) {
    Error = QStringLiteral("the map has no nodes to print");
    return false;
  }
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly)) {
    Error = QStringLiteral("%1 cannot be written: %2").arg(FileName, file.errorString());
    return false;
  }
  {
    QPdfWriter writer(&file);
    writer.setResolution(Options.Resolution);
    writer.setPageLayout(QPageLayout(Options.PageSize,
                                     Job.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0)));
    writer.setCreator(QStringLiteral("Nodewise"));
    writer.setTitle(Map.name);
    QPainter painter;
    if (!painter.begin(&writer)) {
      Error = QStringLiteral("%1 cannot be written").arg(FileName);
      file.cancelWriting();
      return false;
    }
    const bool ok = Map.PrintMap(painter, writer, Job.Poster, Job.SheetsX, Job.SheetsY, Job.MrgTop,
                                 Job.MrgLeft, Job.MrgRight, Job.MrgBottom, Job.Copies, &Error);
    painter.end();
    if (!ok) {
      file.cancelWriting();
      return false;
    }
  }
  if (!file.commit()) {
    Error = QStringLiteral("%1 cannot be written: %2").arg(FileName, file.errorString());
    return false;
  }
  return true;
}
