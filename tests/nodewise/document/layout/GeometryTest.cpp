// The view of a map (conversions, zoom, extent, hit tests), the layout of node boxes and titles,
// and the end points of relations.

#include "MapGeometry.h"
#include "RichContent.h"
#include "RichTextBridge.h"
#include "TArrow.h"
#include "TCairoImage.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TRichEdit.h"
#include "TTextDesc.h"

#include <QBuffer>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// Each test gets a fresh map that holds a pointer to its own rich edit; RichEdit is declared
// first, so it is built before Map takes its address.
class MapFixture : public ::testing::Test {
protected:
  TRichEdit RichEdit;
  TMap Map{false, &RichEdit};

  // A node with the given box and shape, no title, image part the size of the box.
  TMapObj* AddNode(TArea area, std::int32_t objType = otRectangle) {
    TMapObj* o = Map.AddNewObject();
    o->SetObjType(objType);
    o->AreaInfo.Area = area;
    // The image part is set to the box size, so layout sees an image that fills the whole box.
    o->AreaInfo.ImageWidth = area.x2 - area.x1;
    o->AreaInfo.ImageHeight = area.y2 - area.y1;
    o->Selected = false;
    return o;
  }

  // Builds a one-paragraph rich-text stream through MakeRichText, with size 12 and left alignment
  // unless told otherwise.
  QByteArray Rich(const QString& text, std::uint8_t alignment = taLeftJustify, int size = 12) {
    TTextParams p;
    p.Size = size;
    p.Alignment = alignment;
    return MakeRichText(&RichEdit, text, p);
  }

  // Sets both the plain title and its rich form, so layout has a stream to measure.
  void SetTitle(TMapObj* o, const QString& text, std::uint8_t alignment = taLeftJustify) {
    o->Title = text;
    o->SetText(text, Rich(text, alignment), true, QByteArray(), false, QStringLiteral("it-IT"));
  }
};

// ---- Conversions ----

TEST_F(MapFixture, ScreenToMapToScreenIsExactAtEveryStep) {
  // An odd centre and an odd view width of 801 make half-pixel rounding show up at each step.
  Map.CenterX = 123457;
  Map.CenterY = -98765;
  // The loop covers all 21 steps; even at the largest, 0.0931, a pixel spans about 10.7 map units,
  // so no two pixels share a map value.
  for (int k = -MapGeometry::ZoomStepsEachWay; k <= MapGeometry::ZoomStepsEachWay; ++k) {
    Map.SetZoomFactor(MapGeometry::ZoomStep(k));
    Map.UpdateOffset(QRect(0, 0, 801, 600));
    SCOPED_TRACE(k);
    // Map units are finer than pixels at every step, so a pixel comes back as itself ...
    for (int s = -50; s <= 850; s += 7) {
      ASSERT_EQ(Map.GetScreenX(Map.GetMapX(s)), s);
      ASSERT_EQ(Map.GetScreenY(Map.GetMapY(s)), s);
    }
    // ... and a map point comes back within half a pixel.
    const long double halfPixel = 0.5L / Map.ZoomFactor + 1;
    for (int m = -200000; m <= 200000; m += 997) {
      EXPECT_LE(std::abs(Map.GetMapX(Map.GetScreenX(m)) - m), halfPixel);
    }
    // The centre sits in the middle of the view.
    EXPECT_NEAR(Map.GetScreenX(Map.CenterX), 401, 1);
    EXPECT_NEAR(Map.GetScreenY(Map.CenterY), 300, 1);
  }
}

// At 0.00512 the extent of 200000 units is 1024 pixels wide and the 100000 units are 512 high,
// each one more than the rect's 1023 and 511; it is centred on (50000, 20000). At zoom one the
// same 1024 pixels are 102400 units.
TEST_F(MapFixture, ClipExtentIsTheViewInMapUnits) {
  Map.SetZoomCenter(50000, 20000);
  Map.SetZoomFactor(MapGeometry::ZoomStep(-3)); // 0.00512
  const QRect view(0, 0, 1023, 511);
  const TArea e = Map.GetClipExtent(view);
  EXPECT_EQ(e.x1, 50000 - 100000);
  EXPECT_EQ(e.x2 - e.x1, 200000);
  EXPECT_EQ(e.y1, 20000 - 50000);
  EXPECT_EQ(e.y2 - e.y1, 100000);
  const TArea one = Map.GetClipExtentAtZoomOne(view);
  EXPECT_EQ(one.x1, 50000 - 51200);
  EXPECT_EQ(one.x2 - one.x1, 102400);
}

// KeepViewPosition leaves that coordinate of the centre as it is; MoveViewPosition adds offsets,
// so (-7 + 7, 500 - 500) brings the centre back to the origin.
TEST_F(MapFixture, SetViewPositionKeepsTheMarkedCoordinate) {
  Map.SetZoomCenter(10, 20);
  Map.SetViewPosition(TMap::KeepViewPosition, 500);
  EXPECT_EQ(Map.CenterX, 10);
  EXPECT_EQ(Map.CenterY, 500);
  Map.SetViewPosition(-7, TMap::KeepViewPosition);
  EXPECT_EQ(Map.CenterX, -7);
  EXPECT_EQ(Map.CenterY, 500);
  Map.MoveViewPosition(7, -500);
  EXPECT_EQ(Map.CenterX, 0);
  EXPECT_EQ(Map.CenterY, 0);
}

// ---- Zoom ----

TEST_F(MapFixture, ZoomInAndOutStopAtTheLimitsOnSteps) {
  // A new map starts at zoom one, so ten steps in land exactly on the largest step.
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(Map.ZoomIn());
  EXPECT_TRUE(Map.ZoomFactor == Map.MaxZoom);
  // At a limit the call still returns true and leaves the factor alone.
  EXPECT_TRUE(Map.ZoomIn()); // still allowed, nothing changes
  EXPECT_TRUE(Map.ZoomFactor == Map.MaxZoom);

  Map.SetZoomOne();
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(Map.ZoomOut());
  EXPECT_TRUE(Map.ZoomFactor == Map.MinZoom);
  EXPECT_TRUE(Map.ZoomOut());
  EXPECT_TRUE(Map.ZoomFactor == Map.MinZoom);

  // A factor put outside the limits comes back onto the nearest limit step.
  Map.SetZoomFactor(1.0L);
  EXPECT_TRUE(Map.ZoomOut());
  EXPECT_TRUE(Map.ZoomFactor == Map.MaxZoom);
  Map.SetZoomFactor(1e-7L);
  EXPECT_TRUE(Map.ZoomIn());
  EXPECT_TRUE(Map.ZoomFactor == Map.MinZoom);
  // An off-step factor lands on a step.
  Map.SetZoomFactor(0.0112L);
  EXPECT_TRUE(Map.ZoomIn());
  EXPECT_TRUE(Map.ZoomFactor == MapGeometry::ZoomStep(1));
}

TEST_F(MapFixture, BestZoomFitsTheMapWithinTheLimits) {
  struct Case {
    const char* name;
    TArea extent;
    bool max1to1;
    long double expected;
  };
  // In this table an expected 0 stands for MaxZoom and a negative value for MinZoom. The fitted
  // factors need not be steps: 0.005 lies between 0.00512 and 0.004096. In the flat case the zero
  // height must not decide the zoom.
  const Case cases[] = {
      {"extent 100000 square in 1140x640", {0, 0, 100000, 100000}, false, 0.005L},
      {"small map held at zoom one", {0, 0, 10000, 10000}, true, 0.01L},
      {"small map without the hold", {0, 0, 10000, 10000}, false, 0.05L},
      {"tiny map capped at the largest step", {0, 0, 100, 100}, false, 0},
      {"huge map capped at the smallest step", {0, 0, 90000000, 1000}, false, -1},
      {"flat map, width decides", {0, 0, 200000, 0}, false, 0.005L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own map so earlier nodes cannot widen the extent; the single node's box
    // is the whole map.
    TRichEdit re;
    TMap map(false, &re);
    TMapObj* o = map.AddNewObject();
    o->AreaInfo.Area = c.extent;
    ASSERT_TRUE(map.SetBestZoom(QRect(0, 0, 1140, 640), c.max1to1));
    const long double expected =
        c.expected == 0 ? map.MaxZoom : (c.expected < 0 ? map.MinZoom : c.expected);
    EXPECT_NEAR(double(map.ZoomFactor), double(expected), 1e-12);
    // The view is centred on the middle of the extent in both axes.
    EXPECT_EQ(map.CenterX, (c.extent.x1 + c.extent.x2) / 2);
    EXPECT_EQ(map.CenterY, (c.extent.y1 + c.extent.y2) / 2);
  }
}

// With no nodes there is no extent to fit, so zoom, centre and pointer all go back to their start
// values.
TEST_F(MapFixture, BestZoomOfAnEmptyMapResetsTheView) {
  Map.SetZoomFactor(0.05L);
  Map.SetZoomCenter(5, 6);
  Map.SetPointer(7, 8);
  ASSERT_TRUE(Map.SetBestZoom(QRect(0, 0, 500, 500), false));
  EXPECT_TRUE(Map.ZoomFactor == MapGeometry::ZoomOne);
  EXPECT_EQ(Map.CenterX, 0);
  EXPECT_EQ(Map.CenterY, 0);
  EXPECT_EQ(Map.GetPointerX(), 0);
  EXPECT_EQ(Map.GetPointerY(), 0);
}

// ---- Extent, scrolling and hit tests ----

TEST_F(MapFixture, ExtentHoldsNodesRelationEndsAndTitleBoxes) {
  // An empty map reports a default TArea.
  TArea e;
  Map.GetMaxExtent(e);
  EXPECT_EQ(e, TArea{});

  TMapObj* a = AddNode({0, 0, 10000, 8000});
  TMapObj* b = AddNode({30000, 40000, 40000, 48000});
  TArrow* r = Map.AddNewArrow(a, b);
  ASSERT_NE(r, nullptr);
  Map.UpdateOffset(QRect(0, 0, 800, 600));
  // UpdateDisplayInfo computes the relation's ends. With no title the extent is the union of both
  // boxes, 0..40000 by 0..48000.
  r->UpdateDisplayInfo();
  Map.GetMaxExtent(e);
  EXPECT_EQ(e, (TArea{0, 0, 40000, 48000}));

  // A wide relation title sticks out of the nodes' extent around the relation's centre.
  r->HasTitle = true;
  r->TWidth = 100000;
  r->THeight = 2000;
  Map.GetMaxExtent(e);
  // The 100000-wide title box is centred on GetCenter, so x runs from centre - 50000 to centre +
  // 50000 and sets the map width to 100000; the height still comes from the nodes.
  const QPoint c = r->GetCenter();
  EXPECT_EQ(e.x1, c.x() - 50000);
  EXPECT_EQ(e.x2, c.x() + 50000);
  EXPECT_EQ(Map.GetMapSizeX(), 100000);
  EXPECT_EQ(Map.GetMapSizeY(), 48000);

  TArea v;
  std::int32_t px = 0, py = 0;
  Map.SetZoomCenter(11, 22);
  // The scroll limits are the extent grown by 5000 units on each side, and the current centre
  // comes back as the scroll position.
  Map.GetMapScrollLimits(v, px, py);
  EXPECT_EQ(v, (TArea{e.x1 - 5000, e.y1 - 5000, e.x2 + 5000, e.y2 + 5000}));
  EXPECT_EQ(px, 11);
  EXPECT_EQ(py, 22);
}

// Bounds are inclusive, so rectangles that share only the corner (10, 10) still intersect, while a
// gap of one unit is enough to miss.
TEST(RectIntersect, TouchingRectanglesIntersect) {
  EXPECT_TRUE(TMap::RectIntersect({0, 0, 10, 10}, {10, 10, 20, 20}));
  EXPECT_TRUE(TMap::RectIntersect({0, 0, 10, 10}, {2, 2, 3, 3}));
  EXPECT_FALSE(TMap::RectIntersect({0, 0, 10, 10}, {11, 0, 20, 10}));
  EXPECT_FALSE(TMap::RectIntersect({0, 0, 10, 10}, {0, 11, 10, 20}));
}

// The topmost node wins: later nodes lie on top, RaiseObject moves a node to the top, and box
// edges count as inside.
TEST_F(MapFixture, ObjectSearchFindsTheTopmostNode) {
  TMapObj* lower = AddNode({0, 0, 10000, 10000});
  TMapObj* upper = AddNode({5000, 5000, 15000, 15000}); // added last, so on top
  EXPECT_EQ(Map.ObjectSearch(7000, 7000), upper);
  EXPECT_EQ(Map.ObjectSearch(1000, 1000), lower);
  EXPECT_EQ(Map.ObjectSearch(15000, 15000), upper); // bounds included
  EXPECT_EQ(Map.ObjectSearch(15001, 15000), nullptr);
  Map.RaiseObject(lower);
  EXPECT_EQ(Map.ObjectSearch(7000, 7000), lower);
}

// A node counts as selected when its centre lies in the rectangle, edges included; a relation uses
// the midpoint of its nodes' centres, here ((5000 + 35000) / 2, 4000).
TEST_F(MapFixture, SelectionTestsUseTheCentres) {
  TMapObj* a = AddNode({0, 0, 10000, 8000});
  TMapObj* b = AddNode({30000, 0, 40000, 8000});
  TArrow* r = Map.AddNewArrow(a, b);
  // Node centre (5000, 4000); relation midpoint between the centres (20000, 4000).
  EXPECT_TRUE(a->IsInsideSelection({5000, 4000, 6000, 5000}));
  EXPECT_FALSE(a->IsInsideSelection({5001, 0, 9000, 9000}));
  EXPECT_TRUE(r->IsInsideSelection({20000, 0, 21000, 4000}));
  EXPECT_FALSE(r->IsInsideSelection({20001, 0, 21000, 4000}));
  // Starting from an inverted area lets the first UpdateSelection set every edge; the result is
  // the union of both boxes.
  TArea s{INT32_MAX, INT32_MAX, -INT32_MAX, -INT32_MAX};
  a->UpdateSelection(s);
  b->UpdateSelection(s);
  EXPECT_EQ(s, (TArea{0, 0, 40000, 8000}));
}

// Coordinates are display pixels after UpdateDisplayInfo. The icon covers ten pixels left of and
// below the top right corner, without the right and top edges: x2 - 10 is in, while x2 - 11 and x2
// are out.
TEST_F(MapFixture, LinkIconArea) {
  TMapObj* a = AddNode({0, 0, 10000, 8000});
  Map.UpdateOffset(QRect(0, 0, 800, 600));
  a->UpdateDisplayInfo();
  const TArea d = a->Display.Area;
  EXPECT_TRUE(a->LinkContainsPoint(d.x2 - 1, d.y1 + 1));
  EXPECT_TRUE(a->LinkContainsPoint(d.x2 - 8 - 2, d.y1 + 8 + 2));
  EXPECT_FALSE(a->LinkContainsPoint(d.x2, d.y1 + 1));
  EXPECT_FALSE(a->LinkContainsPoint(d.x2 - 1, d.y1));
  EXPECT_FALSE(a->LinkContainsPoint(d.x2 - 11, d.y1 + 5));
}

// ---- Relations ----

TEST_F(MapFixture, RelationEndsOnTheBordersOfEachShape) {
  // At zoom one with the offset at the origin one pixel is 100 map units.
  struct Case {
    const char* name;
    std::int32_t type;
    TArea second; // the first node is (0, 0, 10000, 8000), aimed at (50, 40) on screen
    int x0, y0, x1, y1;
  };
  // Trace of the straight case: the first node spans 0..100 by 0..80 pixels and the second
  // 300..400, so the line between the centres (50, 40) and (350, 40) runs from the right side at x
  // 100 to the left side at x 300. The upright case does the same in y.
  const Case cases[] = {
      {"rectangles on one line", otRectangle, {30000, 0, 40000, 8000}, 100, 40, 300, 40},
      {"rectangles one above the other", otRectangle, {0, 30000, 10000, 38000}, 50, 80, 50, 300},
      {"ellipses on one line", otEllipse, {30000, 0, 40000, 8000}, 100, 40, 300, 40},
      // The diagonal from (50, 40) to (350, 340) leaves a 100x80 box through its bottom side
      // at (90, 80); with corners of radius 20 it crosses the corner arc around (80, 60) instead.
      {"rectangles on a diagonal", otRectangle, {30000, 30000, 40000, 38000}, 90, 80, 310, 300},
      {"rounded rectangles on a diagonal",
       otRoundRect,
       {30000, 30000, 40000, 38000},
       88,
       78,
       312,
       302},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRichEdit re;
    TMap map(false, &re);
    // The local map and lambda give each case a fresh map at zoom one, with the case's shape type
    // on both nodes.
    auto add = [&](TArea area) {
      TMapObj* o = map.AddNewObject();
      o->SetObjType(c.type);
      o->AreaInfo.Area = area;
      o->AreaInfo.ImageWidth = area.x2 - area.x1;
      o->AreaInfo.ImageHeight = area.y2 - area.y1;
      return o;
    };
    TMapObj* a = add({0, 0, 10000, 8000});
    TMapObj* b = add(c.second);
    TArrow* r = map.AddNewArrow(a, b);
    r->UpdateDisplayInfo();
    ASSERT_TRUE(r->Valid);
    EXPECT_EQ(r->Point[0], c.x0);
    EXPECT_EQ(r->Point[1], c.y0);
    EXPECT_EQ(r->Point[2], c.x1);
    EXPECT_EQ(r->Point[3], c.y1);
  }
}

// Positions are screen pixels at zoom one with the offset at the origin, so the relation ends from
// the table above apply.
TEST_F(MapFixture, ArrowSearchNearTheLineAndOnTheTitle) {
  TMapObj* a = AddNode({0, 0, 10000, 8000});
  TMapObj* b = AddNode({30000, 0, 40000, 8000});
  TMapObj* c = AddNode({0, 30000, 10000, 38000});
  TArrow* flat = Map.AddNewArrow(a, b);    // (100, 40) - (300, 40)
  TArrow* upright = Map.AddNewArrow(a, c); // (50, 80) - (50, 300)
  flat->UpdateDisplayInfo();
  upright->UpdateDisplayInfo();
  struct Case {
    const char* name;
    int x, y;
    TArrow* expected;
  };
  // A hit must lie within 4 pixels of the line, and the box is widened past the ends too: 304,
  // past the end at 300, still hits while 306 does not.
  const Case cases[] = {
      {"on the flat line", 200, 40, flat},
      {"4 pixels off the flat line", 200, 44, flat},
      {"5 pixels off the flat line", 200, 45, nullptr},
      {"just past the flat line's end", 304, 40, flat},
      {"beyond the widened box", 306, 40, nullptr},
      {"beside the upright line", 46, 200, upright},
      {"5 pixels beside the upright line", 45, 200, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Map.ArrowSearch(k.x, k.y), k.expected);
  }

  // The title box counts as drawn: Scale(TWidth) x Scale(THeight) around the midpoint (200, 40).
  flat->Title = QStringLiteral("title");
  flat->HasTitle = true;
  flat->TWidth = 6000;
  flat->THeight = 2000;
  // 6000 by 2000 map units are 60 by 20 pixels, so the box spans x 170..230 and y 30..50, and 231
  // is the first column outside.
  EXPECT_EQ(Map.ArrowSearch(230, 50), flat);
  EXPECT_EQ(Map.ArrowSearch(231, 50), nullptr);

  // A relation whose ends could not be computed is not hit.
  flat->Valid = false;
  EXPECT_EQ(Map.ArrowSearch(200, 40), nullptr);
}

// A zero-sized ellipse gives no border to cross, so the relation is marked invalid; Point is
// preset to marker values so a kept end can be seen.
TEST_F(MapFixture, RelationToADegenerateEllipseIsInvalidAndKeepsItsEnds) {
  TMapObj* a = AddNode({0, 0, 10000, 8000});
  TMapObj* b = AddNode({30000, 30000, 30000, 30000}, otEllipse);
  TArrow* r = Map.AddNewArrow(a, b);
  r->Point = {1, 2, 3, 4};
  r->UpdateDisplayInfo();
  EXPECT_FALSE(r->Valid);
  EXPECT_EQ(r->Point[2], 3); // the failed end keeps its old value
  EXPECT_EQ(r->Point[3], 4);
}

// ---- Title layout ----

// Words of one line share a baseline; lines follow each other; alignment shifts lines.
void ExpectConsistentLines(const TTextDesc& t) {
  // top adds up line heights, so each line's baseline is its top plus LineA; TextH must end as the
  // sum of all LineH and TextW as the widest LineW.
  std::int32_t top = 0;
  std::int32_t widest = 0;
  for (int line = 0; line < t.LineCount(); ++line) {
    // Every word is scanned once per line, and only those with that ItemLineNo are checked.
    for (int i = 0; i < t.WordCount(); ++i) {
      if (t.ItemLineNo[i] != line)
        continue;
      EXPECT_EQ(t.ItemY[i] + t.ItemAscent[i], top + t.LineA[line]) << "word " << i;
    }
    top += t.LineH[line];
    widest = std::max(widest, t.LineW[line]);
  }
  EXPECT_EQ(t.TextH, top);
  EXPECT_EQ(t.TextW, widest);
}

// Blanks stay attached to words as the expected texts show, leading ones included, and UpperCase
// changes the stored text. ItemNL marks the word that opens a new paragraph, here NEXT after the
// line break.
TEST_F(MapFixture, WordsSplitAtBlanksAndKeepTheirStyle) {
  TTextDesc t(&RichEdit);
  TTextParams p;
  p.UpperCase = true;
  p.Alignment = taRightJustify;
  t.LoadStream(MakeRichText(&RichEdit, QStringLiteral("  lead  two   \nnext line"), p));
  ASSERT_EQ(t.WordCount(), 4);
  EXPECT_EQ(t.ItemText[0], QStringLiteral("  LEAD "));
  EXPECT_EQ(t.ItemText[1], QStringLiteral(" TWO "));
  EXPECT_EQ(t.ItemText[2], QStringLiteral("NEXT "));
  EXPECT_EQ(t.ItemText[3], QStringLiteral("LINE"));
  EXPECT_FALSE(t.ItemNL[0]);
  EXPECT_FALSE(t.ItemNL[1]);
  EXPECT_TRUE(t.ItemNL[2]);
  EXPECT_FALSE(t.ItemNL[3]);
  EXPECT_EQ(t.Alignment, taRightJustify);
  // Each word's height is its ascent plus descent, and every word keeps the upper case flag of its
  // style.
  for (int i = 0; i < t.WordCount(); ++i) {
    EXPECT_GT(t.ItemWidth[i], 0);
    EXPECT_EQ(t.ItemWidth[i] % 100, 0); // pixels times 100
    EXPECT_EQ(t.ItemHeight[i], t.ItemAscent[i] + t.ItemDescent[i]);
    EXPECT_TRUE(t.ItemStyle[i].Params.UpperCase);
  }
  // A new paragraph always starts a line, however wide the limit.
  t.Format(INT32_MAX);
  EXPECT_EQ(t.LineCount(), 2);
  EXPECT_EQ(t.ItemLineNo[2], 1);
}

// Seven words: first measured on one unlimited line, then wrapped at a third of that width, which
// needs at least three lines.
TEST_F(MapFixture, MultiLineCentredTitle) {
  TTextDesc t(&RichEdit);
  t.LoadStream(Rich(QStringLiteral("a centred title over several short lines"), taCenter));
  ASSERT_EQ(t.WordCount(), 7);
  t.Format(INT32_MAX);
  ASSERT_EQ(t.LineCount(), 1);
  const std::int32_t oneLine = t.TextW;

  const std::int32_t limit = oneLine / 3;
  t.Format(limit);
  EXPECT_GE(t.LineCount(), 3);
  ExpectConsistentLines(t);
  EXPECT_LE(t.TextW, limit);
  // Centring is checked word by word: a line's first word starts at half the gap between TextW and
  // that line's width, and each later word starts where the one before ended.
  for (int i = 0; i < t.WordCount(); ++i) {
    const int line = t.ItemLineNo[i];
    // The first word of each line starts at half the line's slack.
    if (i == 0 || t.ItemLineNo[i - 1] != line)
      EXPECT_EQ(t.ItemX[i], (t.TextW - t.LineW[line]) / 2) << "word " << i;
    else
      EXPECT_EQ(t.ItemX[i], t.ItemX[i - 1] + t.ItemWidth[i - 1]) << "word " << i;
  }
}

// The rich content is built directly with two styles, 8 and 30; the second run reuses the run
// object with StyleNo 1, and push_back stores a copy each time.
TEST_F(MapFixture, MixedSizesShareTheBaseline) {
  TRichContent content;
  TRichTextStyle small, big;
  small.Size = 8;
  big.Size = 30;
  content.Styles = {small, big};
  TRichBlock block;
  TRichRun run;
  run.Text = QStringLiteral("small ");
  block.Paragraph.Runs.push_back(run);
  run.Text = QStringLiteral("BIG");
  run.StyleNo = 1;
  block.Paragraph.Runs.push_back(run);
  block.Paragraph.Alignment = raRight;
  content.Body.push_back(block);
  TTextDesc t(&RichEdit);
  t.LoadStream(WriteRichStream(content));
  ASSERT_EQ(t.WordCount(), 2);
  EXPECT_FALSE(t.ItemNL[1]); // the second run continues the paragraph
  // The 30-point word has the taller ascent, so it sets the line's baseline.
  EXPECT_LT(t.ItemAscent[0], t.ItemAscent[1]);
  t.Format(INT32_MAX);
  ASSERT_EQ(t.LineCount(), 1);
  ExpectConsistentLines(t);
  EXPECT_GT(t.ItemY[0], t.ItemY[1]); // the small word is lowered onto the big one's baseline
  EXPECT_EQ(t.ItemX[0], 0);          // one line: no slack to align
}

// A word wider than the limit is never broken: it keeps its line and TextW exceeds the limit.
TEST_F(MapFixture, WordsWiderThanTheLimit) {
  TTextDesc t(&RichEdit);
  t.LoadStream(Rich(QStringLiteral("Supercalifragilistic")));
  ASSERT_EQ(t.WordCount(), 1);
  t.Format(100);
  EXPECT_EQ(t.LineCount(), 1);
  EXPECT_GT(t.TextW, 100);

  // A wide word among narrow ones gets a line of its own, wider than the limit.
  t.LoadStream(Rich(QStringLiteral("a Supercalifragilistic b")));
  ASSERT_EQ(t.WordCount(), 3);
  // The limit fits a and b side by side, but the long word sits between them, so each word takes
  // its own line and TextW is the long word's width.
  t.Format(t.ItemWidth[0] + t.ItemWidth[2]);
  EXPECT_NE(t.ItemLineNo[0], t.ItemLineNo[1]);
  EXPECT_NE(t.ItemLineNo[1], t.ItemLineNo[2]);
  EXPECT_EQ(t.TextW, t.ItemWidth[1]);
  ExpectConsistentLines(t);
}

// A stream like this RTF gives no words, and Format then gives a zero size; a description without
// a rich edit loads no words either.
TEST_F(MapFixture, ForeignOrEmptyStreamsHaveNoWords) {
  TTextDesc t(&RichEdit);
  t.LoadStream(QByteArray("{\\rtf1 not ours}"));
  EXPECT_EQ(t.WordCount(), 0);
  t.Format(1000);
  EXPECT_EQ(t.TextW, 0);
  EXPECT_EQ(t.TextH, 0);
  TTextDesc none(nullptr);
  none.LoadStream(Rich(QStringLiteral("x")));
  EXPECT_EQ(none.WordCount(), 0);
}

// ---- Node layout ----

TEST_F(MapFixture, UpdateTextAreaForEachLayout) {
  // tw is the title's width on one line and widestWord the least width any wrapping can reach; the
  // wide box is twice tw, the narrow one half tw by 4000.
  const QString title = QStringLiteral("a title of a few words");
  TTextDesc probe(&RichEdit);
  probe.LoadStream(Rich(title));
  probe.Format(INT32_MAX);
  const std::int32_t tw = probe.TextW; // one line
  const std::int32_t widestWord = *std::max_element(probe.ItemWidth.begin(), probe.ItemWidth.end());

  struct Case {
    const char* name;
    std::int32_t type, layout;
    TArea box;
  };
  const TArea wide{0, 0, 2 * tw, 20000};
  const TArea narrow{0, 0, tw / 2, 4000};
  const Case cases[] = {
      {"hidden", otRectangle, tlHidden, wide},
      {"inside, fits", otRectangle, tlInside, wide},
      {"inside, grows", otRectangle, tlInside, narrow},
      {"ellipse inside, grows", otEllipse, tlInside, narrow},
      {"collapsed box inside", otRectangle, tlInside, TArea{100, 100, 100, 100}},
      {"below", otRectangle, tlBelow, narrow},
      {"above", otImage, tlAbove, wide},
      {"text only", otTextOnly, tlInside, narrow},
  };
  // Each case adds another node to the shared map and sets type, layout and box directly before
  // one UpdateTextArea call.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMapObj* o = AddNode(c.box);
    SetTitle(o, title);
    o->Params.ObjType = c.type;
    o->Params.TextLayout = c.layout;
    o->AreaInfo.Area = c.box;
    o->AreaInfo.ImageWidth = c.box.x2 - c.box.x1;
    o->AreaInfo.ImageHeight = c.box.y2 - c.box.y1;
    o->UpdateTextArea(true);
    const TAreaInfo& ai = o->AreaInfo;
    const TArea& a = ai.Area;
    const std::int32_t cx = (c.box.x1 + c.box.x2) / 2;
    const std::int32_t cy = (c.box.y1 + c.box.y2) / 2;
    EXPECT_NEAR((a.x1 + a.x2) / 2, cx, 1); // the box stays centred horizontally
    switch (c.layout) {
    case tlHidden:
      EXPECT_EQ(ai.TextWidth, 0);
      EXPECT_EQ(a, c.box);
      break;
    case tlInside:
      if (c.type == otTextOnly) {
        EXPECT_EQ(ai.TextWidth, tw);
        EXPECT_EQ(ai.ImageWidth, tw);
        EXPECT_EQ(a.x1, cx - tw / 2);
        EXPECT_EQ(a.y1, cy - ai.TextHeight / 2);
        break;
      }
      // The wide box already holds the title on one line, so it is kept.
      if (c.box == wide) {
        EXPECT_EQ(a, c.box);
        break;
      }
      // Grown until the title fits inside the margin (or the inscribed rectangle).
      // Wrapping may let the width stay; then the height grew.
      EXPECT_GT((a.x2 - a.x1) + (a.y2 - a.y1), (c.box.x2 - c.box.x1) + (c.box.y2 - c.box.y1));
      EXPECT_EQ(ai.ImageWidth, a.x2 - a.x1);
      EXPECT_EQ(ai.ImageHeight, a.y2 - a.y1);
      EXPECT_NEAR((a.y1 + a.y2) / 2, cy, 1);
      // An ellipse's inscribed rectangle is its width and height divided by √2, so the title must
      // fit that within 2 units.
      if (c.type == otEllipse) {
        EXPECT_GE(ai.ImageWidth / 1.4142, ai.TextWidth - 2);
        EXPECT_GE(ai.ImageHeight / 1.4142, ai.TextHeight - 2);
      } else {
        // The margin is a sixteenth of the original box's shorter side: for a shorter side of
        // 4000, m = 250. The 2 leaves room for rounding.
        const std::int32_t m = std::min(c.box.x2 - c.box.x1, c.box.y2 - c.box.y1) / 16;
        EXPECT_GE(ai.ImageWidth - 2 * m + 2, ai.TextWidth);
        EXPECT_GE(ai.ImageHeight - 2 * m + 2, ai.TextHeight);
      }
      break;
    case tlBelow:
    case tlAbove:
      // Broken at the box width; the box is as wide as the wider part and holds both.
      EXPECT_LE(ai.TextWidth, std::max(c.box.x2 - c.box.x1, widestWord));
      // The width is the larger of title and image rounded down to even, so 12345 gives 12344; the
      // top stays, and image and title are stacked.
      EXPECT_EQ(a.x2 - a.x1, 2 * (std::max(ai.TextWidth, ai.ImageWidth) / 2));
      EXPECT_EQ(a.y1, c.box.y1);
      EXPECT_EQ(a.y2, a.y1 + ai.ImageHeight + ai.TextHeight);
      break;
    }
  }
}

TEST_F(MapFixture, BoxesAtTheEdgesOfTheCoordinateRangeStayInRange) {
  // Boxes read from a damaged file can hold any 32-bit values; layout must not wrap around.
  const TArea extremes[] = {
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
      {INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX},
      {INT32_MIN, 0, INT32_MIN + 10, 10},
      {100, 100, -100, -100}, // upside down
  };
  // Three types, four layouts and four boxes give 48 nodes, all added to the one map, each with
  // its image size set to INT32_MAX.
  for (std::int32_t type : {otRectangle, otEllipse, otTextOnly})
    for (std::int32_t layout : {tlHidden, tlInside, tlBelow, tlAbove})
      for (const TArea& box : extremes) {
        SCOPED_TRACE(testing::Message() << type << " " << layout << " " << box.x1 << " " << box.x2);
        TMapObj* o = AddNode({0, 0, 10000, 10000});
        SetTitle(o, QStringLiteral("some words"));
        o->Params.ObjType = type;
        o->AreaInfo.Area = box;
        o->AreaInfo.ImageWidth = INT32_MAX;
        o->AreaInfo.ImageHeight = INT32_MAX;
        o->SetTextLayout(layout);
        // Resizing from a 1 by 1 rectangle to the whole 32-bit range scales each coordinate by
        // about 2^32, far past the range.
        o->Resize({0, 0, 1, 1}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
        const TArea& a = o->AreaInfo.Area;
        // The plain sum x1 + x2 exceeds INT32_MAX for the box near the top of the range; here the
        // centre comes from Mid.
        const std::int32_t cx = MapGeometry::Mid(a.x1, a.x2);
        // The centre must lie inside the node unless the box ended up upside down.
        EXPECT_TRUE(o->ContainsPoint(cx, MapGeometry::Mid(a.y1, a.y2)) || a.x2 < a.x1 ||
                    a.y2 < a.y1);
        Map.UpdateOffset(QRect(0, 0, 100, 100));
        o->UpdateDisplayInfo();
        TArea extent;
        Map.GetMaxExtent(extent);
        EXPECT_LE(extent.x1, a.x1);
      }
}

// A 40000 by 30000 ellipse has an inscribed rectangle of about 28284 by 21213, enough for a short
// title, so the box stays as it is while the title still gets a width.
TEST_F(MapFixture, EllipseWhoseTitleFitsTheInscribedRectangleKeepsItsBox) {
  TMapObj* o = AddNode({0, 0, 40000, 30000}, otEllipse);
  SetTitle(o, QStringLiteral("short"));
  o->AreaInfo.Area = {0, 0, 40000, 30000};
  o->UpdateTextArea(true);
  EXPECT_EQ(o->AreaInfo.Area, (TArea{0, 0, 40000, 30000}));
  EXPECT_GT(o->AreaInfo.TextWidth, 0);
}

// Below grows the box by the title's height under the image part, and hidden brings back the 10000
// by 8000 box; a text-only node refuses hidden, returning false, and its image width follows the
// text width.
TEST_F(MapFixture, SetTextLayoutRecentresAndRefusesHiddenTextOnly) {
  TMapObj* o = AddNode({0, 0, 10000, 8000});
  SetTitle(o, QStringLiteral("words"));
  ASSERT_TRUE(o->SetTextLayout(tlBelow));
  EXPECT_EQ(o->AreaInfo.Area.y2,
            o->AreaInfo.Area.y1 + o->AreaInfo.ImageHeight + o->AreaInfo.TextHeight);
  ASSERT_TRUE(o->SetTextLayout(tlHidden));
  EXPECT_EQ(o->AreaInfo.Area, (TArea{0, 0, 10000, 8000}));

  ASSERT_TRUE(o->SetTextLayout(tlInside));
  ASSERT_TRUE(o->SetObjType(otTextOnly));
  EXPECT_FALSE(o->SetTextLayout(tlHidden));
  EXPECT_EQ(o->AreaInfo.ImageWidth, o->AreaInfo.TextWidth);
}

// x scales by 20000 / 10000 = 2 and y by 5000 / 10000 = 0.5, so (1000, 1000, 3000, 2000) becomes
// (2000, 500, 6000, 1000) and the image part becomes 4000 by 500.
TEST_F(MapFixture, ResizeScalesTheBox) {
  TMapObj* plain = AddNode({1000, 1000, 3000, 2000});
  plain->Resize({0, 0, 10000, 10000}, {0, 0, 20000, 5000});
  EXPECT_EQ(plain->AreaInfo.Area, (TArea{2000, 500, 6000, 1000}));
  EXPECT_EQ(plain->AreaInfo.ImageWidth, 4000);
  EXPECT_EQ(plain->AreaInfo.ImageHeight, 500);

  // A start rectangle without width leaves x as it is.
  TMapObj* thin = AddNode({0, 0, 1000, 1000});
  // With a zero-width start x is left unchanged, while y is tripled from 1000 to 3000.
  thin->Resize({0, 0, 0, 1000}, {0, 0, 0, 3000});
  EXPECT_EQ(thin->AreaInfo.Area, (TArea{0, 0, 1000, 3000}));

  // With a title below, the image part scales and the title is laid out again under it.
  TMapObj* titled = AddNode({0, 0, 20000, 10000});
  SetTitle(titled, QStringLiteral("t"));
  titled->SetTextLayout(tlBelow);
  const std::int32_t th = titled->AreaInfo.TextHeight;
  // The image part doubles to 40000 by 20000 while the title keeps its height th below it.
  titled->Resize({0, 0, 20000, 10000 + th}, {0, 0, 40000, 2 * (10000 + th)});
  EXPECT_EQ(titled->AreaInfo.ImageWidth, 40000);
  EXPECT_EQ(titled->AreaInfo.ImageHeight, 20000);
  EXPECT_EQ(titled->AreaInfo.Area.y2, titled->AreaInfo.Area.y1 + 20000 + th);
}

// Without an image RefitImageArea makes no change, so the first call leaves the odd box alone.
TEST_F(MapFixture, RefitImageAreaCentresTheImagePart) {
  TMapObj* o = AddNode({0, 0, 20000, 10000}, otImage);
  // Without an image nothing happens.
  o->AreaInfo.Area = {5, 5, 10, 10};
  o->RefitImageArea();
  EXPECT_EQ(o->AreaInfo.Area, (TArea{5, 5, 10, 10}));

  // A 4 by 2 red PNG, written to memory and loaded as the node's image, has the same 2:1 ratio as
  // the 20000 by 10000 image part.
  QImage pixels(4, 2, QImage::Format_RGB32);
  pixels.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(pixels.save(&buffer, "PNG"));
  auto image = std::make_unique<TCairoImage>();
  ASSERT_TRUE(image->LoadPNGFromBuffer(png));
  o->SetCairoImage(std::move(image));
  o->AreaInfo.Area = {0, 0, 20000, 10000};
  SetTitle(o, QStringLiteral("t"));
  o->SetTextLayout(tlBelow);
  const std::int32_t th = o->AreaInfo.TextHeight;
  ASSERT_GT(th, 0);
  o->AreaInfo.Area = {0, 0, 20000, 10000 + th};
  o->RefitImageArea();
  const TArea& a = o->AreaInfo.Area;
  // Trace with th = 2000: the middle of the 12000-high box is 6000, so y1 = 6000 - 1000 - 5000 = 0
  // and the 10000-high image part sits at the top with the title under it; the x centre stays at
  // 10000.
  EXPECT_EQ(a.y1, (10000 + th) / 2 - th / 2 - 5000);
  EXPECT_EQ(a.y2, a.y1 + 10000 + th);
  EXPECT_EQ((a.x1 + a.x2) / 2, 10000);
}

} // namespace
