// Painting maps: what is drawn where, in which order, and what the editing view adds to an export.
// Pixels are probed with colour tolerances that survive anti-aliased edges.

#include "MapPaint.h"
#include "PictureBytes.h"
#include "RichTextBridge.h"
#include "TArrow.h"
#include "TCairoCanvas.h"
#include "TCairoImage.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TRichEdit.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

namespace {

constexpr TColor kRed = 0x0000FF;
constexpr TColor kGreen = 0x00C000;
constexpr TColor kBlue = 0xFF0000;

bool Near(QRgb pixel, TColor color, int tolerance = 60) {
  return std::abs(qRed(pixel) - GetRValue(color)) <= tolerance &&
         std::abs(qGreen(pixel) - GetGValue(color)) <= tolerance &&
         std::abs(qBlue(pixel) - GetBValue(color)) <= tolerance;
}

bool IsWhite(QRgb pixel) {
  return Near(pixel, clWhite, 10);
}

// Pixels of rect that are not white.
int InkCount(const QImage& image, const QRect& rect) {
  int n = 0;
  const QRect r = rect.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      n += !IsWhite(image.pixel(x, y));
  return n;
}

class PaintFixture : public ::testing::Test {
protected:
  TRichEdit RichEdit;
  TMap Map{false, &RichEdit};

  // Map units whose screen pixel, in a 200 x 200 view at zoom one centred on (0, 0), is px.
  static std::int32_t U(int px) { return px * 100 - 10050; }

  // A filled rectangle node covering screen pixels (x1, y1)-(x2, y2), without title.
  TMapObj* AddBox(int x1, int y1, int x2, int y2, TColor brush = clWhite,
                  std::int32_t type = otRectangle) {
    TMapObj* o = Map.AddNewObject();
    o->SetObjType(type);
    o->Params.TextLayout = tlHidden;
    o->Params.BrushColor = brush;
    o->Params.PenColor = clBlack;
    o->Params.PenWidth = 1;
    o->AreaInfo.Area = TArea{U(x1), U(y1), U(x2), U(y2)};
    o->AreaInfo.ImageWidth = (x2 - x1) * 100;
    o->AreaInfo.ImageHeight = (y2 - y1) * 100;
    o->AreaInfo.TextWidth = o->AreaInfo.TextHeight = 0;
    Map.ResetSelection();
    Map.Pointing = false;
    return o;
  }

  TArrow* Join(TMapObj* a, TMapObj* b, TColor color = kRed, std::int32_t penWidth = 1,
               std::int32_t type = atTipAtSecond) {
    TArrow* arrow = Map.AddNewArrow(a, b);
    arrow->Params.PenColor = color;
    arrow->Params.PenWidth = penWidth;
    arrow->Params.ArrowType = type;
    return arrow;
  }

  QImage Paint(QSize size = QSize(200, 200)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image);
    Map.Paint(&canvas, QRect(QPoint(0, 0), size), true);
    return image;
  }

  QImage PaintDirect(bool printing = false, QSize size = QSize(200, 200)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image);
    Map.PaintDirect(&canvas, QRect(QPoint(0, 0), size), true, printing);
    return image;
  }
};

// ---- Stacking ----

TEST_F(PaintFixture, TopmostNodeIsPaintedLast) {
  AddBox(20, 20, 120, 120, kRed);
  AddBox(60, 60, 160, 160, kBlue); // added last: index 0, the top
  const QImage image = Paint();
  EXPECT_TRUE(Near(image.pixel(90, 90), kBlue));
  EXPECT_TRUE(Near(image.pixel(40, 40), kRed));
  EXPECT_TRUE(Near(image.pixel(140, 140), kBlue));
}

TEST_F(PaintFixture, RelationsAreDrawnUnderOrOverNodesAsAsked) {
  struct Case {
    const char* Name;
    bool DrawOver;
    TColor Expected;
  } cases[] = {{"under", false, kGreen}, {"over", true, kRed}};
  TMapObj* a = AddBox(10, 90, 30, 110);
  TMapObj* b = AddBox(170, 90, 190, 110);
  AddBox(80, 60, 120, 140, kGreen); // lies across the relation's line
  TArrow* arrow = Join(a, b, kRed, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    arrow->Params.DrawOver = c.DrawOver;
    const QImage image = Paint();
    EXPECT_TRUE(Near(image.pixel(100, 100), c.Expected));
    EXPECT_TRUE(Near(image.pixel(55, 100), kRed)); // the line itself, outside the middle node
  }
}

// ---- Relation lines and tips ----

class TipFixture : public PaintFixture {
protected:
  TMapObj* A = nullptr;
  TMapObj* B = nullptr;
  TArrow* Arrow = nullptr;

  void SetUp() override {
    A = AddBox(10, 90, 30, 110);
    B = AddBox(170, 90, 190, 110);
    Arrow = Join(A, B, clBlack, 1);
  }

  // Ink beside the line, `back` pixels from the end at the start (first) or at the end.
  static bool TipAt(const QImage& image, const TArrow& arrow, bool atFirst, int back) {
    const int x = atFirst ? arrow.Point[0] + back : arrow.Point[2] - back;
    const int y = arrow.Point[1];
    return !IsWhite(image.pixel(x, y - 3)) && !IsWhite(image.pixel(x, y + 3));
  }
};

TEST_F(TipFixture, ArrowTypeBitsChooseTheEndsWithTips) {
  struct Case {
    const char* Name;
    std::int32_t Type;
    bool AtFirst, AtSecond;
  } cases[] = {{"none", 0, false, false},
               {"second", atTipAtSecond, false, true},
               {"first", atTipAtFirst, true, false},
               {"both", atTipAtFirst | atTipAtSecond, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Arrow->Params.ArrowType = c.Type;
    const QImage image = Paint();
    ASSERT_TRUE(Arrow->Valid);
    EXPECT_EQ(TipAt(image, *Arrow, true, 12), c.AtFirst);
    EXPECT_EQ(TipAt(image, *Arrow, false, 12), c.AtSecond);
    // The line is there in every case.
    EXPECT_FALSE(IsWhite(image.pixel(100, Arrow->Point[1])));
  }
}

TEST_F(TipFixture, PenWidthZeroIsDashedThreePixelsWithFifteenPixelTipsAtEveryZoom) {
  Arrow->Params.PenWidth = 0;
  Arrow->Params.ArrowType = atTipAtSecond;
  for (long double zoom : {0.01L, 0.008L, 0.0064L}) {
    SCOPED_TRACE(double(zoom));
    Map.SetZoomFactor(zoom);
    const QImage image = Paint();
    ASSERT_TRUE(Arrow->Valid);
    const int y = Arrow->Point[1];
    int ink = 0, gaps = 0;
    for (int x = Arrow->Point[0] + 2; x < Arrow->Point[2] - 20; ++x)
      (IsWhite(image.pixel(x, y)) ? gaps : ink)++;
    EXPECT_GT(ink, 10);
    EXPECT_GT(gaps, 10);
    // Three pixels wide: ink one pixel off the centre line on a dash, none three pixels off.
    bool wide = false;
    for (int x = Arrow->Point[0] + 2; x < Arrow->Point[2] - 20; ++x)
      wide |= !IsWhite(image.pixel(x, y + 1)) && !IsWhite(image.pixel(x, y - 1));
    EXPECT_TRUE(wide);
    EXPECT_EQ(InkCount(image, QRect(Arrow->Point[0] + 2, y + 3, 40, 1)), 0);
    // The tip reaches 15 pixels back from the end, whatever the zoom.
    EXPECT_TRUE(TipAt(image, *Arrow, false, 12));
    EXPECT_EQ(InkCount(image, QRect(Arrow->Point[2] - 20, y - 4, 3, 1)), 0);
  }
}

TEST_F(TipFixture, SolidLineHasNoGapsAndRelationsOfCoincidentEndsDrawNoTip) {
  const QImage image = Paint();
  const int y = Arrow->Point[1];
  EXPECT_EQ(
      InkCount(image, QRect(Arrow->Point[0] + 1, y, Arrow->Point[2] - Arrow->Point[0] - 2, 1)),
      Arrow->Point[2] - Arrow->Point[0] - 2);
  // Two ends in one point give no direction: no tip, and painting goes on.
  QImage target(100, 100, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    TCanvas canvas(&target);
    TCairoCanvas c(&canvas, true);
    Arrow->DrawTip(c, QPoint(50, 50), 15, QPoint(50, 50));
    c.Pen().SetColor(clBlack);
    c.Pen().SetWidth(2);
    c.MoveTo(10, 80);
    c.LineTo(90, 80);
  }
  EXPECT_EQ(InkCount(target, QRect(40, 40, 21, 21)), 0);
  EXPECT_GT(InkCount(target, QRect(10, 79, 80, 2)), 100);
}

// ---- Image nodes ----

TEST_F(PaintFixture, FramedImageNodeFramesTheWholeBoxAndShrinksThePicture) {
  QImage red(40, 40, QImage::Format_RGB32);
  red.fill(Qt::red);
  struct Case {
    const char* Name;
    bool Frame;
  } cases[] = {{"framed", true}, {"bare", false}};
  TMapObj* o = AddBox(40, 40, 160, 180, kGreen, otImage);
  auto image = std::make_unique<TCairoImage>();
  ASSERT_TRUE(image->LoadPNGFromBuffer(nwtest::PngBytes(red)));
  o->SetCairoImage(std::move(image));
  o->Params.ObjType = otImage;
  o->Params.TextLayout = tlBelow;
  // Image part 120 x 120 at the top, title part 20 pixels below it (no title text drawn).
  o->AreaInfo.ImageHeight = 12000;
  o->AreaInfo.TextHeight = 2000;
  o->AreaInfo.TextWidth = 12000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    o->Params.FrameImage = c.Frame;
    const QImage shot = Paint();
    // The title part is filled only by a frame.
    EXPECT_EQ(Near(shot.pixel(100, 170), kGreen), c.Frame);
    // The picture fills its part, or 90 % of it inside a frame.
    EXPECT_TRUE(Near(shot.pixel(100, 100), kRed));
    EXPECT_EQ(Near(shot.pixel(45, 100), kRed), !c.Frame);
    EXPECT_EQ(Near(shot.pixel(45, 100), kGreen), c.Frame);
  }
}

TEST_F(PaintFixture, PictureKeepsItsAspectRatioCentredInItsPart) {
  QImage wide(80, 20, QImage::Format_RGB32);
  wide.fill(Qt::blue);
  TMapObj* o = AddBox(20, 20, 180, 180, clWhite, otImage);
  auto image = std::make_unique<TCairoImage>();
  ASSERT_TRUE(image->LoadPNGFromBuffer(nwtest::PngBytes(wide)));
  o->SetCairoImage(std::move(image));
  o->Params.ObjType = otImage;
  const QImage shot = Paint();
  // 160 wide, so 40 high around the middle row 100.
  EXPECT_TRUE(Near(shot.pixel(100, 100), kBlue));
  EXPECT_TRUE(Near(shot.pixel(25, 100), kBlue));
  EXPECT_TRUE(IsWhite(shot.pixel(100, 70)));
  EXPECT_TRUE(IsWhite(shot.pixel(100, 130)));
}

TEST_F(PaintFixture, PrintingPassesBringCairoPicturesToAPlainTarget) {
  QImage red(40, 40, QImage::Format_RGB32);
  red.fill(Qt::red);
  TMapObj* o = AddBox(50, 50, 150, 150, clWhite, otImage);
  auto image = std::make_unique<TCairoImage>();
  ASSERT_TRUE(image->LoadPNGFromBuffer(nwtest::PngBytes(red)));
  o->SetCairoImage(std::move(image));
  o->Params.ObjType = otImage;
  const QImage printed = PaintDirect(true);
  // The offset of exports differs by half a pixel from the screen's: probe well inside.
  EXPECT_TRUE(Near(printed.pixel(100, 100), kRed));
  EXPECT_TRUE(IsWhite(printed.pixel(30, 30)));
}

// ---- Shapes ----

TEST_F(PaintFixture, ShapeTypesFillTheirOwnOutline) {
  struct Case {
    const char* Name;
    std::int32_t Type;
    bool CornerFilled;
    bool CentreFilled;
  } cases[] = {{"rectangle", otRectangle, true, true},
               {"rounded", otRoundRect, false, true},
               {"ellipse", otEllipse, false, true},
               {"image without picture", otImage, false, false}};
  TMapObj* o = AddBox(40, 40, 160, 160, kGreen);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    o->Params.ObjType = c.Type;
    const QImage shot = Paint();
    EXPECT_EQ(Near(shot.pixel(43, 43), kGreen), c.CornerFilled);
    EXPECT_EQ(Near(shot.pixel(100, 100), kGreen), c.CentreFilled);
  }
}

// ---- Titles ----

TEST_F(PaintFixture, TitleWordsAreDrawnInTheTitleBoxAndScaleWithTheZoom) {
  TMapObj* o = AddBox(60, 80, 140, 120);
  o->Params.ObjType = otTextOnly;
  TTextParams p;
  p.Size = 12;
  const QString text = QStringLiteral("Hello world");
  o->Title = text;
  o->SetText(text, MakeRichText(&RichEdit, text, p), true, QByteArray(), false,
             QStringLiteral("it-IT"));
  o->SetTextLayout(tlInside);
  o->Params.PenColor = clNone;
  o->AreaInfo.Area = TArea{U(100) - o->AreaInfo.TextWidth / 2, U(100) - o->AreaInfo.TextHeight / 2,
                           U(100) + o->AreaInfo.TextWidth / 2, U(100) + o->AreaInfo.TextHeight / 2};
  if (o->AreaInfo.TextWidth == 0)
    GTEST_SKIP() << "no fonts to measure titles with";
  for (long double zoom : {0.01L, 0.02L}) {
    SCOPED_TRACE(double(zoom));
    Map.SetZoomFactor(zoom);
    const QImage shot = Paint();
    const TArea& d = o->Display.Area;
    const QRect box = QRect(QPoint(d.x1, d.y1), QPoint(d.x2, d.y2)).adjusted(-2, -2, 2, 2);
    const int inside = InkCount(shot, box);
    EXPECT_GT(inside, 20);
    EXPECT_EQ(InkCount(shot, shot.rect()) - inside, 0) << "ink outside the title box";
  }
}

// ---- Slide show ----

TEST_F(PaintFixture, SlideShowDrawsOnlyVisitedElementsAndNoPointer) {
  TMapObj* a = AddBox(20, 20, 60, 60, kGreen);
  TMapObj* b = AddBox(140, 140, 180, 180, kGreen);
  TArrow* arrow = Join(a, b, kRed, 2);
  Map.ViewMode = vmFullScreen;
  Map.SlideShow = true;
  Map.SetPointer(U(100), U(40));
  a->nVisits = 1;
  QImage shot = Paint();
  EXPECT_TRUE(Near(shot.pixel(40, 40), kGreen));
  EXPECT_TRUE(IsWhite(shot.pixel(160, 160)));
  EXPECT_TRUE(IsWhite(shot.pixel(100, 100))) << "relation not yet visited";
  EXPECT_EQ(InkCount(shot, QRect(90, 30, 21, 21)), 0) << "no pointer in a slide show";

  b->nVisits = 1;
  arrow->nVisits = 1;
  shot = Paint();
  EXPECT_TRUE(Near(shot.pixel(160, 160), kGreen));
  EXPECT_FALSE(IsWhite(shot.pixel(100, 100)));

  // Without the slide show the full-screen view shows everything, pointer included.
  Map.SlideShow = false;
  b->nVisits = arrow->nVisits = 0;
  shot = Paint();
  EXPECT_TRUE(Near(shot.pixel(160, 160), kGreen));
  EXPECT_FALSE(IsWhite(shot.pixel(100, 33)));
}

// ---- Decorations of the editing view ----

TEST_F(PaintFixture, PointerCrossAndRubberBand) {
  Map.SetPointer(U(100), U(100));
  QImage shot = Paint();
  // One-pixel lines on whole coordinates are shared by two pixel columns: not white is enough.
  EXPECT_FALSE(IsWhite(shot.pixel(100, 92)));
  EXPECT_FALSE(IsWhite(shot.pixel(108, 100)));
  EXPECT_TRUE(IsWhite(shot.pixel(100, 90)));
  EXPECT_TRUE(IsWhite(shot.pixel(104, 104)));

  Map.Pointing = false;
  Map.Selecting = TMap::slRubberBand;
  Map.Selection = TArea{U(150), U(160), U(30), U(40)}; // corners in any order
  shot = Paint();
  EXPECT_EQ(InkCount(shot, QRect(100, 95, 10, 10)), 0);
  const int top = InkCount(shot, QRect(31, 40, 118, 1));
  EXPECT_GT(top, 20);
  EXPECT_LT(top, 118) << "the rubber band is dashed";
}

TEST_F(PaintFixture, ViewDecorationsCoverWholePixelsInsteadOfTwoGreyHalves) {
  Map.SetPointer(U(100), U(100));
  TMapObj* o = AddBox(50, 50, 150, 150);
  o->Params.PenColor = clNone;
  o->Selected = true;
  Map.UpdateSelection();
  Map.Pointing = true;
  const QImage shot = Paint();
  // The pointer cross: one black column and one black row, white beside them.
  for (const int d : {-6, -3, 3, 6}) {
    EXPECT_TRUE(Near(shot.pixel(100, 100 + d), clBlack, 10)) << d;
    EXPECT_TRUE(IsWhite(shot.pixel(99, 100 + d))) << d;
    EXPECT_TRUE(IsWhite(shot.pixel(101, 100 + d))) << d;
    EXPECT_TRUE(Near(shot.pixel(100 + d, 100), clBlack, 10)) << d;
    EXPECT_TRUE(IsWhite(shot.pixel(100 + d, 99))) << d;
    EXPECT_TRUE(IsWhite(shot.pixel(100 + d, 101))) << d;
  }
  // The dotted selection frame: black dots on its row, nothing grey, nothing beside it.
  int dots = 0;
  for (int x = 60; x < 140; ++x) {
    const QRgb p = shot.pixel(x, 50);
    EXPECT_TRUE(IsWhite(p) || Near(p, clBlack, 10)) << x;
    dots += Near(p, clBlack, 10);
    EXPECT_TRUE(IsWhite(shot.pixel(x, 49))) << x;
    EXPECT_TRUE(IsWhite(shot.pixel(x, 51))) << x;
  }
  EXPECT_GT(dots, 10);
  // Handles: a black outline around a lime square, the outline one pixel wide.
  const QPoint h = Map.SelectionHandles()[0];
  EXPECT_TRUE(Near(shot.pixel(h.x() - TMap::HandleReach, h.y()), clBlack, 10));
  EXPECT_TRUE(Near(shot.pixel(h.x() - TMap::HandleReach + 1, h.y()), clLime, 10));
  // The rubber band: grey dashes on one row, nothing beside them.
  Map.ResetSelection();
  Map.Pointing = false;
  Map.Selecting = TMap::slRubberBand;
  Map.Selection = TArea{U(30), U(160), U(170), U(40)};
  const QImage band = Paint();
  int dashes = 0;
  for (int x = 40; x < 160; ++x) {
    const QRgb p = band.pixel(x, 40);
    EXPECT_TRUE(IsWhite(p) || Near(p, clGray, 10)) << x;
    dashes += Near(p, clGray, 10);
    EXPECT_TRUE(IsWhite(band.pixel(x, 39))) << x;
    EXPECT_TRUE(IsWhite(band.pixel(x, 41))) << x;
  }
  EXPECT_GT(dashes, 40);
}

TEST_F(PaintFixture, ARelationsLineDoesNotShowBetweenTheWordsOfItsTitle) {
  TMapObj* a = AddBox(5, 90, 25, 110);
  TMapObj* b = AddBox(175, 90, 195, 110);
  TArrow* arrow = Join(a, b, kRed, 2, 0);
  TTextParams p;
  p.Size = 12;
  p.Background = clWhite;
  const QString title = QStringLiteral("leads   to");
  arrow->SetText(title, MakeRichText(&RichEdit, title, p), true, QStringLiteral("en-GB"));
  Map.Pointing = false;
  for (const QImage& shot : {Paint(), PaintDirect()}) {
    const int w = Map.Scale(arrow->TWidth), h = Map.Scale(arrow->THeight);
    const QPoint mid((arrow->Point[0] + arrow->Point[2]) / 2,
                     (arrow->Point[1] + arrow->Point[3]) / 2);
    ASSERT_GT(w, 20);
    int red = 0;
    for (int x = mid.x() - w / 2 + 1; x < mid.x() + w / 2 - 1; ++x)
      red += Near(shot.pixel(x, mid.y()), kRed, 60);
    EXPECT_EQ(red, 0);
    // Outside the title the line is there.
    EXPECT_TRUE(Near(shot.pixel(mid.x() - w / 2 - 10, mid.y()), kRed, 60));
    (void)h;
  }
}

TEST_F(PaintFixture, SelectedNodesHaveMarksInTheEditorButNotInExports) {
  TMapObj* o = AddBox(50, 50, 150, 150);
  o->Params.PenColor = clNone; // only the marks draw on the border
  o->Selected = true;
  Map.UpdateSelection();
  Map.Pointing = false;

  const QImage editor = Paint();
  EXPECT_GT(InkCount(editor, QRect(60, 50, 80, 1)), 10) << "dotted selection frame";
  const int handles[4][2] = {{45, 45}, {155, 45}, {155, 155}, {45, 155}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(Map.SelectionHandles()[i], QPoint(handles[i][0], handles[i][1]));
    EXPECT_TRUE(Near(editor.pixel(handles[i][0], handles[i][1]), clLime));
  }
  Map.ObjGrabbing = 3;
  EXPECT_TRUE(Near(Paint().pixel(155, 155), clYellow));
  Map.ObjGrabbing = 0;

  const QImage exported = PaintDirect();
  EXPECT_EQ(InkCount(exported, exported.rect()), 0);

  Map.ViewMode = vmFullScreen;
  const QImage full = Paint();
  EXPECT_TRUE(Near(full.pixel(47, 100), kRed)) << "red frame four pixels outside";
  EXPECT_TRUE(IsWhite(full.pixel(41, 41))) << "no handles in full screen";
}

TEST_F(PaintFixture, SelectedRelationKeepsItsWidthInExportsAndGetsHandlesInTheEditor) {
  TMapObj* a = AddBox(10, 90, 30, 110);
  TMapObj* b = AddBox(170, 90, 190, 110);
  TArrow* arrow = Join(a, b, clBlack, 1, 0);
  Map.Pointing = false;
  const QImage plain = PaintDirect();
  const int y = arrow->Point[1];
  EXPECT_EQ(InkCount(plain, QRect(100, y - 3, 1, 7)), InkCount(plain, QRect(100, y - 1, 1, 3)));

  arrow->Selected = true;
  const QImage exported = PaintDirect();
  EXPECT_GE(InkCount(exported, QRect(100, y - 3, 1, 7)), 5) << "six pixels wide";

  const QImage editor = Paint();
  const QPoint p(arrow->Point[0], arrow->Point[1]), q(arrow->Point[2], arrow->Point[3]);
  EXPECT_EQ(Map.ArrowHandles(*arrow)[0], p + QPoint(7, 0));
  EXPECT_EQ(Map.ArrowHandles(*arrow)[1], q - QPoint(7, 0));
  // Handles are drawn over the (six pixels wide) selected line.
  EXPECT_TRUE(Near(editor.pixel(p.x() + 7, p.y() - 2), clLime));
  EXPECT_TRUE(Near(editor.pixel(q.x() - 7, q.y() + 2), clLime));

  // The end being dragged follows the grab point.
  Map.ArrGrabbing = 2;
  Map.ArrGrabX = U(100);
  Map.ArrGrabY = U(20);
  const QImage dragged = Paint();
  EXPECT_EQ(InkCount(dragged, QRect(150, y - 3, 10, 7)), 0);
  EXPECT_GT(InkCount(dragged, QRect(95, 18, 11, 10)), 0);
  EXPECT_TRUE(Near(dragged.pixel(Map.ArrowHandles(*arrow)[1]), clYellow, 80));
}

TEST_F(PaintFixture, LinkMarkOnlyInTheViewAndNotInExports) {
  TMapObj* o = AddBox(50, 50, 150, 150);
  o->Links.push_back(std::make_unique<TLink>());
  const QImage view = Paint();
  const QRect mark(150 - Map.ImgSx - 2, 51, Map.ImgSx + 1, Map.ImgSy + 2);
  bool red = false;
  for (int y = mark.top(); y <= mark.bottom(); ++y)
    for (int x = mark.left(); x <= mark.right(); ++x)
      red |= Near(view.pixel(x, y), kRed, 80);
  EXPECT_TRUE(red);
  EXPECT_TRUE(Map.ShowLinks);

  const QImage exported = PaintDirect();
  EXPECT_EQ(InkCount(exported, QRect(120, 55, 25, 20)), 0);
  EXPECT_TRUE(Map.ShowLinks) << "restored after the export";
}

TEST_F(PaintFixture, NodesOutsideTheViewAreSkippedRelationsAreNot) {
  TMapObj* far = AddBox(400, 400, 440, 440, kGreen);
  TMapObj* near = AddBox(20, 20, 40, 40, kGreen);
  Join(near, far, kRed, 2);
  const QImage shot = Paint();
  EXPECT_TRUE(Near(shot.pixel(30, 30), kGreen));
  // The relation toward the node out of view still crosses the view.
  EXPECT_FALSE(IsWhite(shot.pixel(120, 120)));
}

// ---- Thumbnails ----

TEST_F(PaintFixture, ThumbnailsReplaceAllButTheFirstFiveImagesOfTheList) {
  QImage red(60, 30, QImage::Format_RGB32);
  red.fill(Qt::red);
  TMapObj* pictured = AddBox(0, 0, 60, 30, clWhite, otImage);
  auto image = std::make_unique<TCairoImage>();
  ASSERT_TRUE(image->LoadPNGFromBuffer(nwtest::PngBytes(red)));
  pictured->SetCairoImage(std::move(image));
  pictured->Params.ObjType = otImage;
  TMapObj* shape = AddBox(0, 0, 40, 40, kGreen, otEllipse);

  struct Case {
    const char* Name;
    int Side;
  } cases[] = {{"small list", 16}, {"large list", 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TImageList list;
    list.Width = list.Height = c.Side;
    for (int i = 0; i < 7; ++i)
      list.Images.push_back(QImage(c.Side, c.Side, QImage::Format_RGB32));
    Map.CreateDynImages(list);
    ASSERT_EQ(list.Count(), 7); // five kept, two nodes
    // Objects are in stacking order: the shape was added last and is first.
    EXPECT_EQ(shape->ImageIndex, 5);
    EXPECT_EQ(pictured->ImageIndex, 6);
    const QImage& thumb = list.Images[pictured->ImageIndex];
    ASSERT_EQ(thumb.size(), QSize(c.Side, c.Side));
    const int m = c.Side / 2;
    EXPECT_TRUE(Near(thumb.pixel(m, m), kRed, 80));
    EXPECT_TRUE(IsWhite(thumb.pixel(m, 1))) << "a 2:1 picture leaves the top free";
    EXPECT_TRUE(Near(list.Images[shape->ImageIndex].pixel(m, m), kGreen, 80));
  }
}

} // namespace

namespace {

// The distinct colours other than white in an image, with how many pixels have each.
std::map<QRgb, int> InkColours(const QImage& image) {
  std::map<QRgb, int> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (const QRgb p = image.pixel(x, y) | 0xFF000000; p != 0xFFFFFFFF)
        ++colours[p];
  return colours;
}

} // namespace

TEST_F(PaintFixture, WordsTooSmallToReadAreTidyBarsOnScreenAndWordsInExports) {
  Map.SetPointer(0, 0);
  TMapObj* o = Map.AddNewObject();
  TTextParams p;
  p.Size = 12;
  p.Foreground = kRed;
  const QString title = QStringLiteral("Tiny words of a title seen from far away");
  o->Title = title;
  o->SetText(title, MakeRichText(&RichEdit, title, p), true, QByteArray(), false,
             QStringLiteral("en-GB"));
  ASSERT_TRUE(o->SetObjType(otTextOnly));
  Map.ResetSelection();
  Map.Pointing = false;
  // Lines of 4 pixels.
  Map.SetZoomFactor(0.0025L);
  Map.SetZoomCenter(o->GetCenter().x(), o->GetCenter().y());

  // The screen: each word one bar of a lighter red, nothing else.
  const std::map<QRgb, int> screen = InkColours(Paint());
  ASSERT_EQ(screen.size(), 1u);
  EXPECT_EQ(screen.begin()->first, qRgb(255, 102, 102));
  EXPECT_GT(screen.begin()->second, 20);
  // An export: the words themselves, in the shades of smoothed letters.
  const std::map<QRgb, int> exported = InkColours(PaintDirect());
  EXPECT_GT(exported.size(), 3u);

  // Lines a little taller are words on the screen too.
  Map.SetZoomFactor(0.004L);
  EXPECT_GT(InkColours(Paint()).size(), 3u);
}
