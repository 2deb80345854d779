#pragma once

// Printing a map into a PDF file with Qt's PDF writer (no printer system needed): the pages are
// the sheets of the job, the printable area the whole page.

#include "TPrintJob.h"

#include <QPageSize>
#include <QString>

class TMap;

struct TPdfPrintOptions {
  QPageSize PageSize = QPageSize(QPageSize::A4);
  // Pixels per inch of the pages: what the map's pictures are drawn at.
  int Resolution = 300;
};

// Writes the file beside its name and puts it in place only when complete: a failed print leaves
// whatever was there. False with Error when nothing was written; the map is left as it was.
bool PrintMapToPdf(TMap& Map, const QString& FileName, const TPrintJob& Job,
                   const TPdfPrintOptions& Options, QString& Error);
