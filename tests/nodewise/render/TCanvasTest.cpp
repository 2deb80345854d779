#include "RenderTestUtil.h"

#include "TCanvas.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

QImage WhiteImage(int w = 16, int h = 16) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// The pixels of the image that are not white, as a bounding rectangle.
QRect InkBounds(const QImage& image) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!IsWhite(image.pixel(x, y)))
        bounds |= QRect(x, y, 1, 1);
  return bounds;
}

} // namespace

// Corners (X1, Y1), (X2, Y2) cover X1..X2-1 and Y1..Y2-1, whatever is drawn of the shape.
TEST(TCanvas, ShapesCoverTheirBoxWithoutTheFarEdges) {
  struct TRow {
    const char* Name;
    int PenStyle;
    int BrushStyle;
    void (*Draw)(TCanvas&);
  };
  const TRow rows[] = {
      {"framed rectangle", psSolid, bsSolid, [](TCanvas& c) { c.Rectangle(2, 3, 10, 12); }},
      {"frame only", psSolid, bsClear, [](TCanvas& c) { c.Rectangle(2, 3, 10, 12); }},
      {"fill only", psClear, bsSolid, [](TCanvas& c) { c.Rectangle(2, 3, 10, 12); }},
      {"ellipse", psSolid, bsSolid, [](TCanvas& c) { c.Ellipse(2, 3, 10, 12); }},
      {"round rect", psSolid, bsSolid, [](TCanvas& c) { c.RoundRect(2, 3, 10, 12, 4, 4); }},
      {"corners given backwards", psSolid, bsSolid, [](TCanvas& c) { c.Rectangle(10, 12, 2, 3); }},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    QImage image = WhiteImage();
    {
      TCanvas canvas(&image);
      canvas.Pen().Style = row.PenStyle;
      canvas.Brush().Style = row.BrushStyle;
      canvas.Brush().Color = RGBColor(255, 0, 0);
      row.Draw(canvas);
    }
    EXPECT_EQ(InkBounds(image), QRect(QPoint(2, 3), QPoint(9, 11)));
  }
}

TEST(TCanvas, RectangleFramesWithThePenAndFillsWithTheBrush) {
  QImage image = WhiteImage();
  {
    TCanvas canvas(&image);
    canvas.Pen().Color = RGBColor(0, 0, 255);
    canvas.Brush().Color = RGBColor(255, 0, 0);
    canvas.Rectangle(2, 2, 10, 10);
  }
  EXPECT_TRUE(IsBlue(image.pixel(2, 2)));
  EXPECT_TRUE(IsBlue(image.pixel(9, 5)));
  EXPECT_TRUE(IsRed(image.pixel(3, 3)));
  EXPECT_TRUE(IsRed(image.pixel(8, 8)));
}

TEST(TCanvas, FillRectUsesTheBrushOnly) {
  QImage image = WhiteImage();
  {
    TCanvas canvas(&image);
    canvas.Pen().Color = RGBColor(0, 0, 255);
    canvas.Brush().Color = RGBColor(255, 0, 0);
    canvas.FillRect(QRect(4, 4, 3, 2));
    canvas.Brush().Style = bsClear;
    canvas.FillRect(QRect(10, 10, 3, 3));
  }
  EXPECT_EQ(InkBounds(image), QRect(4, 4, 3, 2));
  EXPECT_TRUE(IsRed(image.pixel(4, 4)));
}

TEST(TCanvas, LinesContinueFromThePenPosition) {
  QImage image = WhiteImage();
  TCanvas canvas(&image);
  canvas.MoveTo(1, 1);
  canvas.LineTo(10, 1);
  EXPECT_EQ(canvas.PenPos(), QPoint(10, 1));
  canvas.LineTo(10, 10);
  EXPECT_FALSE(IsWhite(image.pixel(5, 1)));
  EXPECT_FALSE(IsWhite(image.pixel(10, 5)));
  canvas.Pen().Style = psClear;
  canvas.LineTo(1, 10);
  EXPECT_EQ(canvas.PenPos(), QPoint(1, 10)); // a clear pen still moves
  EXPECT_TRUE(IsWhite(image.pixel(5, 10)));
}

TEST(TCanvas, XorPenModeUndoesItself) {
  QImage image = WhiteImage();
  TCanvas canvas(&image);
  canvas.Pen().Mode = pmXor;
  canvas.Pen().Color = clWhite;
  canvas.MoveTo(0, 4);
  canvas.LineTo(15, 4);
  EXPECT_EQ(image.pixel(7, 4), qRgb(0, 0, 0));
  canvas.MoveTo(0, 4);
  canvas.LineTo(15, 4);
  EXPECT_EQ(image.pixel(7, 4), qRgb(255, 255, 255));
}

TEST(TCanvas, TextGoesBelowAndRightOfItsPoint) {
  QImage image = WhiteImage(120, 40);
  int w = 0, h = 0;
  {
    TCanvas canvas(&image);
    QFont font = canvas.Font();
    font.setPixelSize(16);
    canvas.SetFont(font);
    canvas.Brush().Style = bsClear;
    canvas.TextOut(20, 10, QStringLiteral("Hxg"));
    w = canvas.TextWidth(QStringLiteral("Hxg"));
    h = canvas.TextHeight(QStringLiteral("Hxg"));
  }
  ASSERT_GT(w, 10);
  EXPECT_GE(h, 16);
  const QRect bounds = InkBounds(image);
  ASSERT_FALSE(bounds.isNull());
  EXPECT_TRUE(QRect(20, 10, w + 1, h).contains(bounds)) << bounds.x() << "," << bounds.y();
}

TEST(TCanvas, StretchedPicturesAreScaledSmoothly) {
  // A two-pixel picture, black and white, drawn 40 pixels wide: smooth scaling passes through
  // greys where picked pixels would jump from black to white.
  QImage picture(2, 1, QImage::Format_RGB32);
  picture.setPixel(0, 0, qRgb(0, 0, 0));
  picture.setPixel(1, 0, qRgb(255, 255, 255));
  QImage target(40, 4, QImage::Format_RGB32);
  target.fill(Qt::red);
  {
    TCanvas canvas(&target);
    canvas.StretchDraw(QRect(0, 0, 40, 4), picture);
  }
  int greys = 0;
  for (int x = 0; x < 40; ++x) {
    const int v = qRed(target.pixel(x, 2));
    EXPECT_EQ(v, qGreen(target.pixel(x, 2))) << x;
    greys += v > 20 && v < 235;
  }
  EXPECT_GT(greys, 5);
}

TEST(TCanvas, ClipRectIsTheDeviceOrThePaintersClip) {
  QImage image = WhiteImage(30, 20);
  QPainter painter(&image);
  TCanvas canvas(&painter);
  EXPECT_EQ(canvas.ClipRect(), QRect(0, 0, 30, 20));
  painter.setClipRect(QRect(5, 5, 10, 10));
  EXPECT_EQ(canvas.ClipRect(), QRect(5, 5, 10, 10));
  painter.setClipping(false);
  painter.scale(2, 2);
  EXPECT_EQ(canvas.ClipRect(), QRect(0, 0, 15, 10)); // in the painter's own units
}

TEST(TCanvas, PicturesShrunkFarAreAveragedNotPicked) {
  // Stripes two pixels wide, black and white, drawn at a tenth of their size: every drawn pixel
  // covers ten stripes and must come out grey, as cairo shrinks PNG pictures; a picture whose
  // pixels are picked (or blended only with their neighbours) shows black and white bands.
  QImage picture(200, 60, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, (x / 2) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  QImage target(20, 6, QImage::Format_RGB32);
  target.fill(Qt::red);
  {
    TCanvas canvas(&target);
    canvas.StretchDraw(QRect(0, 0, 20, 6), picture);
  }
  for (int x = 1; x < 19; ++x) {
    const int v = qGreen(target.pixel(x, 3));
    EXPECT_GT(v, 80) << x;
    EXPECT_LT(v, 175) << x;
  }
}
