/*
 * Prints a map on a QPrinter after checking the job. When the printer writes a PDF file, the pages
 * go to a hidden, uniquely named .part file beside it, which replaces the target only after every
 * page was taken. The printer's output name is restored on every return.
 */
#include "MapPrinter.h"

#include "TMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QUuid>

bool PrintMapOnPrinter(TMap& Map, QPrinter& Printer, const TPrintJob& Job, QString& Error) {
  Error = Job.Problem();
  if (!Error.isEmpty())
    return false;
  if (Map.Situation->Objects.empty()) {
    Error = QStringLiteral("the map has no nodes to print");
    return false;
  }
  Printer.setCopyCount(Job.Copies);
  Printer.setPageOrientation(Job.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  // Without printer-side copies, PrintMap repeats the pages Job.Copies times.
  const int repeat = Printer.supportsMultipleCopies() ? 1 : Job.Copies;

  const QString target =
      Printer.outputFormat() == QPrinter::PdfFormat ? Printer.outputFileName() : QString();
  QString part;
  if (!target.isEmpty()) {
    const QFileInfo info(target);
    // Example: /out/map.pdf is written as /out/.map.pdf. followed by 8 hex digits and .part.
    part = info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.') +
                               QUuid::createUuid().toString(QUuid::Id128).left(8) +
                               QStringLiteral(".part"));
    Printer.setOutputFileName(part);
  }
  const auto restoreName = [&] {
    if (!target.isEmpty())
      Printer.setOutputFileName(target);
  };

  QPainter painter;
  if (!painter.begin(&Printer)) {
    Error = target.isEmpty()
                ? QStringLiteral("the printer %1 cannot be used").arg(Printer.printerName())
                : QStringLiteral("%1 cannot be written").arg(target);
    QFile::remove(part);
    restoreName();
    return false;
  }
  bool ok = Map.PrintMap(painter, Printer, Job.Poster, Job.SheetsX, Job.SheetsY, Job.MrgTop,
                         Job.MrgLeft, Job.MrgRight, Job.MrgBottom, repeat, &Error);
  if (!ok)
    Printer.abort();
  // A failure at end sets Error only if drawing succeeded, so PrintMap's own message is kept.
  if (!painter.end() && ok) {
    ok = false;
    Error = QStringLiteral("the printer did not take the pages");
  }
  if (!target.isEmpty()) {
    if (ok) {
      // QFile::rename does not overwrite, so the old target is removed first.
      QFile::remove(target);
      if (!QFile::rename(part, target)) {
        ok = false;
        Error = QStringLiteral("%1 cannot be written").arg(target);
      }
    }
    QFile::remove(part);
  }
  restoreName();
  return ok;
}
