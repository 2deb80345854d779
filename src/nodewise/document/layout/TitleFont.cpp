#include "TitleFont.h"

#include "MapGeometry.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>

namespace {

// One small bitmap at the canvas resolution serves every measurement: what counts for font
// metrics is the device's resolution, not its size, and a bitmap per title would cost memory
// for nothing on large maps.
const QImage& MeasuringBitmap() {
  static const QImage bitmap = [] {
    QImage image(8, 8, QImage::Format_RGB32);
    // 96 dpi, the logical resolution of the screen canvas, whatever screen the program runs on.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
  }();
  return bitmap;
}

// Pixels to map units; a giant font from a damaged file must not overflow the 32-bit measures.
std::int32_t ToMapUnits(int pixels) {
  return MapGeometry::Sat(std::int64_t(pixels) * 100);
}

} // namespace

QFont MakeTitleFont(const TTextParams& Params) {
  QFont font(Params.FontName);
  font.setPointSize(std::clamp<std::int32_t>(Params.Size, 1, MaxTitlePointSize));
  font.setBold(Params.Style & fsBold);
  font.setItalic(Params.Style & fsItalic);
  font.setUnderline(Params.Style & fsUnderline);
  font.setStrikeOut(Params.Style & fsStrikeOut);
  return font;
}

TWordMetrics MeasureTitleWord(const TTextParams& Params, const QString& Text) {
  TWordMetrics m;
  // Fonts need the GUI side of Qt; a program without it (a plain console tool) gets titles
  // that measure zero instead of an abort.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return m;
  // Same metrics as TCanvas::TextWidth / TextHeight on a bitmap canvas.
  const QFontMetrics fm(MakeTitleFont(Params), &MeasuringBitmap());
  m.Width = ToMapUnits(fm.horizontalAdvance(Text));
  m.Height = ToMapUnits(fm.height());
  m.Ascent = ToMapUnits(fm.ascent());
  m.Descent = ToMapUnits(fm.descent());
  return m;
}
