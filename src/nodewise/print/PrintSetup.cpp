/*
 * Turns the print dialog's typed text into job numbers and draws its preview. Parsing is lenient:
 * text that is not a usable number falls back to one sheet or a zero margin rather than failing.
 * The preview scales the job's whole sheet area into the image, then the map renders itself into a
 * white page.
 */
#include "PrintSetup.h"

#include "TMap.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

double UnitFactor(TMeasureUnit Unit) {
  switch (Unit) {
  case TMeasureUnit::muMM:
    return 25.4;
  case TMeasureUnit::muCM:
    return 2.54;
  case TMeasureUnit::muM:
    return 0.0254;
  case TMeasureUnit::muInches:
    break;
  }
  // Inches, and any value outside the enum, give 1, because inches are the base unit.
  return 1;
}

QString UnitLabel(TMeasureUnit Unit) {
  switch (Unit) {
  case TMeasureUnit::muMM:
    return QStringLiteral("mm");
  case TMeasureUnit::muCM:
    return QStringLiteral("cm");
  case TMeasureUnit::muM:
    return QStringLiteral("m");
  case TMeasureUnit::muInches:
    break;
  }
  return QStringLiteral("\"");
}

int SheetsForSize(const QString& Typed, double SheetSize) {
  bool ok = false;
  const double size = Typed.trimmed().toDouble(&ok);
  // The negated tests also reject NaN.
  if (!ok || !(size > 0) || !(SheetSize > 0))
    return 1;
  // A size a hair over a whole number of sheets (typing error, rounding of the shown size)
  // does not ask for one more.
  const double sheets = std::ceil(size / SheetSize - 1e-9);
  // Example: 30.0000000001 on 10-unit sheets gives ceil(3 - 1e-9) = 3, but 30.5 gives 4. The upper
  // clamp is one past MaxSheetsEachWay, so an oversize print stays above the limit that
  // TPrintJob::Problem checks.
  return int(std::clamp(sheets, 1.0, double(TPrintJob::MaxSheetsEachWay) + 1));
}

double MarginValue(const QString& Typed) {
  bool ok = false;
  const double v = Typed.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0;
}

void DrawPrintPreview(TMap& Map, QImage& Image, int PageW, int PageH, const TPrintJob& Job) {
  if (Image.isNull() || PageW < 1 || PageH < 1)
    return;
  const int sheetsX = Job.Poster ? std::max(1, Job.SheetsX) : 1;
  const int sheetsY = Job.Poster ? std::max(1, Job.SheetsY) : 1;
  const double areaW = double(PageW) * sheetsX, areaH = double(PageH) * sheetsY;
  const int roomW = std::max(1, Image.width() - 20), roomH = std::max(1, Image.height() - 20);
  // Example: two 100×141 sheets across in a 220×220 image give an area of 200×141 and room of
  // 200×200, so k = min(1, 1.42) = 1 and the area is drawn at 200×141.
  const double k = std::min(roomW / areaW, roomH / areaH);
  const int w = std::max(11, int(areaW * k)), h = std::max(11, int(areaH * k));
  const QRect area((Image.width() - w) / 2 + 3, (Image.height() - h) / 2 + 3, w, h);

  Image.fill(QColor(0xC0, 0xC0, 0xC0));
  QImage page(w - 10, h - 10, QImage::Format_RGB32);
  page.fill(Qt::white);
  const double top = Job.Poster ? 0 : Job.MrgTop, left = Job.Poster ? 0 : Job.MrgLeft;
  const double right = Job.Poster ? 0 : Job.MrgRight, bottom = Job.Poster ? 0 : Job.MrgBottom;
  Map.PreparePrintPreview(page, page.width(), page.height(), top, left, right, bottom);

  QPainter p(&Image);
  p.fillRect(area, Qt::white);
  p.drawImage(area.topLeft() + QPoint(5, 5), page);
  p.setPen(QPen(Qt::red, 1));
  p.drawRect(area.adjusted(0, 0, -1, -1));
  p.setPen(QPen(Qt::black, 1, Qt::DotLine));
  for (int i = 1; i < sheetsX; ++i) {
    const int x = area.left() + int(double(w) * i / sheetsX);
    p.drawLine(x, area.top(), x, area.bottom());
  }
  for (int j = 1; j < sheetsY; ++j) {
    const int y = area.top() + int(double(h) * j / sheetsY);
    p.drawLine(area.left(), y, area.right(), y);
  }
  p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1));
  // Margins are fractions of the sheet. They are non-zero only off poster, where the area is one
  // sheet, so h*top is in pixels.
  if (top > 0)
    p.drawLine(area.left(), area.top() + int(h * top), area.right(), area.top() + int(h * top));
  if (bottom > 0)
    p.drawLine(area.left(), area.bottom() - int(h * bottom), area.right(),
               area.bottom() - int(h * bottom));
  if (left > 0)
    p.drawLine(area.left() + int(w * left), area.top(), area.left() + int(w * left), area.bottom());
  if (right > 0)
    p.drawLine(area.right() - int(w * right), area.top(), area.right() - int(w * right),
               area.bottom());
}
