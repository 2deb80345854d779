/*
 * Returns the first limit a print job breaks as a user message, or an empty string.
 */
#include "TPrintJob.h"

QString TPrintJob::Problem() const {
  if (Copies < 1 || Copies > MaxCopies)
    return QStringLiteral("copies must be between 1 and %1").arg(MaxCopies);
  if (SheetsX < 1 || SheetsY < 1 || SheetsX > MaxSheetsEachWay || SheetsY > MaxSheetsEachWay)
    return QStringLiteral("a poster has 1 to %1 sheets each way").arg(MaxSheetsEachWay);
  if (SheetCount() > MaxSheets)
    return QStringLiteral("a poster has at most %1 sheets").arg(MaxSheets);
  // Off poster, each pair of opposite margins must be non-negative and leave at least 5% of the
  // sheet.
  const double sum[] = {MrgLeft + MrgRight, MrgTop + MrgBottom};
  for (double s : sum)
    if (!Poster && (s < 0 || s >= 0.95))
      return QStringLiteral("the margins leave no room for the map");
  return {};
}
