#include "TCairoCanvas.h"

#include "TCairoImage.h"

#include <QPainter>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace {

void SetSourceColor(cairo_t* cr, TColor color) {
  cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                       GetBValue(color) / 255.0);
}

// The off-screen bitmap of the last surface that made its own, kept for the next one. A view is
// painted many times a second at the same size, and a fresh bitmap of a full screen each time
// cost the allocation and the first touch of every one of its pages; its pixels are painted
// white anyway before use. One per thread, as surfaces may be made on any thread.
std::unique_ptr<QImage>& SpareBitmap() {
  static thread_local std::unique_ptr<QImage> spare;
  return spare;
}

QImage* TakeBitmap(int w, int h) {
  std::unique_ptr<QImage>& spare = SpareBitmap();
  if (spare && spare->width() == w && spare->height() == h)
    return spare.release();
  return new QImage(w, h, QImage::Format_RGB32);
}

// Anyone who kept a copy of the bitmap keeps the pixels as they were: writing into the spare
// detaches it from such copies first, as any QImage does.
void GiveBackBitmap(QImage* bitmap) {
  // Views are at most a few screens large; the bitmap of a big export is not held on to.
  constexpr qint64 MaxSparePixels = qint64(2) * 3840 * 2160;
  if (bitmap->isNull() || qint64(bitmap->width()) * bitmap->height() > MaxSparePixels) {
    delete bitmap;
    return;
  }
  SpareBitmap().reset(bitmap);
}

enum TShapeKind { skRectangle, skEllipse, skRoundRect, skPolygon };

// The paths of the shapes, on a context whose unit is 1/S of a pixel. Rectangles, ellipses and
// rounded rectangles take their corners as Points[0] and Points[1].
void RectanglePath(cairo_t* c, double S, QPoint A, QPoint B) {
  cairo_rectangle(c, A.x() / S, A.y() / S, (B.x() - A.x()) / S, (B.y() - A.y()) / S);
}

void EllipsePath(cairo_t* c, double S, QPoint A, QPoint B) {
  double d = (B.x() - A.x()) / S;
  if (d == 0)
    d = 1 / S;
  // A flat ellipse gets one pixel of height as a narrow one gets one of width: scaling the
  // context by zero would stop everything drawn after it.
  double height = (B.y() - A.y()) / S;
  if (height == 0)
    height = 1 / S;
  cairo_save(c);
  cairo_translate(c, (A.x() + B.x()) / (2 * S), (A.y() + B.y()) / (2 * S));
  cairo_scale(c, 1, height / d);
  cairo_new_sub_path(c);
  cairo_arc(c, 0, 0, d / 2, 0, 2 * M_PI);
  cairo_restore(c);
}

void RoundRectPath(cairo_t* c, double S, QPoint A, QPoint B, int X3) {
  const double X1 = A.x(), Y1 = A.y(), X2 = B.x(), Y2 = B.y();
  const double r = X3 / 2.0;
  cairo_new_sub_path(c);
  cairo_move_to(c, (X1 + r) / S, Y1 / S);
  cairo_line_to(c, (X2 - r) / S, Y1 / S);
  cairo_arc(c, (X2 - r) / S, (Y1 + r) / S, r / S, -M_PI / 2, 0);
  cairo_line_to(c, X2 / S, (Y2 - r) / S);
  cairo_arc(c, (X2 - r) / S, (Y2 - r) / S, r / S, 0, M_PI / 2);
  cairo_line_to(c, (X1 + r) / S, Y2 / S);
  cairo_arc(c, (X1 + r) / S, (Y2 - r) / S, r / S, M_PI / 2, M_PI);
  cairo_line_to(c, X1 / S, (Y1 + r) / S);
  cairo_arc(c, (X1 + r) / S, (Y1 + r) / S, r / S, M_PI, 3 * M_PI / 2);
  cairo_close_path(c);
}

void PolygonPath(cairo_t* c, double S, const std::vector<QPoint>& Points) {
  cairo_new_sub_path(c);
  cairo_move_to(c, Points[0].x() / S, Points[0].y() / S);
  for (std::size_t i = 1; i < Points.size(); ++i)
    cairo_line_to(c, Points[i].x() / S, Points[i].y() / S);
  cairo_close_path(c);
}

void ShapePath(cairo_t* c, double S, int Kind, const std::vector<QPoint>& Points, int Radius) {
  switch (Kind) {
  case skRectangle:
    RectanglePath(c, S, Points[0], Points[1]);
    break;
  case skEllipse:
    EllipsePath(c, S, Points[0], Points[1]);
    break;
  case skRoundRect:
    RoundRectPath(c, S, Points[0], Points[1], Radius);
    break;
  default:
    PolygonPath(c, S, Points);
    break;
  }
}

// Pictures of the shapes a screen view drew lately. A view of a large map draws the same few
// shapes (the same kind, size, pen and brush) hundreds of times, and again on every repaint;
// cairo's setting up of each smoothed outline cost many times what copying its picture costs.
// The picture is drawn by cairo in the same way, on a transparent ground, and laid over the view
// as the shape itself would be, so it looks the same (edge pixels may differ by a step of
// rounding). Every shape of a screen view that fits takes this way, also the first time it is
// seen, so that a view looks the same whatever was painted before it. Exports and prints never
// use them.
struct TSpriteKey {
  std::array<int, 9> Shape{}; // kind, radius, up to 3 corners or points from the picture's corner
  TColor PenColor = 0;
  int PenWidth = 0;
  int PenStyle = 0;
  TColor BrushColor = 0;
  int BrushStyle = 0;
  bool operator==(const TSpriteKey&) const = default;
};

struct TSpriteKeyHash {
  std::size_t operator()(const TSpriteKey& k) const noexcept {
    std::size_t h = 1469598103934665603ULL;
    const auto add = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ULL; };
    for (const int v : k.Shape)
      add(std::uint32_t(v));
    add(k.PenColor);
    add(std::uint32_t(k.PenWidth));
    add(std::uint32_t(k.PenStyle));
    add(k.BrushColor);
    add(std::uint32_t(k.BrushStyle));
    return h;
  }
};

class TSpriteCache {
public:
  // Pictures larger than this each way are not kept: large shapes are few on any view.
  static constexpr int MaxSide = 256;

  const QImage* Find(const TSpriteKey& Key) const {
    const auto it = FSprites.find(Key);
    return it == FSprites.end() ? nullptr : &it->second;
  }

  const QImage& Add(const TSpriteKey& Key, QImage Sprite) {
    const qint64 pixels = qint64(Sprite.width()) * Sprite.height();
    // A view of ever new shapes (a long zoom) starts over rather than grow without bound.
    if (FPixels + pixels > MaxPixels || FSprites.size() >= MaxSprites) {
      FSprites.clear();
      FPixels = 0;
    }
    FPixels += pixels;
    return FSprites.insert_or_assign(Key, std::move(Sprite)).first->second;
  }

  static TSpriteCache& ForThisThread() {
    static thread_local TSpriteCache cache;
    return cache;
  }

private:
  static constexpr qint64 MaxPixels = qint64(4) * 1024 * 1024;
  static constexpr std::size_t MaxSprites = 8192;

  std::unordered_map<TSpriteKey, QImage, TSpriteKeyHash> FSprites;
  qint64 FPixels = 0;
};

} // namespace

// --- pen and brush --------------------------------------------------------------------------

TCairoPen::TCairoPen(TCairoCanvas* owner) : FOwner(owner), cr(owner->Cairo()) {
  const TCanvasPen& p = FOwner->Canvas()->Pen();
  FColor = p.Color;
  FMode = p.Mode;
  FStyle = p.Style;
  FWidth = p.Width;
}

void TCairoPen::SetColor(TColor value) {
  FColor = value;
  FOwner->Canvas()->Pen().Color = value;
}

void TCairoPen::SetMode(int value) {
  FMode = value;
  FOwner->Canvas()->Pen().Mode = value;
}

void TCairoPen::SetStyle(int value) {
  FStyle = value;
  FOwner->Canvas()->Pen().Style = value;
}

void TCairoPen::SetWidth(int value) {
  FWidth = value;
  FOwner->Canvas()->Pen().Width = value;
}

void TCairoPen::Apply() {
  if (cr)
    ApplyTo(cr, FOwner->Scale());
}

void TCairoPen::ApplyTo(cairo_t* cr, double Scale) const {
  const double w = double(FWidth) / Scale;
  cairo_set_line_width(cr, w);
  // A pattern of zero lengths would put the context in a lasting error state and end the whole
  // paint; a pen without width draws nothing anyway, so its dashes do not matter.
  const int style = w > 0 ? FStyle : psSolid;
  const double phase = FOwner->FDashPhase / Scale;
  switch (style) {
  case psSolid:
    cairo_set_dash(cr, nullptr, 0, 0);
    break;
  case psDash: {
    const double d[] = {3 * w, 3 * w};
    cairo_set_dash(cr, d, 2, phase);
    break;
  }
  case psDot: {
    const double d[] = {w, 3 * w};
    cairo_set_dash(cr, d, 2, phase);
    break;
  }
  case psDashDot: {
    const double d[] = {4 * w, 3 * w, w, 3 * w};
    cairo_set_dash(cr, d, 4, phase);
    break;
  }
  case psDashDotDot: {
    const double d[] = {4 * w, 3 * w, w, 3 * w, w, 3 * w};
    cairo_set_dash(cr, d, 6, phase);
    break;
  }
  default:
    break;
  }
  SetSourceColor(cr, FColor);
}

TCairoBrush::TCairoBrush(TCairoCanvas* owner) : FOwner(owner), cr(owner->Cairo()) {
  const TCanvasBrush& b = FOwner->Canvas()->Brush();
  FColor = b.Color;
  FStyle = b.Style;
}

void TCairoBrush::SetColor(TColor value) {
  FColor = value;
  FOwner->Canvas()->Brush().Color = value;
}

void TCairoBrush::SetStyle(int value) {
  FStyle = value;
  FOwner->Canvas()->Brush().Style = value;
}

// --- the surface ----------------------------------------------------------------------------

QImage NewCairoBitmap(int width, int height) {
  QImage bitmap(std::max(0, width), std::max(0, height), QImage::Format_RGB32);
  bitmap.fill(Qt::white);
  return bitmap;
}

TCairoCanvas::TCairoCanvas(TCanvas* aCanvas, bool aUseCairo, QImage* aDestBmp)
    : FCanvas(aCanvas), FDestBmp(aDestBmp), FUseCairo(aUseCairo) {
  const QRect clip = FCanvas ? FCanvas->ClipRect() : QRect();
  const int w = std::max(0, clip.width());
  const int h = std::max(0, clip.height());
  // Scaling a context by zero would break it for good; an empty target still gets a unit.
  FScale = std::max({w, h, 1});

  if (FUseCairo) {
    if (FDestBmp) {
      FBitmap = FDestBmp;
      if (FBitmap->format() != QImage::Format_RGB32)
        *FBitmap = FBitmap->convertToFormat(QImage::Format_RGB32);
    } else {
      FBitmap = TakeBitmap(w, h);
      FOwnBitmap = true;
    }
    // The painter goes first: opening it may move the pixels (an image shared with a copy is
    // detached), and cairo must be given their final place.
    FBitmapCanvas = std::make_unique<TCanvas>(static_cast<QPaintDevice*>(FBitmap));
    // Text in the bitmap starts out as it would on the target.
    if (FCanvas) {
      FBitmapCanvas->SetFont(FCanvas->Font());
      FBitmapCanvas->SetFontColor(FCanvas->FontColor());
    }
    FSurface =
        cairo_image_surface_create_for_data(FBitmap->bits(), CAIRO_FORMAT_RGB24, FBitmap->width(),
                                            FBitmap->height(), int(FBitmap->bytesPerLine()));
    cr = cairo_create(FSurface);
    cairo_scale(cr, FScale, FScale);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_paint(cr);
    FBitmapCanvas->OnBeforeDraw = [this] { BeginPlatformDraw(); };
    FBitmapCanvas->OnAfterDraw = [this] { EndPlatformDraw(); };
  }

  FPen = std::make_unique<TCairoPen>(this);
  FBrush = std::make_unique<TCairoBrush>(this);
}

TCairoCanvas::~TCairoCanvas() {
  if (cr)
    Repaint();
  if (cr)
    cairo_destroy(cr);
  if (FSurface)
    cairo_surface_destroy(FSurface);
  FPen.reset();
  FBrush.reset();
  FBitmapCanvas.reset();
  if (FOwnBitmap)
    GiveBackBitmap(FBitmap);
}

void TCairoCanvas::BeginPlatformDraw() {
  if (FSurface)
    cairo_surface_flush(FSurface);
}

void TCairoCanvas::EndPlatformDraw() {
  if (FSurface)
    cairo_surface_mark_dirty(FSurface);
}

void TCairoCanvas::FillAndStroke(bool fill, bool stroke) {
  FillAndStrokeOn(cr, FScale, fill, stroke);
}

void TCairoCanvas::FillAndStrokeOn(cairo_t* c, double S, bool fill, bool stroke) {
  const bool doStroke = stroke && !PenClear();
  if (fill && !BrushClear()) {
    SetSourceColor(c, FBrush->Color());
    if (doStroke)
      cairo_fill_preserve(c);
    else
      cairo_fill(c);
  }
  if (doStroke) {
    FPen->ApplyTo(c, S);
    cairo_stroke(c);
  }
  // Whatever was neither filled nor stroked must not turn up in the next shape.
  cairo_new_path(c);
}

double TCairoCanvas::CrispOffset() const {
  return FCrisp && FPen && FPen->Width() % 2 == 1 ? 0.5 : 0.0;
}

void TCairoCanvas::MoveTo(int X, int Y) {
  Canvas()->MoveTo(X, Y);
  FPenPos = QPoint(X, Y);
  if (cr)
    cairo_move_to(cr, double(X) / FScale, double(Y) / FScale);
}

void TCairoCanvas::LineTo(int X, int Y) {
  if (!cr) {
    FCanvas->LineTo(X, Y);
    return;
  }
  // The line ends where the next one starts, as with a pen position.
  Canvas()->MoveTo(X, Y);
  const QPoint from = FPenPos;
  FPenPos = QPoint(X, Y);
  if (PenClear()) {
    cairo_new_path(cr);
    cairo_move_to(cr, double(X) / FScale, double(Y) / FScale);
    return;
  }
  FPen->Apply();
  if (const double half = CrispOffset(); half > 0) {
    // Across the line only: a horizontal line moves down into its row of pixels, a vertical one
    // right into its column, so that its ends stay where they were.
    const double ox = from.x() == X ? half : (from.y() == Y ? 0 : half);
    const double oy = from.y() == Y ? half : (from.x() == X ? 0 : half);
    cairo_new_path(cr);
    cairo_move_to(cr, (from.x() + ox) / FScale, (from.y() + oy) / FScale);
    cairo_line_to(cr, (X + ox) / FScale, (Y + oy) / FScale);
  } else {
    cairo_line_to(cr, double(X) / FScale, double(Y) / FScale);
  }
  cairo_stroke(cr);
  cairo_move_to(cr, double(X) / FScale, double(Y) / FScale);
}

bool TCairoCanvas::DrawFromSprite(int Kind, const std::vector<QPoint>& Points, int Radius) {
  if (!FScreen || FCrisp || !cr || Points.size() > 3)
    return false;
  int l = Points[0].x(), t = Points[0].y(), r = l, b = t;
  for (const QPoint& p : Points) {
    l = std::min(l, p.x());
    t = std::min(t, p.y());
    r = std::max(r, p.x());
    b = std::max(b, p.y());
  }
  // Room for the outline, which lies half outside the path, and for its mitred corners.
  const int margin = (PenClear() ? 0 : 2 * std::max(FPen->Width(), 1)) + 2;
  l -= margin;
  t -= margin;
  const int w = r - l + margin + 1, h = b - t + margin + 1;
  if (w > TSpriteCache::MaxSide || h > TSpriteCache::MaxSide)
    return false;
  TSpriteKey key;
  key.Shape[0] = Kind;
  key.Shape[1] = Radius;
  for (std::size_t i = 0; i < Points.size(); ++i) {
    key.Shape[2 + 2 * i] = Points[i].x() - l;
    key.Shape[3 + 2 * i] = Points[i].y() - t;
  }
  if (!PenClear()) {
    key.PenColor = FPen->Color() & 0xFFFFFF;
    key.PenWidth = FPen->Width();
    key.PenStyle = FPen->Style();
  } else {
    key.PenStyle = psClear;
  }
  if (!BrushClear())
    key.BrushColor = FBrush->Color() & 0xFFFFFF;
  key.BrushStyle = FBrush->Style();

  TSpriteCache& cache = TSpriteCache::ForThisThread();
  const QImage* sprite = cache.Find(key);
  if (!sprite) {
    // cairo's ARGB32 is Qt's premultiplied ARGB32 in the machine's byte order.
    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        picture.bits(), CAIRO_FORMAT_ARGB32, w, h, int(picture.bytesPerLine()));
    cairo_t* c = cairo_create(surface);
    std::vector<QPoint> local(Points);
    for (QPoint& p : local)
      p -= QPoint(l, t);
    ShapePath(c, 1, Kind, local, Radius);
    FillAndStrokeOn(c, 1, true, true);
    cairo_destroy(c);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    sprite = &cache.Add(key, std::move(picture));
  }
  // Copied by the bitmap's own canvas: a small copy through cairo costs as much setting up as
  // drawing the shape.
  Canvas()->Draw(l, t, *sprite);
  return true;
}

void TCairoCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  if (!cr) {
    FCanvas->Rectangle(X1, Y1, X2, Y2);
    return;
  }
  if (PenClear() && BrushClear())
    return;
  const double S = FScale;
  if (const double half = PenClear() ? 0.0 : CrispOffset();
      half > 0 && X2 - X1 > 1 && Y2 - Y1 > 1) {
    cairo_rectangle(cr, (X1 + half) / S, (Y1 + half) / S, (X2 - X1 - 2 * half) / S,
                    (Y2 - Y1 - 2 * half) / S);
    // The outline starts half a pixel into its first pixel: so do its dots and dashes, which
    // then lie on whole pixels too.
    FDashPhase = half;
    FillAndStroke(true, true);
    FDashPhase = 0;
    return;
  }
  const std::vector<QPoint> corners{QPoint(X1, Y1), QPoint(X2, Y2)};
  if (DrawFromSprite(skRectangle, corners, 0))
    return;
  RectanglePath(cr, S, corners[0], corners[1]);
  FillAndStroke(true, true);
}

void TCairoCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  if (!cr) {
    FCanvas->Ellipse(X1, Y1, X2, Y2);
    return;
  }
  if (PenClear() && BrushClear())
    return;
  const std::vector<QPoint> corners{QPoint(X1, Y1), QPoint(X2, Y2)};
  if (DrawFromSprite(skEllipse, corners, 0))
    return;
  EllipsePath(cr, FScale, corners[0], corners[1]);
  FillAndStroke(true, true);
}

void TCairoCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  if (!cr) {
    FCanvas->RoundRect(X1, Y1, X2, Y2, X3, Y3);
    return;
  }
  const std::vector<QPoint> corners{QPoint(X1, Y1), QPoint(X2, Y2)};
  if (!(PenClear() && BrushClear()) && DrawFromSprite(skRoundRect, corners, X3))
    return;
  RoundRectPath(cr, FScale, corners[0], corners[1], X3);
  FillAndStroke(true, true);
}

void TCairoCanvas::FillRect(const QRect& rect) {
  if (!cr) {
    FCanvas->FillRect(rect);
    return;
  }
  if (PenClear() && BrushClear())
    return;
  const double S = FScale;
  cairo_rectangle(cr, rect.left() / S, rect.top() / S, rect.width() / S, rect.height() / S);
  FillAndStroke(true, false);
}

void TCairoCanvas::FillRects(const std::vector<QRect>& rects) {
  // Rectangles on whole pixels come out the same from cairo and from the canvas, which fills
  // many of them at a fraction of what cairo's setting up of each fill costs.
  if (PenClear() && BrushClear())
    return;
  Canvas()->FillRects(rects);
}

void TCairoCanvas::Polygon(const std::vector<QPoint>& points) {
  if (!cr) {
    FCanvas->Polygon(points);
    return;
  }
  if (PenClear() || points.empty())
    return;
  if (DrawFromSprite(skPolygon, points, 0))
    return;
  PolygonPath(cr, FScale, points);
  FillAndStroke(true, true);
}

void TCairoCanvas::Draw(int X, int Y, const QImage& graphic) {
  Canvas()->Draw(X, Y, graphic);
}

void TCairoCanvas::StretchDraw(const QRect& rect, const QImage& graphic) {
  Canvas()->StretchDraw(rect, graphic);
}

void TCairoCanvas::TextOut(int X, int Y, const QString& text) {
  Canvas()->TextOut(X, Y, text);
}

int TCairoCanvas::TextWidth(const QString& text) const {
  return Canvas()->TextWidth(text);
}

int TCairoCanvas::TextHeight(const QString& text) const {
  return Canvas()->TextHeight(text);
}

void TCairoCanvas::DrawImage(int X, int Y, const TCairoImage* image) {
  if (!image || !image->HasImage())
    return;
  StretchDrawImage(QRect(X, Y, image->Width(), image->Height()), image);
}

void TCairoCanvas::StretchDrawImage(const QRect& rect, const TCairoImage* image) {
  if (!image || !image->HasImage())
    return;
  if (cr) {
    image->Render(cr, FScale, Canvas(), rect);
    return;
  }
  // Plain mode cannot draw these pictures itself; the first pass left them in the bitmap.
  if (FDestBmp && FCanvas)
    FCanvas->CopyRect(rect, *FDestBmp, rect);
}

void TCairoCanvas::Repaint() {
  if (!cr || !FCanvas || !FBitmap)
    return;
  cairo_surface_flush(FSurface);
  FCanvas->Draw(0, 0, *FBitmap);
}
