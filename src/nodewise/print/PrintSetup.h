#pragma once

// The page set-up of the print dialog without its window: measuring units, the sheets a typed
// print size needs, margins typed as text, and the dialog's preview picture of the page with the
// map, the margins and the sheet divisions.

#include "TPrintJob.h"

#include <QImage>
#include <QString>

class TMap;

enum class TMeasureUnit { muMM, muCM, muM, muInches };

// Units per inch.
double UnitFactor(TMeasureUnit Unit);
// "mm", "cm", "m", or the inch sign.
QString UnitLabel(TMeasureUnit Unit);

// The sheets needed across (or down) for a print of Typed units on sheets of SheetSize units,
// rounded up; 1 when Typed is not a positive number.
int SheetsForSize(const QString& Typed, double SheetSize);
// A margin typed as text: the number, or 0 when it is not one.
double MarginValue(const QString& Typed);

// The preview of the dialog, drawn over the whole of Image: the area of all the job's sheets of
// PageW by PageH pixels fitted into the image less 20 pixels and centred, the map drawn into it
// as it will be printed (5 pixels inside), the surroundings silver, the area outlined in red,
// dotted lines between the sheets and a silver line for each margin above 0.
void DrawPrintPreview(TMap& Map, QImage& Image, int PageW, int PageH, const TPrintJob& Job);
