/*
 * Draws a fixed-size strip of the Count colours of Colors followed by one no-colour swatch.
 * SwatchAt maps points back to swatch indices using the same Left, Step and Side geometry as
 * paintEvent, so the two must change together. A left click calls OnColor with the swatch's
 * colour, or clNone for the last swatch, and hovering a colour swatch shows its hex name.
 * ColorGlyph is a separate static helper that paints colour-button icons with the same no-colour
 * drawing.
 */
#include "ColorPalette.h"

#include "TCanvas.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

namespace {

// Packs red into the low byte, green into the next and blue into the third: Rgb(0x12, 0x34, 0x56)
// gives 0x563412.
constexpr TColor Rgb(unsigned r, unsigned g, unsigned b) {
  return TColor(r | (g << 8) | (b << 16));
}

// Leaves antialiasing and the red pen set on the painter, so callers draw it after everything
// else.
void DrawNoColour(QPainter& p, const QRect& r) {
  p.setPen(QPen(QColor(128, 128, 128), 1));
  p.setBrush(Qt::white);
  // Shrinking by one pixel keeps the 1-pixel outline inside the Side by Side cell, since QPainter
  // draws a pen outline one pixel past the rectangle's width and height.
  p.drawRect(r.adjusted(0, 0, -1, -1));
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(220, 0, 0), 2));
  p.drawLine(r.bottomLeft() + QPoint(2, -2), r.topRight() + QPoint(-2, 2));
}

} // namespace

const std::array<TColor, TColorPalette::Count> TColorPalette::Colors = {
    Rgb(0x00, 0x00, 0x00), Rgb(0x3F, 0x3F, 0x3F), Rgb(0x7F, 0x7F, 0x7F), Rgb(0xBF, 0xBF, 0xBF),
    Rgb(0xFF, 0xFA, 0xD2), Rgb(0xFF, 0xFF, 0x00), Rgb(0xFF, 0xD7, 0x00), Rgb(0xFF, 0xA0, 0x00),
    Rgb(0xFF, 0x64, 0x00), Rgb(0xFF, 0x00, 0x00), Rgb(0xB4, 0x64, 0x00), Rgb(0xDC, 0xA0, 0x00),
    Rgb(0xFF, 0xA0, 0x7A), Rgb(0xFF, 0xC8, 0xA0), Rgb(0xFF, 0xBF, 0xCB), Rgb(0xEE, 0x82, 0xEE),
    Rgb(0xFF, 0x69, 0xB4), Rgb(0xFF, 0x00, 0xFF), Rgb(0xB4, 0x15, 0xB4), Rgb(0xA0, 0x20, 0xF0),
    Rgb(0x00, 0x50, 0xA0), Rgb(0x00, 0x00, 0xFF), Rgb(0x00, 0x7F, 0xFF), Rgb(0x00, 0xBF, 0xFF),
    Rgb(0x00, 0x7F, 0x7F), Rgb(0x00, 0x64, 0x00), Rgb(0x00, 0xA8, 0x00), Rgb(0xA0, 0xD2, 0x14),
    Rgb(0x00, 0xDC, 0x00), Rgb(0x00, 0xFF, 0xFF), Rgb(0xB4, 0xFF, 0xFF), Rgb(0xFF, 0xFF, 0xFF),
};

TColorPalette::TColorPalette(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("PanelColors"));
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
}

QSize TColorPalette::sizeHint() const {
  // Room for Count + 1 slots: 4 + 33 * 21 + 2 = 699 by 17 + 6 = 23 pixels.
  return QSize(Left + (Count + 1) * Step + 2, Side + 6);
}

QPoint TColorPalette::SwatchCentre(int Index) const {
  return QPoint(Left + Index * Step + Side / 2, height() / 2);
}

int TColorPalette::SwatchAt(const QPoint& P) const {
  const int top = (height() - Side) / 2;
  if (P.y() < top || P.y() >= top + Side || P.x() < Left)
    return -1;
  // The column comes from the division, and the remainder rejects the gaps. At x = 30, (30 - 4) /
  // 21 = 1 with remainder 5, which is inside swatch 1. At x = 22, the remainder is 18 >= 17, a
  // gap, so -1.
  const int i = (P.x() - Left) / Step;
  if (i > Count || (P.x() - Left) % Step >= Side)
    return -1;
  return i;
}

void TColorPalette::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int top = (height() - Side) / 2;
  for (int i = 0; i < Count; ++i) {
    const QRect r(Left + i * Step, top, Side, Side);
    p.setPen(QColor(128, 128, 128));
    p.setBrush(ToQColor(Colors[size_t(i)]));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
  DrawNoColour(p, QRect(Left + Count * Step, top, Side, Side));
}

void TColorPalette::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton)
    return;
  const int i = SwatchAt(Event->position().toPoint());
  if (i < 0 || !OnColor)
    return;
  OnColor(i == Count ? clNone : Colors[size_t(i)]);
}

bool TColorPalette::event(QEvent* Event) {
  if (Event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(Event);
    const int i = SwatchAt(help->pos());
    if (i >= 0 && i < Count) {
      QToolTip::showText(help->globalPos(), ToQColor(Colors[size_t(i)]).name().toUpper(), this);
      return true;
    }
    QToolTip::hideText();
    Event->ignore();
    return true;
  }
  return QWidget::event(Event);
}

// Paints a 22-pixel pixmap at device pixel ratio 1 and a 44-pixel one at ratio 2 in the same
// logical coordinates, so the icon stays sharp on dense screens; the outline-only case leaves a
// 4-pixel band of the colour around a white centre.
QIcon TColorPalette::ColorGlyph(TColor Color, bool Filled) {
  QIcon icon;
  for (int scale : {1, 2}) {
    QPixmap pm(22 * scale, 22 * scale);
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QRect r(1, 1, 20, 20);
    if (Color == clNone) {
      DrawNoColour(p, r);
    } else if (Filled) {
      p.setPen(QColor(90, 90, 90));
      p.setBrush(ToQColor(Color));
      p.drawRect(r.adjusted(0, 0, -1, -1));
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(ToQColor(Color));
      p.drawRect(r);
      p.setBrush(Qt::white);
      p.drawRect(r.adjusted(4, 4, -4, -4));
      p.setPen(QColor(90, 90, 90));
      p.setBrush(Qt::NoBrush);
      p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}
