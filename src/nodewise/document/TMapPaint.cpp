// Painting a map: the interactive view with its decorations, the whole map for exports and
// printing, single nodes and relations, and node thumbnails.

#include "MapGeometry.h"
#include "MapPaint.h"
#include "TArrow.h"
#include "TCairoCanvas.h"
#include "TCairoImage.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TPicture.h"
#include "TitleFont.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

using MapGeometry::RoundExt;
using MapGeometry::TruncExt;

namespace {

// Bumped by ForgetTitleFontMeasures; a thread that sees a new value forgets what it measured.
std::atomic<unsigned> FontGeneration{0};

// The thread's remembered measures are from fonts that are no longer installed as they were.
bool FontsChangedSince(unsigned& seen) {
  const unsigned now = FontGeneration.load(std::memory_order_relaxed);
  if (seen == now)
    return false;
  seen = now;
  return true;
}

// The font size whose line (ascent plus descent) is `cell` pixels high. The ratio of line to
// em size is a property of the face, so it is measured once per face and style.
int PixelSizeForCell(const QFont& font, int cell) {
  static thread_local QHash<QString, qreal> ratios;
  static thread_local unsigned seen = 0;
  if (FontsChangedSince(seen))
    ratios.clear();
  const QString key = font.family() + QLatin1Char('|') + QString::number(int(font.bold())) +
                      QString::number(int(font.italic()));
  auto it = ratios.constFind(key);
  if (it == ratios.constEnd()) {
    QFont probe(font);
    probe.setPixelSize(1000);
    const qreal h = QFontMetricsF(probe).height();
    it = ratios.insert(key, h > 0 ? h / 1000 : 1.0);
  }
  // A title cannot be taller than any view; a damaged size must not ask for a giant font.
  return std::clamp(int(std::lround(cell / it.value())), 1, 20000);
}

// The drawing font of a word style at a cell height. Titles of a map mostly share a handful of
// styles, and each paint asks for the same few fonts again for every title, so the last ones
// made are kept.
struct TDrawingFont {
  QFont Font;
  QString Key; // Font.key(), which takes some work to build
};

const TDrawingFont& DrawingFont(const TTextParams& p, int cell) {
  struct TEntry {
    QString FontName;
    std::int32_t Size = 0;
    std::uint8_t Style = 0;
    int Cell = 0;
    TDrawingFont Font;
  };
  static thread_local std::array<TEntry, 8> entries;
  static thread_local std::size_t next = 0;
  static thread_local unsigned seen = 0;
  if (FontsChangedSince(seen))
    entries = {};
  for (const TEntry& e : entries)
    if (e.Cell == cell && e.Size == p.Size && e.Style == p.Style && e.FontName == p.FontName)
      return e.Font;
  TEntry& e = entries[next];
  next = (next + 1) % entries.size();
  e.FontName = p.FontName;
  e.Size = p.Size;
  e.Style = p.Style;
  e.Cell = cell;
  e.Font.Font = MakeTitleFont(p);
  e.Font.Font.setPixelSize(PixelSizeForCell(e.Font.Font, cell));
  e.Font.Key = e.Font.Font.key();
  return e.Font;
}

// Widths of words in the fonts they are drawn with. Every paint asks for the width of every
// visible word again, and shaping a word to measure it cost as much as drawing it; the answer
// depends only on the font, the resolution of the device and the text. The fonts installed can
// change under a running program, which then forgets every width (ForgetTitleFontMeasures).
class TWordWidths {
public:
  // fontKey is the key() of the canvas's current font.
  int Width(TCairoCanvas& Dest, const QString& fontKey, const QString& text) {
    const QPainter* painter = Dest.Canvas() ? Dest.Canvas()->Painter() : nullptr;
    if (!painter || !painter->isActive())
      return Dest.TextWidth(text);
    if (FontsChangedSince(FGeneration))
      FWidths.clear();
    TKey key{fontKey, painter->device()->logicalDpiY(), text};
    if (auto it = FWidths.constFind(key); it != FWidths.constEnd())
      return it.value();
    // Plenty for the words of a large map; a program that shows ever new words starts over
    // rather than grow without bound.
    if (FWidths.size() >= 50000)
      FWidths.clear();
    const int w = Dest.TextWidth(text);
    FWidths.insert(std::move(key), w);
    return w;
  }

  static TWordWidths& ForThisThread() {
    static thread_local TWordWidths widths;
    return widths;
  }

private:
  // The font is held by its key, not as a QFont: fonts kept alive here would keep their font
  // engines alive too, and the glyphs Qt then draws for a font can depend on which engines
  // outlived earlier paints; the picture must not depend on what was painted before.
  struct TKey {
    QString Font;
    int Dpi;
    QString Text;
    bool operator==(const TKey& o) const {
      return Dpi == o.Dpi && Text == o.Text && Font == o.Font;
    }
  };
  friend size_t qHash(const TKey& k, size_t seed) noexcept {
    return qHashMulti(seed, k.Font, k.Dpi, k.Text);
  }

  QHash<TKey, int> FWidths;
  unsigned FGeneration = 0;
};

// Draws the words of a title whose box has its top-left corner at (L, T). Each word is centred
// in the width it was measured with, so that small differences between the measuring font and
// the drawn one do not add up along a line.
void DrawTitleWords(TCairoCanvas& Dest, const TTextDesc& Desc, int L, int T, long double z) {
  const QRect clip = Dest.ClipRect();
  const int n = std::min<int>(Desc.WordCount(), int(Desc.ItemX.size()));
  TWordWidths& widths = TWordWidths::ForThisThread();
  // The words of a title mostly share one style: the font is set again only when it changes.
  const TTextParams* fontStyle = nullptr;
  int fontCell = 0;
  QString fontKey;
  for (int i = 0; i < n; ++i) {
    const TTextParams& p = Desc.ItemStyle[i].Params;
    const int cell = RoundExt(p.Size * z * 100) * 3 / 2;
    if (cell <= 0)
      continue;
    const int y = T + TruncExt(Desc.ItemY[i] * z * 100) / 100;
    if (y > clip.bottom() || y + cell < clip.top())
      continue;
    if (!fontStyle || cell != fontCell || p.FontName != fontStyle->FontName ||
        p.Size != fontStyle->Size || p.Style != fontStyle->Style) {
      const TDrawingFont& font = DrawingFont(p, cell);
      Dest.SetFont(font.Font);
      fontKey = font.Key;
      fontStyle = &p;
      fontCell = cell;
    }
    Dest.SetFontColor(p.Foreground);
    if (p.Background != clNone) {
      Dest.Brush().SetStyle(bsSolid);
      Dest.Brush().SetColor(p.Background);
    } else {
      Dest.Brush().SetStyle(bsClear);
    }
    const QString& text = Desc.ItemText[i];
    const int tw = widths.Width(Dest, fontKey, text);
    const int x = L + TruncExt(Desc.ItemX[i] * z * 100) / 100 +
                  (TruncExt(Desc.ItemWidth[i] * z * 100) / 100 - tw) / 2;
    if (x > clip.right() || x + tw < clip.left())
      continue;
    Dest.TextOut(x, y, text);
  }
}

// The pen of a node's frame and shape, in pixels of the map's current zoom.
void SetNodePen(TCairoCanvas& Dest, const TMap& Map, const TObjParams& p) {
  Dest.Pen().SetMode(pmCopy);
  if (p.PenColor == clNone) {
    Dest.Pen().SetStyle(psClear);
    return;
  }
  Dest.Pen().SetWidth(std::max(1, Map.Scale(p.PenWidth > 0 ? p.PenWidth * 200 : 100)));
  Dest.Pen().SetStyle(p.PenWidth > 0 ? psSolid : psDash);
  Dest.Pen().SetColor(p.PenColor);
}

void SetNodeBrush(TCairoCanvas& Dest, const TObjParams& p) {
  if (p.BrushColor == clNone) {
    Dest.Brush().SetStyle(bsClear);
  } else {
    Dest.Brush().SetStyle(bsSolid);
    Dest.Brush().SetColor(p.BrushColor);
  }
}

// Corners (l, t, r, b) of an image fitted into the rectangle keeping its aspect ratio, centred.
void FitImage(int imgW, int imgH, int& l, int& t, int& r, int& b) {
  const int rw = r - l, rh = b - t;
  if (imgW <= 0 || imgH <= 0 || rw <= 0 || rh <= 0) {
    l = 0;
    t = 0;
    r = 10;
    b = 10;
    return;
  }
  const long double c = static_cast<long double>(imgW) / rw;
  const long double d = static_cast<long double>(imgH) / rh;
  if (c > d) {
    const int e = TruncExt(imgH / c);
    t = (t + b) / 2 - e / 2;
    b = t + e;
  } else {
    const int e = TruncExt(imgW / d);
    l = (l + r) / 2 - e / 2;
    r = l + e;
  }
}

// Draws the node's picture or cairo image into the rectangle (l, t, r, b), right and bottom
// being the corner just outside the picture, as for the other shapes.
void DrawNodeImage(TCairoCanvas& Dest, const TMapObj& Obj, int l, int t, int r, int b) {
  if (const TCairoImage* image = Obj.CairoImage(); image && image->HasImage()) {
    Dest.StretchDrawImage(QRect(QPoint(l, t), QPoint(r, b)), image);
  } else if (const TPicture* picture = Obj.VCLImage(); picture && !picture->IsEmpty()) {
    Dest.Pen().SetStyle(psClear);
    Dest.Brush().SetStyle(bsClear);
    Dest.StretchDraw(QRect(l, t, r - l, b - t), picture->DrawableImage());
  }
}

void ImageSize(const TMapObj& Obj, int& w, int& h) {
  w = h = 0;
  if (const TCairoImage* image = Obj.CairoImage(); image && image->HasImage()) {
    w = image->Width();
    h = image->Height();
  } else if (const TPicture* picture = Obj.VCLImage(); picture && !picture->IsEmpty()) {
    w = picture->Width();
    h = picture->Height();
  }
}

void DrawShape(TCairoCanvas& Dest, std::int32_t ObjType, int l, int t, int r, int b) {
  switch (ObjType) {
  case otRectangle:
    Dest.Rectangle(l, t, r, b);
    break;
  case otRoundRect: {
    const int m = std::min(r - l, b - t) / 2;
    Dest.RoundRect(l, t, r, b, m, m);
    break;
  }
  case otEllipse:
    Dest.Ellipse(l, t, r, b);
    break;
  default:
    break;
  }
}

// A resize handle: a filled square of 9 pixels around (x, y).
void DrawHandle(TCairoCanvas& Dest, int x, int y, bool Grabbed) {
  Dest.Pen().SetStyle(psSolid);
  Dest.Pen().SetWidth(1);
  Dest.Pen().SetColor(clBlack);
  Dest.Brush().SetStyle(bsSolid);
  Dest.Brush().SetColor(Grabbed ? clYellow : clLime);
  Dest.Rectangle(x - 4, y - 4, x + 4, y + 4);
}

bool HiddenBySlideShow(const TMap* Map, std::int32_t nVisits) {
  return Map && Map->ViewMode == vmFullScreen && Map->SlideShow && nVisits < 1;
}

// The one selected relation, or null when none or several are selected.
const TArrow* SoleSelectedArrow(const TMap& Map) {
  const TArrow* found = nullptr;
  for (const auto& a : Map.Situation->Arrows) {
    if (!a->Selected)
      continue;
    if (found)
      return nullptr;
    found = a.get();
  }
  return found;
}

// The end points of a relation as drawn: the end being dragged follows the pointer.
void ArrowEnds(const TArrow& Arrow, QPoint& P1, QPoint& P2) {
  P1 = QPoint(Arrow.Point[0], Arrow.Point[1]);
  P2 = QPoint(Arrow.Point[2], Arrow.Point[3]);
  const TMap* map = Arrow.Map;
  if (!map || !Arrow.Selected || map->ArrGrabbing < 1 || map->ArrGrabbing > 2 ||
      SoleSelectedArrow(*map) != &Arrow)
    return;
  const QPoint grab(map->GetScreenX(map->ArrGrabX), map->GetScreenY(map->ArrGrabY));
  (map->ArrGrabbing == 1 ? P1 : P2) = grab;
}

void UpdateAllDisplayInfo(TMap& Map) {
  for (const auto& obj : Map.Situation->Objects)
    obj->UpdateDisplayInfo();
  for (const auto& arrow : Map.Situation->Arrows)
    arrow->UpdateEndPoints();
}

// The relations drawn under (Over false) or over the nodes, from the last to the first.
void PaintArrows(TMap& Map, TCairoCanvas& Dest, bool Over) {
  auto& arrows = Map.Situation->Arrows;
  for (auto it = arrows.rbegin(); it != arrows.rend(); ++it)
    if ((*it)->Params.DrawOver == Over)
      (*it)->Paint(Dest, true);
}

} // namespace

void ForgetTitleFontMeasures() {
  FontGeneration.fetch_add(1, std::memory_order_relaxed);
}

// ---- Nodes ----

void TMapObj::Paint(TCairoCanvas& Dest, bool DrawSel) {
  if (!Map || HiddenBySlideShow(Map, nVisits))
    return;
  const TArea& d = Display.Area;
  const int x1 = d.x1, y1 = d.y1, x2 = d.x2, y2 = d.y2;
  const int cx = MapGeometry::Mid(x1, x2);

  // The image (or shape) part of the box.
  int il = cx - Display.ImageWidth / 2;
  int it = y1 + (Params.TextLayout == tlAbove ? Display.TextHeight : 0);
  int ir = il + Display.ImageWidth;
  int ib = it + Display.ImageHeight;

  SetNodePen(Dest, *Map, Params);
  if (HasImage()) {
    if (Params.FrameImage) {
      SetNodeBrush(Dest, Params);
      Dest.Rectangle(x1, y1, x2, y2);
      const long double icx = (il + ir) / 2.0L, icy = (it + ib) / 2.0L;
      const long double w = ir - il, h = ib - it;
      il = TruncExt(icx - 0.45L * w);
      ir = TruncExt(icx + 0.45L * w);
      it = TruncExt(icy - 0.45L * h);
      ib = TruncExt(icy + 0.45L * h);
    }
    int imgW = 0, imgH = 0;
    ImageSize(*this, imgW, imgH);
    FitImage(imgW, imgH, il, it, ir, ib);
    DrawNodeImage(Dest, *this, il, it, ir, ib);
  } else {
    SetNodeBrush(Dest, Params);
    DrawShape(Dest, Params.ObjType, il, it, ir, ib);
  }

  if (HasTitle && Params.TextLayout > tlHidden && TextDesc) {
    const int left = cx - Display.TextWidth / 2;
    int top;
    if (Params.TextLayout == tlBelow)
      top = y2 - Display.TextHeight;
    else if (Params.TextLayout == tlAbove)
      top = y1;
    else
      top = MapGeometry::Mid(y1, y2) - Display.TextHeight / 2;
    DrawTitleWords(Dest, *TextDesc, left, top, Map->ZoomFactor);
  }

  if (Map->ShowLinks && (!Links.empty() || HasDeep)) {
    Dest.Pen().SetMode(pmCopy);
    Dest.Pen().SetStyle(psSolid);
    Dest.Pen().SetWidth(1);
    Dest.Pen().SetColor(clRed);
    Dest.Brush().SetStyle(bsSolid);
    Dest.Brush().SetColor(clWhite);
    const int sx = Map->ImgSx, sy = Map->ImgSy;
    if (!Map->LinkImage().isNull()) {
      Dest.Draw(x2 - sx - 1, y1 + 2, Map->LinkImage());
    } else {
      Dest.Rectangle(x2 - sx - 2, y1 + 1, x2 - 1, y1 + sy + 2);
      Dest.MoveTo(x2 - sx - 2, y1 + 1);
      Dest.LineTo(x2 - 1, y1 + sy + 2);
      Dest.MoveTo(x2 - 2, y1 + 1);
      Dest.LineTo(x2 - sx - 3, y1 + sy + 2);
    }
  }

  if (DrawSel && Selected) {
    Dest.Pen().SetMode(pmCopy);
    Dest.Brush().SetStyle(bsClear);
    if (Map->ViewMode == vmFullScreen) {
      Dest.Pen().SetStyle(psSolid);
      Dest.Pen().SetWidth(4);
      Dest.Pen().SetColor(clRed);
      Dest.Rectangle(x1 - 4, y1 - 4, x2 + 4, y2 + 4);
    } else {
      Dest.Pen().SetStyle(psDot);
      Dest.Pen().SetWidth(1);
      Dest.Pen().SetColor(clBlack);
      Dest.Rectangle(x1, y1, x2, y2);
    }
  }
}

void TMapObj::PaintToBitmap(QImage& Dest) {
  if (Dest.isNull() || AreaInfo.ImageWidth <= 0 || AreaInfo.ImageHeight <= 0)
    return;
  const int W = Dest.width(), H = Dest.height();
  const long double r = static_cast<long double>(AreaInfo.ImageWidth) / AreaInfo.ImageHeight;
  int a = W - 5, b = H - 5;
  if (b < RoundExt(a / r))
    a = RoundExt(r * b);
  else
    b = RoundExt(a / r);
  const int l = W / 2 - a / 2, t = H / 2 - b / 2;

  TCanvas canvas(&Dest);
  TCairoCanvas c(&canvas, true);
  if (HasImage()) {
    DrawNodeImage(c, *this, l, t, l + a, t + b);
    return;
  }
  if (Params.ObjType == otTextOnly) {
    c.Pen().SetStyle(psSolid);
    c.Pen().SetWidth(1);
    c.Pen().SetColor(clBlack);
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(clWhite);
    c.Rectangle(l, t, l + a, t + b);
    return;
  }
  if (Map)
    SetNodePen(c, *Map, Params);
  SetNodeBrush(c, Params);
  if (Params.ObjType == otRoundRect) {
    const int m = std::min(a - 1, b - 1) / 2;
    c.RoundRect(l, t, l + a, t + b, m, m);
  } else {
    DrawShape(c, Params.ObjType, l, t, l + a, t + b);
  }
}

// ---- Relations ----

void TArrow::DrawTip(TCairoCanvas& Dest, QPoint P1, int Thickness, QPoint P2) {
  const long double dx = P2.x() - P1.x(), dy = P2.y() - P1.y();
  const long double len = std::sqrt(dx * dx + dy * dy);
  // Two ends in one point give no direction to point the tip in.
  if (len == 0)
    return;
  const long double ux = dx / len, uy = dy / len;
  const long double angle = 20.0L * M_PI / 180.0L;
  const long double c = std::cos(angle), s = std::sin(angle);
  const QPoint a(P1.x() + RoundExt(Thickness * (ux * c - uy * s)),
                 P1.y() + RoundExt(Thickness * (ux * s + uy * c)));
  const QPoint b(P1.x() + RoundExt(Thickness * (ux * c + uy * s)),
                 P1.y() + RoundExt(Thickness * (-ux * s + uy * c)));
  Dest.Brush().SetStyle(bsSolid);
  Dest.Brush().SetColor(Dest.Pen().Color());
  Dest.Pen().SetStyle(psSolid);
  Dest.Pen().SetWidth(1);
  Dest.Polygon({a, P1, b});
}

void TArrow::Paint(TCairoCanvas& Dest, bool DrawSel) {
  if (!Valid || !Map || HiddenBySlideShow(Map, nVisits))
    return;
  const std::int32_t p = Params.PenWidth;
  int t;
  int width;
  Dest.Pen().SetMode(pmCopy);
  if (p > 0) {
    t = Map->Scale(TruncExt(p * 100 * 1.5L));
    width = std::max(t, 1);
    Dest.Pen().SetStyle(psSolid);
  } else {
    t = Map->Scale(3);
    width = 3;
    Dest.Pen().SetStyle(psDash);
  }
  Dest.Brush().SetStyle(bsClear);
  TColor color = Params.PenColor;
  if (DrawSel && Selected) {
    if (Map->ViewMode == vmFullScreen) {
      width = 4;
      color = clRed;
    } else {
      width = 6;
    }
  }
  Dest.Pen().SetWidth(width);
  Dest.Pen().SetColor(color);

  QPoint P1, P2;
  ArrowEnds(*this, P1, P2);
  const int w = Map->Scale(TWidth), h = Map->Scale(THeight);
  const int midX = MapGeometry::Mid(P1.x(), P2.x()), midY = MapGeometry::Mid(P1.y(), P2.y());
  const int tl = midX - w / 2, tt = midY - h / 2;
  int size = 8 * t;
  if (size < 1)
    size = 3;
  if (p == 0)
    size *= 5;

  // Every relation is painted, but one that lies wholly outside the view (line, tips and
  // title) would only cost time: on a large map most of them do.
  const int reach = std::max(width, size) + 2;
  QRect bounds = QRect(P1, P2).normalized().adjusted(-reach, -reach, reach, reach);
  if (HasTitle)
    bounds = bounds.united(QRect(tl - 2, tt - 2, w + 5, h + 5));
  if (!bounds.intersects(Dest.ClipRect()))
    return;

  Dest.MoveTo(P1.x(), P1.y());
  Dest.LineTo(P2.x(), P2.y());
  if (HasTitle && TextDesc)
    DrawTitleWords(Dest, *TextDesc, tl, tt, Map->ZoomFactor);
  // The title may have changed the brush; the tips take the line's colour again.
  Dest.Pen().SetColor(color);
  if (Params.ArrowType & atTipAtFirst)
    DrawTip(Dest, P1, size, P2);
  if (Params.ArrowType & atTipAtSecond) {
    Dest.Pen().SetColor(color);
    DrawTip(Dest, P2, size, P1);
  }

  if (Selected && HasTitle) {
    Dest.Pen().SetStyle(psDot);
    Dest.Pen().SetWidth(1);
    Dest.Pen().SetColor(clBlack);
    Dest.Brush().SetStyle(bsClear);
    Dest.Rectangle(tl, tt, tl + w, tt + h);
  }
}

// ---- The map ----

void TMap::Paint(TCanvas* DestCanvas, const QRect& DestRect, bool UseCairo) {
  if (!DestCanvas)
    return;
  UpdateOffset(DestRect, 1);
  TCairoCanvas dest(DestCanvas, UseCairo);
  UpdateAllDisplayInfo(*this);

  PaintArrows(*this, dest, false);
  const TArea visible{
      OffsetX, OffsetY,
      MapGeometry::Sat(std::int64_t(OffsetX) + RoundExt((DestRect.width() + 1) / ZoomFactor)),
      MapGeometry::Sat(std::int64_t(OffsetY) + RoundExt((DestRect.height() + 1) / ZoomFactor))};
  auto& objects = Situation->Objects;
  for (auto it = objects.rbegin(); it != objects.rend(); ++it)
    if (RectIntersect((*it)->AreaInfo.Area, visible))
      (*it)->Paint(dest, true);
  PaintArrows(*this, dest, true);

  dest.Pen().SetMode(pmCopy);
  if (Pointing && (ViewMode == vmEditor || !SlideShow)) {
    const int x = GetScreenX(PointerX), y = GetScreenY(PointerY);
    dest.Pen().SetStyle(psSolid);
    dest.Pen().SetWidth(1);
    dest.Pen().SetColor(clBlack);
    dest.MoveTo(x, y - 8);
    dest.LineTo(x, y + 9);
    dest.MoveTo(x - 8, y);
    dest.LineTo(x + 9, y);
  }

  const int sx1 = GetScreenX(Selection.x1), sx2 = GetScreenX(Selection.x2);
  const int sy1 = GetScreenY(Selection.y1), sy2 = GetScreenY(Selection.y2);
  const int X1 = std::min(sx1, sx2), X2 = std::max(sx1, sx2);
  const int Y1 = std::min(sy1, sy2), Y2 = std::max(sy1, sy2);
  if (Selecting == 2) {
    dest.Brush().SetStyle(bsClear);
    dest.Pen().SetStyle(psDash);
    dest.Pen().SetWidth(1);
    dest.Pen().SetColor(clGray);
    dest.Rectangle(X1, Y1, X2, Y2);
  }

  if (ViewMode != vmEditor)
    return;
  if (SelExists) {
    GrabberX = {X1 - 5, X2 + 5, X2 + 5, X1 - 5};
    GrabberY = {Y1 - 5, Y1 - 5, Y2 + 5, Y2 + 5};
    dest.Brush().SetStyle(bsClear);
    dest.Pen().SetStyle(psDot);
    dest.Pen().SetWidth(1);
    dest.Pen().SetColor(clBlack);
    dest.Rectangle(X1, Y1, X2, Y2);
    for (int i = 0; i < 4; ++i)
      DrawHandle(dest, GrabberX[i], GrabberY[i], ObjGrabbing == i + 1);
  } else if (const TArrow* arrow = SoleSelectedArrow(*this)) {
    QPoint P, Q;
    ArrowEnds(*arrow, P, Q);
    const QPoint h1 = TArrow::PointTowards(P, Q, 7);
    const QPoint h2 = TArrow::PointTowards(Q, P, 7);
    GrabberX[0] = h1.x();
    GrabberY[0] = h1.y();
    GrabberX[1] = h2.x();
    GrabberY[1] = h2.y();
    DrawHandle(dest, h1.x(), h1.y(), ArrGrabbing == 1);
    DrawHandle(dest, h2.x(), h2.y(), ArrGrabbing == 2);
  }
}

void TMap::PaintDirectCore(TCanvas* DestCanvas, const QRect& DestRect, bool UseCairo,
                           QImage* Mirror) {
  if (!DestCanvas)
    return;
  const bool showLinks = ShowLinks;
  ShowLinks = false;
  UpdateOffset(DestRect, 2);
  {
    TCairoCanvas dest(DestCanvas, UseCairo, Mirror);
    UpdateAllDisplayInfo(*this);
    PaintArrows(*this, dest, false);
    auto& objects = Situation->Objects;
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
      (*it)->Paint(dest, false);
    PaintArrows(*this, dest, true);
  }
  ShowLinks = showLinks;
}

void TMap::PaintDirect(TCanvas* DestCanvas, const QRect& DestRect, bool UseCairo, bool Printing) {
  if (!DestCanvas)
    return;
  if (!Printing) {
    PaintDirectCore(DestCanvas, DestRect, UseCairo, nullptr);
    return;
  }
  const QRect clip = DestCanvas->ClipRect();
  QImage mirror = NewCairoBitmap(clip.width(), clip.height());
  PaintDirectCore(DestCanvas, DestRect, true, &mirror);
  PaintDirectCore(DestCanvas, DestRect, false, &mirror);
}

void TMap::CreateDynImages(TImageList& ImageList) {
  constexpr int FixedImages = 5;
  if (ImageList.Count() > FixedImages)
    ImageList.Images.resize(FixedImages);
  const bool large = ImageList.Width > 32;
  const QSize size = large ? QSize(ImageList.Width, ImageList.Height)
                           : QSize(8 * ImageList.Width, 8 * ImageList.Width);
  for (const auto& obj : Situation->Objects) {
    QImage bitmap(size, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    obj->PaintToBitmap(bitmap);
    if (!large)
      bitmap = bitmap.scaled(ImageList.Width, ImageList.Height, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    obj->ImageIndex = ImageList.Count();
    ImageList.Images.push_back(std::move(bitmap));
  }
}
