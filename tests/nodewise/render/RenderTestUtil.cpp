/*
 * Helpers for render tests: PaintScene runs a scene through a TCairoCanvas over a white RGB32
 * image, and the other functions measure the result. Ink turns a pixel into darkness from 0 to 1
 * and InkIn sums it over a rectangle. BlockDifference compares two images by their block colour
 * means. RedBlueImage gives a known picture, and the Is* predicates are loose colour tests.
 */
#include "RenderTestUtil.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace rendertest {

QImage PaintScene(bool useCairo, QSize size, const std::function<void(TCairoCanvas&)>& scene,
                  QImage* destBmp) {
  QImage target(size, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    TCanvas canvas(&target);
    TCairoCanvas surface(&canvas, useCairo, destBmp);
    scene(surface);
  }
  return target;
}

double Ink(QRgb pixel) {
  // White (qGray 255) gives 0, black gives 1, and grey 128 gives about 0.5.
  return 1.0 - qGray(pixel) / 255.0;
}

double InkIn(const QImage& image, const QRect& rect) {
  double sum = 0;
  // Clamped to the image, so pixels outside it are not counted and a rect wholly outside sums to
  // 0; bottom and right are inclusive.
  const QRect r = rect.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      sum += Ink(image.pixel(x, y));
  return sum;
}

double InkIn(const QImage& image) {
  return InkIn(image, image.rect());
}

// Each block of a is compared, with partial blocks at the right and bottom edges, using channel
// sums divided by 255 times that block's own pixel count; b must be at least as large as a. An
// all-white block against an all-black one gives 1.
double BlockDifference(const QImage& a, const QImage& b, int block) {
  double worst = 0;
  for (int by = 0; by < a.height(); by += block)
    for (int bx = 0; bx < a.width(); bx += block) {
      double sa[3] = {0, 0, 0}, sb[3] = {0, 0, 0};
      int n = 0;
      for (int y = by; y < std::min(by + block, a.height()); ++y)
        for (int x = bx; x < std::min(bx + block, a.width()); ++x) {
          const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
          sa[0] += qRed(pa), sa[1] += qGreen(pa), sa[2] += qBlue(pa);
          sb[0] += qRed(pb), sb[1] += qGreen(pb), sb[2] += qBlue(pb);
          ++n;
        }
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(sa[c] - sb[c]) / (255.0 * n));
    }
  return worst;
}

QImage RedBlueImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  return image;
}

// Loose thresholds, so blended edge pixels near the pure colour still pass.
bool IsRed(QRgb p) {
  return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}
bool IsBlue(QRgb p) {
  return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60;
}
bool IsWhite(QRgb p) {
  return qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245;
}

} // namespace rendertest
