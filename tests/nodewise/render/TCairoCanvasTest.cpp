/*
 * Tests TCairoCanvas in both modes: with useCairo true it draws through cairo into an off-screen
 * bitmap that reaches the target when the surface is destroyed, and with false its calls go to the
 * target canvas. Most cases paint through PaintScene and judge the result by ink sums, block
 * colour means or loose per-pixel colour checks, because anti-aliased edges rule out exact
 * matches. The groups cover agreement between the modes, cairo cases such as clear pens,
 * degenerate shapes, text order, opacity and clip, and two-pass printing through one shared
 * bitmap. A last group checks screen mode against direct cairo drawing over successive paints.
 */
#include "RenderTestUtil.h"

#include "PictureBytes.h"
#include "TCairoCanvas.h"
#include "TCairoImage.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <vector>

using namespace rendertest;

namespace {

// Most scenes fit inside 64 by 64; only the off-view ellipse row reaches past its edges.
const QSize kSize(64, 64);

// Name goes to SCOPED_TRACE, so a failure names its row.
struct TShapeCase {
  const char* Name;
  std::function<void(TCairoCanvas&)> Scene;
};

// Resets the style to psSolid, so a row that wants another pen style must set it after this call.
void SolidPen(TCairoCanvas& c, TColor color, int width) {
  c.Pen().SetStyle(psSolid);
  c.Pen().SetColor(color);
  c.Pen().SetWidth(width);
}

void SolidBrush(TCairoCanvas& c, TColor color) {
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(color);
}

// Each row must leave more than 20 pixels' worth of ink, which the mode test requires. Together
// the rows cover pen and brush, pen only, brush only, and a LineTo that continues from the
// previous end point.
const TShapeCase kShapes[] = {
    {"rectangle",
     [](TCairoCanvas& c) {
       SolidPen(c, clBlack, 1);
       SolidBrush(c, RGBColor(255, 0, 0));
       c.Rectangle(8, 8, 40, 30);
     }},
    {"thick framed rectangle",
     [](TCairoCanvas& c) {
       SolidPen(c, RGBColor(0, 0, 160), 4);
       SolidBrush(c, RGBColor(255, 255, 0));
       c.Rectangle(10, 12, 54, 50);
     }},
    {"ellipse",
     [](TCairoCanvas& c) {
       SolidPen(c, clBlack, 2);
       SolidBrush(c, RGBColor(0, 0, 255));
       c.Ellipse(8, 8, 56, 40);
     }},
    {"round rect",
     [](TCairoCanvas& c) {
       SolidPen(c, clBlack, 1);
       SolidBrush(c, RGBColor(0, 160, 0));
       c.RoundRect(8, 8, 56, 48, 16, 16);
     }},
    {"line",
     [](TCairoCanvas& c) {
       SolidPen(c, clBlack, 3);
       c.MoveTo(4, 10);
       c.LineTo(60, 50);
     }},
    {"two lines from one pen position",
     [](TCairoCanvas& c) {
       SolidPen(c, RGBColor(200, 0, 0), 2);
       c.MoveTo(4, 4);
       c.LineTo(60, 4);
       c.LineTo(60, 60);
     }},
    {"dashed line",
     [](TCairoCanvas& c) {
       SolidPen(c, clBlack, 2);
       // Set after SolidPen, which would otherwise reset the style to psSolid.
       c.Pen().SetStyle(psDash);
       c.MoveTo(2, 32);
       c.LineTo(62, 32);
     }},
    {"polygon",
     [](TCairoCanvas& c) {
       SolidPen(c, clBlack, 1);
       SolidBrush(c, RGBColor(128, 0, 128));
       c.Polygon({QPoint(32, 4), QPoint(60, 56), QPoint(4, 56)});
     }},
    {"fill rect",
     [](TCairoCanvas& c) {
       SolidBrush(c, RGBColor(0, 128, 255));
       c.FillRect(QRect(10, 10, 30, 20));
     }},
    {"frame without fill",
     [](TCairoCanvas& c) {
       SolidPen(c, clBlack, 2);
       // With a clear brush the ellipse inside leaves the rectangle's outline visible, so only the
       // two outlines show.
       c.Brush().SetStyle(bsClear);
       c.Rectangle(6, 6, 58, 58);
       c.Ellipse(16, 16, 48, 48);
     }},
    {"fill without frame",
     [](TCairoCanvas& c) {
       // With a clear pen only the fills are drawn.
       c.Pen().SetStyle(psClear);
       SolidBrush(c, RGBColor(255, 128, 0));
       c.Rectangle(6, 6, 30, 58);
       c.Ellipse(34, 6, 58, 58);
     }},
};

} // namespace

TEST(TCairoCanvasModes, CairoAndPlainDrawTheSameShapes) {
  for (const TShapeCase& row : kShapes) {
    SCOPED_TRACE(row.Name);
    const QImage cairo = PaintScene(true, kSize, row.Scene);
    const QImage plain = PaintScene(false, kSize, row.Scene);
    // Something was drawn at all, in both modes, and about the same amount of it.
    const double cairoInk = InkIn(cairo), plainInk = InkIn(plain);
    EXPECT_GT(cairoInk, 20);
    EXPECT_GT(plainInk, 20);
    // The ink ratio must lie within 20 percent: if plain has 500 ink, cairo needs 400 to 600.
    EXPECT_NEAR(cairoInk / plainInk, 1.0, 0.2);
    // And in the same places.
    EXPECT_LT(BlockDifference(cairo, plain, 8), 0.25);
  }
}

// Shares of a line that each pen style inks; both modes dash alike.
TEST(TCairoCanvasModes, PenStylesDashLinesByTheirPattern) {
  struct TRow {
    const char* Name;
    int Style;
    // Share is the fraction of the line's pixels expected to be inked.
    double Share;
  };
  const TRow rows[] = {
      {"solid", psSolid, 1.0},
      {"dash", psDash, 0.5},
      {"dot", psDot, 0.25},
      {"dash dot", psDashDot, 5.0 / 11},
      {"dash dot dot", psDashDotDot, 6.0 / 15},
      {"clear", psClear, 0.0},
  };
  // A 2-pixel-wide, 120-pixel line inks 240 when solid, so dash expects about 120, dot about 60,
  // and the 0.06 tolerance is about 14 pixels of ink.
  const int kLength = 120;
  for (bool useCairo : {true, false}) {
    for (const TRow& row : rows) {
      SCOPED_TRACE(std::string(row.Name) + (useCairo ? " (cairo)" : " (plain)"));
      // The 128-wide image holds the line from x 4 to 124 with a margin on both sides.
      const QImage image = PaintScene(useCairo, QSize(128, 16), [&](TCairoCanvas& c) {
        c.Pen().SetColor(clBlack);
        c.Pen().SetWidth(2);
        c.Pen().SetStyle(row.Style);
        c.MoveTo(4, 8);
        c.LineTo(4 + kLength, 8);
      });
      EXPECT_NEAR(InkIn(image) / (2.0 * kLength), row.Share, 0.06);
    }
  }
}

TEST(TCairoCanvasModes, EmptyImageDrawsNothingInEitherMode) {
  QImage dest = NewCairoBitmap(64, 64);
  dest.fill(Qt::black); // whatever plain mode would copy from it shows up as ink
  const TCairoImage empty;
  for (bool useCairo : {true, false}) {
    SCOPED_TRACE(useCairo ? "cairo" : "plain");
    QImage destCopy = dest;
    const QImage out = PaintScene(
        useCairo, kSize,
        [&](TCairoCanvas& c) {
          c.StretchDrawImage(QRect(4, 4, 40, 40), &empty);
          c.DrawImage(4, 4, &empty);
          c.StretchDrawImage(QRect(4, 4, 40, 40), nullptr);
        },
        useCairo ? nullptr : &destCopy);
    // Neither an empty TCairoImage nor a null image may leave any mark.
    EXPECT_EQ(InkIn(out), 0);
  }
}

TEST(TCairoCanvasCairo, SurfaceStartsWhiteAndReachesTheTargetAtTheOrigin) {
  QImage target(48, 32, QImage::Format_RGB32);
  // A black target shows every pixel the surface copies onto it.
  target.fill(Qt::black);
  {
    TCanvas canvas(&target);
    TCairoCanvas c(&canvas, true);
    // For this 48 by 32 target, Scale is expected to equal its width.
    EXPECT_EQ(c.Scale(), 48);
    ASSERT_NE(c.Bitmap(), nullptr);
    EXPECT_EQ(c.Bitmap()->size(), QSize(48, 32));
    c.Pen().SetStyle(psClear);
    c.Brush().SetColor(RGBColor(0, 0, 255));
    c.Rectangle(0, 0, 10, 10);
    // Nothing reaches the target before the surface goes.
    EXPECT_EQ(target.pixel(20, 20), qRgb(0, 0, 0));
  }
  // Rectangle(0, 0, 10, 10) covers pixels 0 to 9. So (10, 10) stays white, and (47, 31) shows that
  // the whole bitmap started white and was copied over the black target.
  EXPECT_TRUE(IsBlue(target.pixel(0, 0)));
  EXPECT_TRUE(IsBlue(target.pixel(9, 9)));
  EXPECT_TRUE(IsWhite(target.pixel(10, 10)));
  EXPECT_TRUE(IsWhite(target.pixel(47, 31)));
}

// A shape drawn with a clear pen and brush must leave no path behind that the next stroke could
// outline.
TEST(TCairoCanvasCairo, ClearPenAndBrushAddNothingToTheNextStroke) {
  struct TRow {
    const char* Name;
    std::function<void(TCairoCanvas&)> Invisible;
  };
  const TRow rows[] = {
      {"rectangle", [](TCairoCanvas& c) { c.Rectangle(10, 10, 54, 54); }},
      {"ellipse", [](TCairoCanvas& c) { c.Ellipse(10, 10, 54, 54); }},
      {"round rect", [](TCairoCanvas& c) { c.RoundRect(10, 10, 54, 54, 12, 12); }},
      {"fill rect", [](TCairoCanvas& c) { c.FillRect(QRect(10, 10, 44, 44)); }},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const QImage out = PaintScene(true, kSize, [&](TCairoCanvas& c) {
      c.Pen().SetStyle(psClear);
      c.Brush().SetStyle(bsClear);
      row.Invisible(c);
      SolidPen(c, clBlack, 2);
      c.MoveTo(0, 2);
      c.LineTo(64, 2);
    });
    // The 2-pixel line at y 2 spans 64 columns, giving about 128 ink in rows 0 to 3.
    EXPECT_GT(InkIn(out, QRect(0, 0, 64, 4)), 50); // the line is there
    // Rows 5 to 63 stay blank, although a leftover outline would fall between 10 and 54.
    EXPECT_EQ(InkIn(out, QRect(0, 5, 64, 59)), 0); // the shape's outline is not
  }
}

// FillRect with a clear brush must leave no rectangle for the later solid stroke to outline.
TEST(TCairoCanvasCairo, FillRectWithClearBrushLeavesNoOutlineForTheNextStroke) {
  const QImage out = PaintScene(true, kSize, [](TCairoCanvas& c) {
    SolidPen(c, clBlack, 2);
    c.Brush().SetStyle(bsClear);
    c.FillRect(QRect(10, 10, 44, 44));
    c.MoveTo(0, 2);
    c.LineTo(64, 2);
  });
  EXPECT_EQ(InkIn(out, QRect(0, 5, 64, 59)), 0);
}

// A zero-width ellipse (left equals right at 20) with only a brush is still expected to fill a
// one-pixel-wide column.
TEST(TCairoCanvasCairo, NarrowEllipseIsOnePixelWide) {
  const QImage out = PaintScene(true, kSize, [](TCairoCanvas& c) {
    c.Pen().SetStyle(psClear);
    SolidBrush(c, clBlack);
    c.Ellipse(20, 10, 20, 40);
  });
  // All ink in the two columns either side of x = 20, over the 30 rows of the ellipse.
  const double all = InkIn(out);
  EXPECT_NEAR(InkIn(out, QRect(19, 10, 2, 30)), all, 1e-9);
  // The area of a 1 by 30 ellipse is pi / 4 times 30, about 23.6; tolerance is 4.
  EXPECT_NEAR(all, 3.14159 / 4 * 30, 4); // an ellipse of 1 by 30 pixels
  // At row 25 the coverage is split across columns 19 and 20, summing to nearly a full pixel.
  EXPECT_GT(Ink(out.pixel(19, 25)) + Ink(out.pixel(20, 25)), 0.8);
  // Rows 0 to 8 and 41 to 63 are empty, so the ellipse keeps to rows 10 to 39.
  EXPECT_EQ(InkIn(out, QRect(0, 0, 64, 9)), 0);
  EXPECT_EQ(InkIn(out, QRect(0, 41, 64, 23)), 0);
}

// A zero-height ellipse (top equals bottom at 20) is followed by a filled rectangle that must
// still appear.
TEST(TCairoCanvasCairo, FlatEllipseDoesNotStopLaterDrawing) {
  const QImage out = PaintScene(true, kSize, [](TCairoCanvas& c) {
    SolidPen(c, clBlack, 1);
    SolidBrush(c, clBlack);
    c.Ellipse(10, 20, 50, 20);
    c.Pen().SetStyle(psClear);
    SolidBrush(c, RGBColor(255, 0, 0));
    c.Rectangle(10, 40, 50, 60);
  });
  EXPECT_TRUE(IsRed(out.pixel(30, 50)));
  // Rows 18 to 22 from x 10 to 49 hold the thin line the pen draws.
  EXPECT_GT(InkIn(out, QRect(10, 18, 40, 5)), 10); // the flat ellipse shows as a thin line
}

// A dashed pen of width 0 is stroked first; the red rectangle drawn after it must still fill.
TEST(TCairoCanvasCairo, DashedPenWithoutWidthDoesNotStopLaterDrawing) {
  const QImage out = PaintScene(true, kSize, [](TCairoCanvas& c) {
    c.Pen().SetWidth(0);
    c.Pen().SetStyle(psDash);
    c.MoveTo(0, 10);
    c.LineTo(64, 10);
    SolidPen(c, clBlack, 1);
    SolidBrush(c, RGBColor(255, 0, 0));
    c.Rectangle(10, 40, 50, 60);
  });
  EXPECT_TRUE(IsRed(out.pixel(30, 50)));
}

// cairo shapes and text drawn by the bitmap's canvas land in one bitmap, in the order drawn.
TEST(TCairoCanvasCairo, TextAndShapesShareTheBitmapInDrawingOrder) {
  const QString text = QStringLiteral("MMMMMMMM");
  int textWidth = 0, textHeight = 0;
  const QImage out = PaintScene(true, QSize(128, 48), [&](TCairoCanvas& c) {
    QFont font = c.Font();
    font.setPixelSize(20);
    c.SetFont(font);
    c.SetFontColor(clBlack);
    // Measured before drawing, so the loops below know the text box; eight M at 20 pixels must be
    // wider than 70.
    textWidth = c.TextWidth(text);
    textHeight = c.TextHeight(text);
    c.Pen().SetStyle(psClear);
    SolidBrush(c, RGBColor(0, 0, 255));
    c.Rectangle(0, 0, 128, 48);
    c.Brush().SetStyle(bsClear);
    c.TextOut(2, 2, text);
    // Covers the right half of the text: what cairo draws later must hide it.
    SolidBrush(c, RGBColor(255, 0, 0));
    c.Rectangle(64, 0, 128, 48);
  });
  ASSERT_GT(textWidth, 70);
  ASSERT_GT(textHeight, 10);
  // Counts dark pixels only over the left half of the text box, which the red rectangle does not
  // cover.
  int dark = 0;
  for (int y = 2; y < 2 + textHeight; ++y)
    for (int x = 2; x < 64; ++x)
      if (qGray(out.pixel(x, y)) < 40)
        ++dark;
  EXPECT_GT(dark, 30) << "text missing over the blue part";
  // (1, 40) lies below the text, so it keeps the blue of the first rectangle.
  EXPECT_TRUE(IsBlue(out.pixel(1, 40)));
  // Every pixel of the right half is red, so the later cairo rectangle covered the text there.
  for (int y = 0; y < 48; ++y)
    for (int x = 64; x < 128; ++x)
      ASSERT_TRUE(IsRed(out.pixel(x, y))) << x << "," << y;
}

// With a solid red brush the text box is painted red behind the glyphs; with a clear brush it
// stays white.
TEST(TCairoCanvasCairo, TextBackgroundUsesTheBrushUnlessClear) {
  for (bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "clear brush" : "solid brush");
    int w = 0, h = 0;
    const QImage out = PaintScene(true, QSize(96, 40), [&](TCairoCanvas& c) {
      c.SetFontColor(clBlack);
      SolidBrush(c, RGBColor(255, 0, 0));
      if (clear)
        c.Brush().SetStyle(bsClear);
      c.TextOut(10, 10, QStringLiteral("il"));
      w = c.TextWidth(QStringLiteral("il"));
      h = c.TextHeight(QStringLiteral("il"));
    });
    int red = 0;
    for (int y = 10; y < 10 + h; ++y)
      for (int x = 10; x < 10 + w; ++x)
        red += IsRed(out.pixel(x, y));
    if (clear)
      EXPECT_EQ(red, 0);
    else
      EXPECT_GT(red, w * h / 2);
    // Two pixels right of the text box stays white, so the background does not spread beyond the
    // measured width.
    EXPECT_TRUE(IsWhite(out.pixel(10 + w + 2, 10 + h / 2)));
  }
}

// In plain mode the wrappers read and write the target canvas's Pen and Brush fields directly. In
// cairo mode they act on the bitmap's own canvas, whose pen starts black, and leave the target
// canvas as it was.
TEST(TCairoCanvasCairo, PenAndBrushFollowTheCanvasDrawnOn) {
  QImage target(32, 32, QImage::Format_RGB32);
  TCanvas canvas(&target);
  canvas.Pen().Color = RGBColor(1, 2, 3);
  canvas.Pen().Width = 3;
  canvas.Brush().Style = bsClear;
  {
    TCairoCanvas plain(&canvas, false);
    EXPECT_EQ(plain.Pen().Color(), RGBColor(1, 2, 3));
    EXPECT_EQ(plain.Pen().Width(), 3);
    EXPECT_EQ(plain.Brush().Style(), bsClear);
    plain.Pen().SetStyle(psDot);
    plain.Brush().SetColor(RGBColor(9, 9, 9));
    EXPECT_EQ(canvas.Pen().Style, psDot);
    EXPECT_EQ(canvas.Brush().Color, RGBColor(9, 9, 9));
  }
  {
    TCairoCanvas cairo(&canvas, true);
    // A fresh bitmap canvas: the pen mirrors onto it, not onto the target.
    EXPECT_EQ(cairo.Pen().Color(), clBlack);
    cairo.Pen().SetWidth(7);
    EXPECT_EQ(cairo.Canvas()->Pen().Width, 7);
    EXPECT_EQ(canvas.Pen().Width, 3);
  }
}

// A bitmap given to the surface is the one it draws into, and it keeps the drawing after the
// surface is destroyed.
TEST(TCairoCanvasCairo, SuppliedBitmapIsDrawnIntoKeptAndLeftOpaque) {
  QImage bitmap = NewCairoBitmap(40, 30);
  ASSERT_EQ(bitmap.format(), QImage::Format_RGB32);
  {
    QImage target(40, 30, QImage::Format_RGB32);
    TCanvas canvas(&target);
    TCairoCanvas c(&canvas, true, &bitmap);
    EXPECT_EQ(c.Bitmap(), &bitmap);
    c.Pen().SetStyle(psClear);
    c.Brush().SetColor(RGBColor(255, 0, 0));
    c.Ellipse(0, 0, 40, 30);
    c.SetFontColor(clBlack);
    c.TextOut(2, 2, QStringLiteral("x"));
  }
  EXPECT_TRUE(IsRed(bitmap.pixel(20, 15)));
  // Every pixel of a 24-bit bitmap is opaque, also where cairo blended an edge.
  const auto* bits = reinterpret_cast<const quint32*>(bitmap.constBits());
  for (int i = 0; i < 40 * 30; ++i)
    ASSERT_EQ(bits[i] >> 24, 0xFFu) << i;
}

// Printing paints twice with one bitmap: cairo mode fills it, plain mode copies the pictures
// only cairo can draw from it.
TEST(TCairoCanvasTwoPass, PicturesComeFromTheFirstPassBitmap) {
  TCairoImage picture;
  ASSERT_TRUE(picture.LoadPNGFromBuffer(nwtest::PngBytes(RedBlueImage(8, 8))));
  // The 8 by 8 picture stretched to 24 by 16 at (20, 10) puts red at x 20 to 31 and blue at x 32
  // to 43, over rows 10 to 25.
  const QRect where(20, 10, 24, 16);
  auto scene = [&](TCairoCanvas& c) {
    SolidPen(c, clBlack, 1);
    SolidBrush(c, RGBColor(0, 160, 0));
    c.Rectangle(2, 40, 30, 60);
    c.StretchDrawImage(where, &picture);
  };

  QImage bitmap = NewCairoBitmap(64, 64);
  const QImage first = PaintScene(true, kSize, scene, &bitmap);
  // (22, 12) falls in the red half and (42, 24) in the blue half.
  EXPECT_TRUE(IsRed(first.pixel(22, 12)));
  EXPECT_TRUE(IsBlue(first.pixel(42, 24)));

  // The second target starts grey: only the picture's rectangle may come from the bitmap.
  QImage second(kSize, QImage::Format_RGB32);
  second.fill(qRgb(128, 128, 128));
  {
    TCanvas canvas(&second);
    // Plain mode with a bitmap has no cairo context and no Bitmap, yet it is expected to copy
    // pictures from the given bitmap.
    TCairoCanvas c(&canvas, false, &bitmap);
    EXPECT_EQ(c.Cairo(), nullptr);
    EXPECT_EQ(c.Bitmap(), nullptr);
    scene(c);
  }
  for (int y = where.top(); y <= where.bottom(); ++y)
    for (int x = where.left(); x <= where.right(); ++x)
      ASSERT_EQ(second.pixel(x, y), bitmap.pixel(x, y)) << x << "," << y;
  // Columns 44 and 19 lie just outside the picture, and (50, 50) lies outside both shapes, so all
  // three keep the grey fill.
  EXPECT_EQ(second.pixel(where.right() + 1, where.top()), qRgb(128, 128, 128));
  EXPECT_EQ(second.pixel(where.left() - 1, where.top()), qRgb(128, 128, 128));
  EXPECT_EQ(second.pixel(50, 50), qRgb(128, 128, 128));
  // The rectangle spans x 2 to 30 and y 40 to 60, so (15, 50) is its interior, drawn in plain
  // mode.
  EXPECT_EQ(second.pixel(15, 50), qRgb(0, 160, 0)); // the rectangle drawn by the platform
}

// Plain mode needs no destruction before drawing shows, since the rectangle is checked while c is
// still alive.
TEST(TCairoCanvasPlain, CallsGoStraightToTheTarget) {
  QImage target(32, 32, QImage::Format_RGB32);
  target.fill(Qt::white);
  TCanvas canvas(&target);
  TCairoCanvas c(&canvas, false);
  EXPECT_EQ(c.Canvas(), &canvas);
  EXPECT_EQ(c.Cairo(), nullptr);
  c.Pen().SetStyle(psClear);
  c.Brush().SetColor(RGBColor(255, 0, 0));
  c.Rectangle(0, 0, 8, 8);
  EXPECT_TRUE(IsRed(target.pixel(4, 4)));
}

// The canvas is over a painter clipped to 120 by 90 inside a 200 by 100 image. The surface sizes
// its bitmap to the clip, and Scale equals the clip width.
TEST(TCairoCanvasCairo, ClipRectAndScaleComeFromTheTarget) {
  QImage target(200, 100, QImage::Format_RGB32);
  QPainter painter(&target);
  painter.setClipRect(QRect(0, 0, 120, 90));
  TCanvas canvas(&painter);
  EXPECT_EQ(canvas.ClipRect(), QRect(0, 0, 120, 90));
  {
    TCairoCanvas c(&canvas, true);
    EXPECT_EQ(c.Scale(), 120);
    EXPECT_EQ(c.Bitmap()->size(), QSize(120, 90));
    EXPECT_EQ(c.ClipRect(), QRect(0, 0, 120, 90));
  }
}

// Screen views draw shapes from pictures of them kept between paints. A shape must look as when
// cairo draws it on the view itself (edges may differ by a step of rounding), every time, and a
// picture must never stand in for a shape of another size, pen or brush.
TEST(TCairoCanvasScreen, ShapesLookAsWhenDrawnDirectly) {
  // Adds mixed dashed and thick dotted pens, two filled triangles, and an ellipse reaching past
  // the left and bottom edges.
  std::vector<TShapeCase> rows(std::begin(kShapes), std::end(kShapes));
  rows.push_back({"dashed ellipse, thick dotted frame", [](TCairoCanvas& c) {
                    SolidPen(c, RGBColor(0, 100, 0), 1);
                    c.Pen().SetStyle(psDash);
                    SolidBrush(c, RGBColor(250, 220, 220));
                    c.Ellipse(4, 6, 40, 30);
                    SolidPen(c, clBlack, 7);
                    c.Pen().SetStyle(psDot);
                    c.Brush().SetStyle(bsClear);
                    c.Rectangle(20, 24, 58, 60);
                  }});
  rows.push_back({"tips of relations", [](TCairoCanvas& c) {
                    SolidPen(c, RGBColor(0, 0, 200), 1);
                    SolidBrush(c, RGBColor(0, 0, 200));
                    c.Polygon({QPoint(10, 10), QPoint(30, 4), QPoint(27, 18)});
                    c.Polygon({QPoint(50, 50), QPoint(30, 60), QPoint(33, 41)});
                  }});
  rows.push_back({"shape reaching out of the view", [](TCairoCanvas& c) {
                    SolidPen(c, clBlack, 3);
                    SolidBrush(c, RGBColor(255, 200, 0));
                    c.Ellipse(-10, 40, 30, 80);
                  }});
  for (const TShapeCase& row : rows) {
    SCOPED_TRACE(row.Name);
    const QImage direct = PaintScene(true, kSize, row.Scene);
    const auto onScreen = [&](TCairoCanvas& c) {
      c.SetScreen(true);
      row.Scene(c);
    };
    // The first paint makes the pictures, the second takes them.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const QImage screen = PaintScene(true, kSize, onScreen);
      int worst = 0, differing = 0;
      for (int y = 0; y < kSize.height(); ++y)
        for (int x = 0; x < kSize.width(); ++x) {
          const QRgb a = direct.pixel(x, y), b = screen.pixel(x, y);
          // d is the largest channel difference at a pixel, from 0 to 255.
          const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
          worst = std::max(worst, d);
          // Only pixels that differ by more than 2 levels count as differing.
          differing += d > 2;
        }
      // No pixel may be off by more than 24 levels, and at most 40 of the 4096 pixels may differ.
      EXPECT_LE(worst, 24);
      EXPECT_LE(differing, 40);
    }
  }
}

// Every row draws Ellipse(8, 8, Right, 40). "red again" repeats the first row, and each later row
// changes one of brush, right edge or pen against the row before it.
TEST(TCairoCanvasScreen, APictureIsNeverTakenForAnotherShape) {
  // The same ellipse twice, then in other colours, sizes and pens: each paint shows its own.
  struct TRow {
    const char* Name;
    TColor Pen, Brush;
    int Width, Right;
  } rows[] = {{"red", clBlack, RGBColor(255, 0, 0), 1, 40},
              {"red again", clBlack, RGBColor(255, 0, 0), 1, 40},
              {"blue", clBlack, RGBColor(0, 0, 255), 1, 40},
              {"wider", clBlack, RGBColor(0, 0, 255), 1, 56},
              {"thick green pen", RGBColor(0, 160, 0), RGBColor(0, 0, 255), 5, 56}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const auto scene = [&](TCairoCanvas& c) {
      SolidPen(c, row.Pen, row.Width);
      SolidBrush(c, row.Brush);
      c.Ellipse(8, 8, row.Right, 40);
    };
    const QImage direct = PaintScene(true, kSize, scene);
    const QImage screen = PaintScene(true, kSize, [&](TCairoCanvas& c) {
      c.SetScreen(true);
      scene(c);
    });
    // Block 4 gives 256 blocks, and 0.05 of the range is about 13 levels of mean per channel,
    // which an ellipse of another colour or size would exceed.
    EXPECT_LT(BlockDifference(direct, screen, 4), 0.05);
  }
}
