#pragma once

#include "TCairoCanvas.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

#include <functional>

namespace rendertest {

// Paints a scene through a TCairoCanvas onto a white target image and returns the target.
QImage PaintScene(bool useCairo, QSize size, const std::function<void(TCairoCanvas&)>& scene,
                  QImage* destBmp = nullptr);

// How dark a pixel is: 0 white, 1 black.
double Ink(QRgb pixel);
// Summed darkness of the pixels of rect (in pixels' worth of full ink).
double InkIn(const QImage& image, const QRect& rect);
double InkIn(const QImage& image);

// Largest difference, per channel in 0..1, between the mean colours of matching blocks of the
// two images: tolerant to anti-aliased edges and half-pixel offsets, not to missing shapes.
double BlockDifference(const QImage& a, const QImage& b, int block);

// A picture of width by height pixels, left half red, right half blue.
QImage RedBlueImage(int width, int height);

bool IsRed(QRgb pixel);
bool IsBlue(QRgb pixel);
bool IsWhite(QRgb pixel);

} // namespace rendertest
