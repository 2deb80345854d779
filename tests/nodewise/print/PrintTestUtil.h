#pragma once

// Maps to print and the pages of a PDF file as pictures (poppler's pdftoppm, as a process with a
// bounded wait).

#include "TMap.h"
#include "TRichEdit.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

namespace printtest {

// A rectangle node of one colour without a title over Area.
TMapObj* AddBlock(TMap& Map, TArea Area, TColor Brush);
// A map 30000 x 20000 map units wide: four coloured blocks in the corners and one in the middle
// that every sheet of a 2 x 2 poster cuts.
void AddCornersAndMiddle(TMap& Map);

// The pages of a PDF at Dpi, in order; empty when pdftoppm failed.
std::vector<QImage> RasterisePdf(const QString& Pdf, int Dpi);
int PdfPageCount(const QString& Pdf);

// The box of the pixels that are not white (nearly).
QRect InkBox(const QImage& Image);

} // namespace printtest
