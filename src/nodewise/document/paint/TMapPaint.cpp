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
#include "TitlePaint.h"

#include <algorithm>
#include <array>
#include <cmath>

using MapGeometry::RoundExt;
using MapGeometry::TruncExt;

namespace {

// The pen of a node's frame and shape, in pixels of the map's current zoom.
void SetNodePen(TCairoCanvas& Dest, const TMap& Map, const TObjParams& p) {
  // Sets only the pen. The width passed to Map.Scale is PenWidth × 200, or 100 for a width of zero
  // or less, which is then drawn dashed; the scaled width is kept at least 1 pixel.
  Dest.Pen().SetMode(pmCopy);
  // A node without a pen colour gets a clear pen and returns early, so the width and colour left
  // from the previous drawing stay set but unused.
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
  // Shrinks one side of the rectangle so the image keeps its proportions. For example, a 200×100
  // image in a 100×100 box gives c = 2 and d = 1, so the height becomes trunc(100 / 2) = 50,
  // centred at t = middle − 25.
  const int rw = r - l, rh = b - t;
  // An image or rectangle with no size gets a fixed 10-pixel box at the origin instead of a fitted
  // one, so callers never divide by zero.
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
    // A picture is stretched with a clear pen and brush, so the frame and fill of the node do not
    // show around it.
    Dest.Pen().SetStyle(psClear);
    Dest.Brush().SetStyle(bsClear);
    Dest.StretchDraw(QRect(l, t, r - l, b - t), picture->DrawableImage());
  }
}

// Uses the same preference as DrawNodeImage: the cairo image first, then the picture. With
// neither, it reports 0×0, which FitImage turns into its fixed fallback box.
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

// Only these three shapes draw anything; any other type, text-only for instance, leaves the box
// empty.
void DrawShape(TCairoCanvas& Dest, std::int32_t ObjType, int l, int t, int r, int b) {
  switch (ObjType) {
  case otRectangle:
    Dest.Rectangle(l, t, r, b);
    break;
  case otRoundRect: {
    // The corner size is half the shorter side, so the rounding grows with the node.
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

// Decorations of the view (frames, the pointer cross, handles, the link mark) are one pixel
// wide: drawn through pixel centres they stay crisp instead of two grey half pixels.
class TCrispScope {
public:
  // Remembers the canvas's earlier crisp setting and restores it on destruction, so nested scopes
  // and early returns leave the canvas as they found it.
  explicit TCrispScope(TCairoCanvas& Canvas) : FCanvas(Canvas), FWas(Canvas.Crisp()) {
    FCanvas.SetCrisp(true);
  }
  ~TCrispScope() { FCanvas.SetCrisp(FWas); }
  TCrispScope(const TCrispScope&) = delete;
  TCrispScope& operator=(const TCrispScope&) = delete;

private:
  TCairoCanvas& FCanvas;
  bool FWas;
};

// A handle: a filled square around its centre, as far as the mouse reaches it.
void DrawHandle(TCairoCanvas& Dest, QPoint Centre, bool Grabbed) {
  // The square reaches HandleReach pixels each way from the centre. The handle being dragged is
  // yellow, the others lime.
  constexpr int r = TMap::HandleReach;
  Dest.Pen().SetStyle(psSolid);
  Dest.Pen().SetWidth(1);
  Dest.Pen().SetColor(clBlack);
  Dest.Brush().SetStyle(bsSolid);
  Dest.Brush().SetColor(Grabbed ? clYellow : clLime);
  Dest.Rectangle(Centre.x() - r, Centre.y() - r, Centre.x() + r, Centre.y() + r);
}

bool HiddenBySlideShow(const TMap* Map, std::int32_t nVisits) {
  // Only in a full-screen slide show are nodes and relations hidden, and only until they have been
  // visited once. A null map hides nothing.
  return Map && Map->ViewMode == vmFullScreen && Map->SlideShow && nVisits < 1;
}

// The relations drawn under (Over false) or over the nodes, from the last to the first.
void PaintArrows(TMap& Map, TCairoCanvas& Dest, bool Over) {
  auto& arrows = Map.Situation->Arrows;
  // Walks the list backwards, so the first relation in the list is painted last and ends up on top
  // of the others.
  for (auto it = arrows.rbegin(); it != arrows.rend(); ++it)
    if ((*it)->Params.DrawOver == Over)
      (*it)->Paint(Dest, true);
}

} // namespace

// ---- Nodes ----

void TMapObj::Paint(TCairoCanvas& Dest, bool DrawSel) {
  if (!Map || HiddenBySlideShow(Map, nVisits))
    return;
  const TArea& d = Display.Area;
  const int x1 = d.x1, y1 = d.y1, x2 = d.x2, y2 = d.y2;
  const int cx = MapGeometry::Mid(x1, x2);

  // The image (or shape) part of the box.
  int il = cx - Display.ImageWidth / 2;
  // The image or shape box is centred horizontally. With the title above, it starts below the
  // title's height.
  int it = y1 + (Params.TextLayout == tlAbove ? Display.TextHeight : 0);
  int ir = il + Display.ImageWidth;
  int ib = it + Display.ImageHeight;

  SetNodePen(Dest, *Map, Params);
  if (HasImage()) {
    // A framed image draws the box's full rectangle with the node's pen and brush, then shrinks
    // the image area to 90% around its centre; for instance, a 100-pixel width becomes 45 pixels
    // each way. The aspect fit below then works inside that smaller area.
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

  // Layouts are compared by order: a title is drawn only for layouts after tlHidden, and only when
  // it has a text description.
  if (HasTitle && Params.TextLayout > tlHidden && TextDesc) {
    const int left = cx - Display.TextWidth / 2;
    int top;
    // A title below sits at the bottom of the box, one above sits at the top, and any other layout
    // is centred vertically.
    if (Params.TextLayout == tlBelow)
      top = y2 - Display.TextHeight;
    else if (Params.TextLayout == tlAbove)
      top = y1;
    else
      top = MapGeometry::Mid(y1, y2) - Display.TextHeight / 2;
    FillTitleBackground(Dest, *TextDesc, left, top, Display.TextWidth, Display.TextHeight);
    DrawTitleWords(Dest, *TextDesc, left, top, Map->ZoomFactor);
  }

  // The link mark goes at the top-right corner of nodes with links or deep content. It uses the
  // map's link image when one is loaded, and otherwise a white box crossed with red lines ImgSx ×
  // ImgSy in size.
  if (Map->ShowLinks && (!Links.empty() || HasDeep)) {
    const TCrispScope crisp(Dest);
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
    const TCrispScope crisp(Dest);
    Dest.Pen().SetMode(pmCopy);
    Dest.Brush().SetStyle(bsClear);
    // In full screen, the selection shows as a thick red frame 4 pixels outside the box. In other
    // modes, it is a dotted black frame on the box itself.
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

// Thumbnails use AreaInfo's image size, not the zoomed Display size, and fit its proportions into
// the bitmap less 5 pixels. For example, a 45×45 bitmap with a 2:1 image gives a = 40 and b = 20,
// placed at l = 2, t = 12.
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
  // A text-only node has no shape to show, so its thumbnail is a plain white box with a black
  // border.
  if (Params.ObjType == otTextOnly) {
    c.Pen().SetStyle(psSolid);
    c.Pen().SetWidth(1);
    c.Pen().SetColor(clBlack);
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(clWhite);
    c.Rectangle(l, t, l + a, t + b);
    return;
  }
  // Without a map, there is no scale for the pen, and the canvas keeps its default pen.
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
  // P1 is the point of the tip and P2 the other end of the line. The two barbs are Thickness long,
  // at ±20° from the direction towards P2. For example, P1 = (0, 0), P2 = (10, 0) and Thickness 10
  // give corners (9, 3) and (9, −3).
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
  // The tip is filled in the pen's colour and outlined with a 1-pixel pen, which leaves the pen's
  // width changed after the call.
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
  // A positive width is scaled from PenWidth × 150 and drawn solid. Zero or less gives a dashed
  // line fixed at 3 pixels.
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
  // Selection only widens the line: to 4 pixels and red in full screen, and to 6 pixels in its own
  // colour elsewhere.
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
  EndsAsDrawn(P1, P2);
  // The title box has the scaled title size and is centred on the midpoint of the two ends.
  const int w = Map->Scale(TWidth), h = Map->Scale(THeight);
  const int midX = MapGeometry::Mid(P1.x(), P2.x()), midY = MapGeometry::Mid(P1.y(), P2.y());
  const int tl = midX - w / 2, tt = midY - h / 2;
  // The tip length is eight times the scaled thickness, with 3 pixels when that is under 1. A
  // dashed relation has tips five times longer, so a scaled thickness of 0 yields 15.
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

  // The line comes first, then the title over it, then the tips, so the tips are never hidden by
  // the title box.
  Dest.MoveTo(P1.x(), P1.y());
  Dest.LineTo(P2.x(), P2.y());
  if (HasTitle && TextDesc) {
    FillTitleBackground(Dest, *TextDesc, tl, tt, w, h);
    DrawTitleWords(Dest, *TextDesc, tl, tt, Map->ZoomFactor);
  }
  // The title may have changed the brush; the tips take the line's colour again.
  Dest.Pen().SetColor(color);
  if (Params.ArrowType & atTipAtFirst)
    DrawTip(Dest, P1, size, P2);
  if (Params.ArrowType & atTipAtSecond) {
    Dest.Pen().SetColor(color);
    DrawTip(Dest, P2, size, P1);
  }

  // This frame uses Selected alone, without DrawSel, so it also appears in direct paints.
  if (Selected && HasTitle) {
    const TCrispScope crisp(Dest);
    Dest.Pen().SetStyle(psDot);
    Dest.Pen().SetWidth(1);
    Dest.Pen().SetColor(clBlack);
    Dest.Brush().SetStyle(bsClear);
    Dest.Rectangle(tl, tt, tl + w, tt + h);
  }
}

// ---- The map ----

void TMap::Paint(TCanvas* DestCanvas, const QRect& DestRect, bool UseCairo) {
  // Interactive paint order: update the offset and display boxes, draw the relations under the
  // nodes, the nodes, the relations over them, then the pointer, the rubber band and the editor's
  // handles.
  if (!DestCanvas)
    return;
  UpdateOffset(DestRect, 1);
  TCairoCanvas dest(DestCanvas, UseCairo);
  dest.SetScreen(true);
  UpdateDisplayInfo();

  PaintArrows(*this, dest, false);
  // The visible part of the map in map units runs from the offset to the offset plus the client
  // size divided by the zoom. It is computed in 64 bits and passed through MapGeometry::Sat before
  // use.
  const TArea visible{
      OffsetX, OffsetY,
      MapGeometry::Sat(std::int64_t(OffsetX) + RoundExt((DestRect.width() + 1) / ZoomFactor)),
      MapGeometry::Sat(std::int64_t(OffsetY) + RoundExt((DestRect.height() + 1) / ZoomFactor))};
  auto& objects = Situation->Objects;
  // Nodes are culled by their AreaInfo area in map units against the visible area, and painted
  // from last to first like the relations.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it)
    if (RectIntersect((*it)->AreaInfo.Area, visible))
      (*it)->Paint(dest, true);
  PaintArrows(*this, dest, true);

  const TCrispScope crisp(dest);
  dest.Pen().SetMode(pmCopy);
  // The pointer cross runs from 8 pixels before to 9 pixels after the pointer on each axis.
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

  // The same screen rectangle serves as the rubber band while selecting and as the selection frame
  // afterwards.
  const TArea frame = ScreenSelection();
  if (Selecting == slRubberBand) {
    dest.Brush().SetStyle(bsClear);
    dest.Pen().SetStyle(psDash);
    dest.Pen().SetWidth(1);
    dest.Pen().SetColor(clGray);
    dest.Rectangle(frame.x1, frame.y1, frame.x2, frame.y2);
  }

  // Selection frames and handles are drawn only in the editor.
  if (ViewMode != vmEditor)
    return;
  if (SelExists) {
    dest.Brush().SetStyle(bsClear);
    dest.Pen().SetStyle(psDot);
    dest.Pen().SetWidth(1);
    dest.Pen().SetColor(clBlack);
    dest.Rectangle(frame.x1, frame.y1, frame.x2, frame.y2);
    const std::array<QPoint, 4> handles = SelectionHandles();
    // A grabbing value of i + 1 marks handle i as the one being dragged.
    for (int i = 0; i < 4; ++i)
      DrawHandle(dest, handles[i], ObjGrabbing == i + 1);
  } else if (const TArrow* arrow = GetSelectedArrow()) {
    const std::array<QPoint, 2> handles = ArrowHandles(*arrow);
    for (int i = 0; i < 2; ++i)
      DrawHandle(dest, handles[i], ArrGrabbing == i + 1);
  }
}

// Paints the whole map with no culling, no selection marks and, because ShowLinks is off for the
// duration, no link marks. The canvas sits in its own block, so it is gone before ShowLinks is put
// back.
void TMap::PaintDirectCore(TCanvas* DestCanvas, const QRect& DestRect, bool UseCairo,
                           QImage* Mirror, bool Screen) {
  if (!DestCanvas)
    return;
  const bool showLinks = ShowLinks;
  ShowLinks = false;
  UpdateOffset(DestRect, 2);
  {
    TCairoCanvas dest(DestCanvas, UseCairo, Mirror);
    dest.SetScreen(Screen);
    UpdateDisplayInfo();
    PaintArrows(*this, dest, false);
    auto& objects = Situation->Objects;
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
      (*it)->Paint(dest, false);
    PaintArrows(*this, dest, true);
  }
  ShowLinks = showLinks;
}

// Printing paints twice into the same mirror image, sized to the canvas's clip: once with cairo
// and once without. Other direct paints run once, without a mirror.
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
  // The first five images of the list are kept. Images from earlier calls after them are dropped,
  // then one is appended per node and its index stored in the node.
  constexpr int FixedImages = 5;
  if (ImageList.Count() > FixedImages)
    ImageList.Images.resize(FixedImages);
  // Lists up to 32 pixels wide render each node into a square eight times the width, then scale it
  // down smoothly. For example, width 16 renders at 128×128 and shrinks to 16 × Height.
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
