#include "TCanvas.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <vector>

QColor ToQColor(TColor color) {
  if (color == clNone)
    return QColor(Qt::transparent);
  return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

namespace {

// Pens and brushes take the low three bytes of any value, as cairo does, so that both modes of
// the drawing surface paint the same colours.
QColor PaintColor(TColor color) {
  return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

// The dash patterns of the pen styles, in pen widths. They are the ones the cairo surface uses,
// so that a dashed relation looks the same on screen and on paper.
QList<qreal> DashPattern(int style) {
  switch (style) {
  case psDash:
    return {3, 3};
  case psDot:
    return {1, 3};
  case psDashDot:
    return {4, 3, 1, 3};
  case psDashDotDot:
    return {4, 3, 1, 3, 1, 3};
  default:
    return {};
  }
}

QPainter::CompositionMode CompositionFor(int mode) {
  switch (mode) {
  case pmNot:
    return QPainter::RasterOp_NotDestination;
  case pmNotCopy:
    return QPainter::RasterOp_NotSource;
  case pmMerge:
    return QPainter::RasterOp_SourceOrDestination;
  case pmMask:
    return QPainter::RasterOp_SourceAndDestination;
  case pmXor:
    return QPainter::RasterOp_SourceXorDestination;
  case pmNotXor:
    return QPainter::RasterOp_NotSourceXorDestination;
  default:
    return QPainter::CompositionMode_SourceOver;
  }
}

// Corners X1..X2 (X2 excluded) as the rectangle whose outline a one-pixel pen draws on those
// pixels: Qt's aliased outline of QRect(x, y, w, h) covers x to x + w.
QRect OutlineRect(int X1, int Y1, int X2, int Y2) {
  const int l = std::min(X1, X2), r = std::max(X1, X2);
  const int t = std::min(Y1, Y2), b = std::max(Y1, Y2);
  return QRect(l, t, std::max(0, r - l - 1), std::max(0, b - t - 1));
}

} // namespace

// Runs the canvas's hooks around one drawing call.
class TCanvas::TDrawScope {
public:
  explicit TDrawScope(TCanvas& canvas) : FCanvas(canvas) {
    if (FCanvas.OnBeforeDraw)
      FCanvas.OnBeforeDraw();
  }
  ~TDrawScope() {
    if (FCanvas.OnAfterDraw)
      FCanvas.OnAfterDraw();
  }
  TDrawScope(const TDrawScope&) = delete;
  TDrawScope& operator=(const TDrawScope&) = delete;

private:
  TCanvas& FCanvas;
};

TCanvas::TCanvas(QPainter* painter) : FPainter(painter) {
  if (FPainter)
    FFont = FPainter->font();
}

TCanvas::TCanvas(QPaintDevice* device) : FOwnPainter(std::make_unique<QPainter>(device)) {
  FPainter = FOwnPainter.get();
  FFont = FPainter->font();
}

TCanvas::~TCanvas() {
  if (FOwnPainter && FOwnPainter->isActive())
    FOwnPainter->end();
}

void TCanvas::ApplyPen(bool withBrush) {
  QPainter& p = *FPainter;
  p.setRenderHint(QPainter::Antialiasing, false);
  if (FPen.Style == psClear) {
    p.setPen(Qt::NoPen);
  } else {
    QPen pen(PaintColor(FPen.Color));
    pen.setWidth(std::max(0, FPen.Width));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    const QList<qreal> dashes = DashPattern(FPen.Style);
    if (!dashes.isEmpty())
      pen.setDashPattern(dashes);
    p.setPen(pen);
  }
  if (withBrush && FBrush.Style != bsClear)
    p.setBrush(PaintColor(FBrush.Color));
  else
    p.setBrush(Qt::NoBrush);
  p.setCompositionMode(CompositionFor(FPen.Mode));
}

void TCanvas::MoveTo(int X, int Y) {
  FPenPos = QPoint(X, Y);
}

void TCanvas::LineTo(int X, int Y) {
  const QPoint from = FPenPos;
  FPenPos = QPoint(X, Y);
  if (!FPainter || FPen.Mode == pmNop)
    return;
  TDrawScope scope(*this);
  ApplyPen(false);
  FPainter->drawLine(from, FPenPos);
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  if (!FPainter || X1 == X2 || Y1 == Y2)
    return;
  TDrawScope scope(*this);
  ApplyPen(true);
  if (FPainter->pen().style() == Qt::NoPen) {
    // Without an outline the brush covers the whole box.
    if (FPainter->brush().style() != Qt::NoBrush)
      FPainter->fillRect(QRect(QPoint(std::min(X1, X2), std::min(Y1, Y2)),
                               QPoint(std::max(X1, X2) - 1, std::max(Y1, Y2) - 1)),
                         FPainter->brush());
    return;
  }
  FPainter->drawRect(OutlineRect(X1, Y1, X2, Y2));
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  if (!FPainter)
    return;
  TDrawScope scope(*this);
  ApplyPen(true);
  FPainter->drawEllipse(OutlineRect(X1, Y1, X2, Y2));
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  if (!FPainter)
    return;
  TDrawScope scope(*this);
  ApplyPen(true);
  FPainter->drawRoundedRect(OutlineRect(X1, Y1, X2, Y2), X3 / 2.0, Y3 / 2.0, Qt::AbsoluteSize);
}

void TCanvas::Polygon(const std::vector<QPoint>& points) {
  if (!FPainter || points.empty())
    return;
  TDrawScope scope(*this);
  ApplyPen(true);
  FPainter->drawPolygon(points.data(), int(points.size()));
}

void TCanvas::FillRect(const QRect& rect) {
  if (!FPainter || FBrush.Style == bsClear || rect.isEmpty())
    return;
  TDrawScope scope(*this);
  FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  FPainter->fillRect(rect, PaintColor(FBrush.Color));
}

void TCanvas::FillRects(const std::vector<QRect>& rects) {
  if (!FPainter || FBrush.Style == bsClear || rects.empty())
    return;
  TDrawScope scope(*this);
  FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  const QColor colour = PaintColor(FBrush.Color);
  for (const QRect& r : rects)
    if (!r.isEmpty())
      FPainter->fillRect(r, colour);
}

void TCanvas::TextOut(int X, int Y, const QString& text) {
  if (!FPainter || text.isEmpty())
    return;
  TDrawScope scope(*this);
  QPainter& p = *FPainter;
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setFont(FFont);
  const QFontMetrics fm = p.fontMetrics();
  if (FBrush.Style != bsClear)
    p.fillRect(QRect(X, Y, fm.horizontalAdvance(text), fm.height()), PaintColor(FBrush.Color));
  p.setPen(PaintColor(FFontColor));
  p.drawText(QPoint(X, Y + fm.ascent()), text);
}

int TCanvas::TextWidth(const QString& text) const {
  if (FPainter && FPainter->isActive())
    return QFontMetrics(FFont, FPainter->device()).horizontalAdvance(text);
  return QFontMetrics(FFont).horizontalAdvance(text);
}

int TCanvas::TextHeight(const QString& /*text*/) const {
  // One line of the font, whatever the characters: lines of a title are laid out with it.
  if (FPainter && FPainter->isActive())
    return QFontMetrics(FFont, FPainter->device()).height();
  return QFontMetrics(FFont).height();
}

void TCanvas::Draw(int X, int Y, const QImage& image) {
  if (!FPainter || image.isNull())
    return;
  TDrawScope scope(*this);
  FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  FPainter->drawImage(QPoint(X, Y), image);
}

namespace {

// A picture shrunk to a size by averaging the pixels each drawn pixel covers. Smooth drawing
// blends only the few source pixels next to each drawn one, which is right down to half the
// size; further down it skips pixels, and fine detail turns into bands. A view is painted many
// times at the same size, so the last few shrunk pictures are kept (by the picture's identity,
// which changes whenever its pixels do).
QImage ShrunkPicture(const QImage& image, QSize size) {
  struct TEntry {
    qint64 Key;
    QSize Size;
    QImage Shrunk;
  };
  static thread_local std::vector<TEntry> kept;
  for (const TEntry& e : kept)
    if (e.Key == image.cacheKey() && e.Size == size)
      return e.Shrunk;
  QImage shrunk = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (kept.size() >= 16)
    kept.erase(kept.begin());
  kept.push_back({image.cacheKey(), size, shrunk});
  return shrunk;
}

} // namespace

void TCanvas::StretchDraw(const QRect& rect, const QImage& image) {
  if (!FPainter || image.isNull() || rect.isEmpty())
    return;
  TDrawScope scope(*this);
  FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Pictures are scaled smoothly, as cairo scales PNG and SVG pictures: a photo drawn at a
  // fraction of its size must not turn into a grid of picked pixels.
  const bool smooth = FPainter->testRenderHint(QPainter::SmoothPixmapTransform);
  FPainter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  // The size in the device's pixels (a printer's painter is scaled).
  const QSize device = FPainter->worldTransform().mapRect(QRectF(rect)).size().toSize();
  if (FPainter->worldTransform().type() <= QTransform::TxScale && !device.isEmpty() &&
      (device.width() * 2 < image.width() || device.height() * 2 < image.height()))
    FPainter->drawImage(rect, ShrunkPicture(image, device));
  else
    FPainter->drawImage(rect, image);
  FPainter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void TCanvas::CopyRect(const QRect& dest, const QImage& image, const QRect& source) {
  if (!FPainter || image.isNull() || dest.isEmpty() || source.isEmpty())
    return;
  TDrawScope scope(*this);
  FPainter->setCompositionMode(QPainter::CompositionMode_Source);
  FPainter->drawImage(dest, image, source);
  FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QRect TCanvas::ClipRect() const {
  if (!FPainter || !FPainter->isActive())
    return QRect();
  const QPaintDevice* device = FPainter->device();
  // In the painter's own coordinates, which a printer's painter may have scaled.
  const QRect whole =
      FPainter->worldTransform().inverted().mapRect(QRect(0, 0, device->width(), device->height()));
  if (FPainter->hasClipping())
    return FPainter->clipBoundingRect().toAlignedRect().intersected(whole);
  return whole;
}
