#pragma once

// The bytes of small picture files for tests, as a file of that format holds them: written by
// Qt's image writers, or by hand for GIF, which Qt reads but does not write.

#include <QByteArray>
#include <QColor>
#include <QImage>

namespace nwtest {

// Image as a file of Format, a format Qt writes ("PNG", "BMP", "JPEG" or "JPG").
QByteArray PictureBytes(const QImage& Image, const char* Format);
// A picture of Width x Height pixels of one colour, as a file of Format.
QByteArray PictureBytes(int Width, int Height, QColor Colour, const char* Format);

inline QByteArray PngBytes(const QImage& Image) {
  return PictureBytes(Image, "PNG");
}
inline QByteArray PngBytes(int Width, int Height, QColor Colour) {
  return PictureBytes(Width, Height, Colour, "PNG");
}

// A GIF file of one pixel, transparent.
QByteArray GifBytes();

} // namespace nwtest
