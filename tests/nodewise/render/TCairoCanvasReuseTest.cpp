// Surfaces one after another at one size reuse the off-screen bitmap: nothing drawn for one paint
// may show in the next, and what a caller kept of an earlier paint must not change.

#include "RenderTestUtil.h"

#include "TCairoCanvas.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

const QSize kSize(80, 60);

void BlackBlock(TCairoCanvas& c) {
  c.Pen().SetStyle(psSolid);
  c.Pen().SetColor(clBlack);
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(clBlack);
  c.Rectangle(0, 0, kSize.width(), kSize.height());
  c.TextOut(5, 5, QStringLiteral("ink"));
}

TEST(CairoCanvasReuse, NothingOfTheLastPaintShowsThroughTheNext) {
  const QImage first = PaintScene(true, kSize, BlackBlock);
  ASSERT_GT(InkIn(first), kSize.width() * kSize.height() * 0.9);

  // A target that is not white shows every pixel the surface copies onto it.
  QImage target(kSize, QImage::Format_RGB32);
  target.fill(Qt::red);
  {
    TCanvas canvas(&target);
    TCairoCanvas c(&canvas, true);
  }
  for (int y = 0; y < kSize.height(); ++y)
    for (int x = 0; x < kSize.width(); ++x)
      ASSERT_TRUE(IsWhite(target.pixel(x, y))) << x << "," << y;
}

TEST(CairoCanvasReuse, CopyOfAnEarlierBitmapKeepsItsPixels) {
  QImage target(kSize, QImage::Format_RGB32);
  target.fill(Qt::white);
  QImage kept;
  {
    TCanvas canvas(&target);
    TCairoCanvas c(&canvas, true);
    BlackBlock(c);
    c.Repaint();
    kept = *c.Bitmap();
  }
  const QImage before = kept.copy();
  // The next surface of the same size paints over the bitmap it is given.
  const QImage second = PaintScene(true, kSize, [](TCairoCanvas&) {});
  EXPECT_DOUBLE_EQ(InkIn(second), 0);
  EXPECT_EQ(kept, before);
}

TEST(CairoCanvasReuse, NestedSurfacesOfOneSizeDrawApart) {
  QImage outerTarget(kSize, QImage::Format_RGB32);
  outerTarget.fill(Qt::white);
  QImage innerTarget(kSize, QImage::Format_RGB32);
  innerTarget.fill(Qt::white);
  {
    TCanvas outerCanvas(&outerTarget);
    TCairoCanvas outer(&outerCanvas, true);
    BlackBlock(outer);
    {
      // A thumbnail painted while a view is being painted.
      TCanvas innerCanvas(&innerTarget);
      TCairoCanvas inner(&innerCanvas, true);
      ASSERT_NE(inner.Bitmap(), outer.Bitmap());
    }
  }
  EXPECT_DOUBLE_EQ(InkIn(innerTarget), 0);
  EXPECT_GT(InkIn(outerTarget), kSize.width() * kSize.height() * 0.9);
}

} // namespace
