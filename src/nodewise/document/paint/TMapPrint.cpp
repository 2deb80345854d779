// Printing a map on one sheet or as a poster over a grid of sheets, and the print preview.

#include "PrintLayout.h"

#include "MapGeometry.h"
#include "TCairoCanvas.h"
#include "TCanvas.h"
#include "TMap.h"

#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace PrintLayout {

namespace {

// An extent of no width or height still gets a scale.
long double SpanOf(std::int32_t from, std::int32_t to) {
  // A span is at least 1 map unit, so a map that is one point wide or high never divides by zero.
  return std::max<long double>(1, static_cast<long double>(MapGeometry::Span(from, to)));
}

} // namespace

// Sheets overlap by a fiftieth of the page's longer side; for example, a 5000×7000 page gives 140.
int Overlap(int PageW, int PageH) {
  return std::max(PageW / 50, PageH / 50);
}

// Every sheet after the first advances by the page less the overlap. The zoom makes the map fit
// the combined steps on both axes, and the frame spans all sheets. For example, 2×2 pages of
// 1000×1400 give steps of 972 and 1372, and a 1972×2772 frame.
TPrintFrame PosterFrame(const TArea& E, int PageW, int PageH, int SheetsX, int SheetsY) {
  SheetsX = std::max(1, SheetsX);
  SheetsY = std::max(1, SheetsY);
  const int a = Overlap(PageW, PageH);
  TPrintFrame f;
  f.StepX = std::max(1, PageW - a);
  f.StepY = std::max(1, PageH - a);
  const long double c = static_cast<long double>(f.StepX) * SheetsX;
  const long double d = static_cast<long double>(f.StepY) * SheetsY;
  f.Zoom = std::min(c / SpanOf(E.x1, E.x2), d / SpanOf(E.y1, E.y2));
  f.CenterX = MapGeometry::Mid(E.x1, E.x2);
  f.CenterY = MapGeometry::Mid(E.y1, E.y2);
  f.FrameW = f.StepX * (SheetsX - 1) + PageW;
  f.FrameH = f.StepY * (SheetsY - 1) + PageH;
  return f;
}

// Margins are fractions of the page; the map fills 0.95 of the step less the margins. With margins
// of 0.1 on each side, the zoom is 0.75 × step / span on each axis, taking the smaller. The floor
// keeps the zoom positive when the margins take up the whole page.
TPrintFrame SheetFrame(const TArea& E, int PageW, int PageH, int Overlap, double MrgTop,
                       double MrgLeft, double MrgRight, double MrgBottom) {
  TPrintFrame f;
  f.StepX = std::max(1, PageW - Overlap);
  f.StepY = std::max(1, PageH - Overlap);
  const long double rx = (0.95L - MrgLeft - MrgRight) * f.StepX / SpanOf(E.x1, E.x2);
  const long double ry = (0.95L - MrgTop - MrgBottom) * f.StepY / SpanOf(E.y1, E.y2);
  f.Zoom = std::max<long double>(std::min(rx, ry), 1e-9L);
  // The middle of the area between the margins, which lies (left - right) / 2 of the page off
  // the page's middle: the map point there is the centre moved the other way.
  const long double shiftX = (MrgLeft - MrgRight) / 2 * PageW / f.Zoom;
  const long double shiftY = (MrgTop - MrgBottom) / 2 * PageH / f.Zoom;
  f.CenterX =
      MapGeometry::Sat(std::int64_t(MapGeometry::Mid(E.x1, E.x2)) - MapGeometry::TruncExt(shiftX));
  f.CenterY =
      MapGeometry::Sat(std::int64_t(MapGeometry::Mid(E.y1, E.y2)) - MapGeometry::TruncExt(shiftY));
  f.FrameW = PageW;
  f.FrameH = PageH;
  return f;
}

} // namespace PrintLayout

namespace {

// Puts the view back as it was, however printing ends.
class TPrintViewGuard {
public:
  // Besides the zoom, centre and offsets, the guard resets the frame origin that sheet printing
  // moves.
  explicit TPrintViewGuard(TMap& Map)
      : FMap(Map), FZoom(Map.ZoomFactor), FCenterX(Map.CenterX), FCenterY(Map.CenterY),
        FOffsetX(Map.OffsetX), FOffsetY(Map.OffsetY) {}
  ~TPrintViewGuard() {
    FMap.SetZoomFactor(FZoom);
    FMap.SetZoomCenter(FCenterX, FCenterY);
    FMap.OffsetX = FOffsetX;
    FMap.OffsetY = FOffsetY;
    FMap.FrameOriginX = 0;
    FMap.FrameOriginY = 0;
    FMap.UpdateDisplayInfo();
  }
  TPrintViewGuard(const TPrintViewGuard&) = delete;
  TPrintViewGuard& operator=(const TPrintViewGuard&) = delete;

private:
  TMap& FMap;
  long double FZoom;
  std::int32_t FCenterX, FCenterY, FOffsetX, FOffsetY;
};

} // namespace

bool TMap::PrintMap(QPainter& Painter, QPagedPaintDevice& Device, bool Poster, int NSheetsX,
                    int NSheetsY, double MrgTop, double MrgLeft, double MrgRight, double MrgBottom,
                    int Copies, QString* Error) {
  // An empty map prints nothing and counts as success.
  if (Situation->Objects.empty())
    return true;
  if (!Painter.isActive()) {
    if (Error)
      *Error = QStringLiteral("the printer could not be opened");
    return false;
  }
  TPrintViewGuard guard(*this);
  UpdateDisplayInfo();
  TArea e;
  GetMaxExtent(e);
  const int pw = Device.width();
  const int ph = Device.height();
  // A single sheet ignores the requested grid.
  if (!Poster)
    NSheetsX = NSheetsY = 1;
  NSheetsX = std::max(1, NSheetsX);
  NSheetsY = std::max(1, NSheetsY);
  const PrintLayout::TPrintFrame f =
      Poster ? PrintLayout::PosterFrame(e, pw, ph, NSheetsX, NSheetsY)
             : PrintLayout::SheetFrame(e, pw, ph, PrintLayout::Overlap(pw, ph), MrgTop, MrgLeft,
                                       MrgRight, MrgBottom);
  SetZoomFactor(f.Zoom);
  SetZoomCenter(f.CenterX, f.CenterY);
  const QRect frame(0, 0, f.FrameW, f.FrameH);
  bool first = true;
  // Each copy prints the whole grid row by row. Every sheet but the first needs a new page, and a
  // refused page stops the printing with an error.
  for (int copy = 0; copy < std::max(1, Copies); ++copy) {
    for (int j = 0; j < NSheetsY; ++j) {
      for (int i = 0; i < NSheetsX; ++i) {
        if (!first && !Device.newPage()) {
          if (Error)
            *Error = QStringLiteral("the printer refused a new page");
          return false;
        }
        first = false;
        // Each sheet shows the part of the frame that starts one step further along per row or
        // column.
        FrameOriginX = i * f.StepX;
        FrameOriginY = j * f.StepY;
        TCanvas canvas(&Painter);
        PaintDirect(&canvas, frame, true, true);
      }
    }
  }
  return true;
}

// The preview lays out a single sheet with no overlap and paints it as on a screen. Without
// objects, a bitmap or a size, it leaves the bitmap as it was.
void TMap::PreparePrintPreview(QImage& Bitmap, int Width, int Height, double MrgTop, double MrgLeft,
                               double MrgRight, double MrgBottom) {
  if (Situation->Objects.empty() || Bitmap.isNull() || Width < 1 || Height < 1)
    return;
  TPrintViewGuard guard(*this);
  UpdateDisplayInfo();
  TArea e;
  GetMaxExtent(e);
  const PrintLayout::TPrintFrame f =
      PrintLayout::SheetFrame(e, Width, Height, 0, MrgTop, MrgLeft, MrgRight, MrgBottom);
  SetZoomFactor(f.Zoom);
  SetZoomCenter(f.CenterX, f.CenterY);
  QPainter painter(&Bitmap);
  painter.setClipRect(QRect(0, 0, Width, Height));
  TCanvas canvas(&painter);
  // A preview is looked at on the screen, not printed.
  PaintDirectCore(&canvas, QRect(0, 0, Width, Height), true, nullptr, true);
}
