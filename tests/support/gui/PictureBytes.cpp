#include "PictureBytes.h"

#include <QBuffer>
#include <QImageWriter>

namespace nwtest {

QByteArray PictureBytes(const QImage& Image, const char* Format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, Format).write(Image);
  return bytes;
}

QByteArray PictureBytes(int Width, int Height, QColor Colour, const char* Format) {
  QImage image(Width, Height, QImage::Format_RGB32);
  image.fill(Colour);
  return PictureBytes(image, Format);
}

QByteArray GifBytes() {
  // Header, a 1 x 1 screen with a two-colour table (black, white), a graphic control block that
  // makes colour 0 transparent, and one image of colour 0.
  static const unsigned char gif[] = {
      0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
      0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
}

} // namespace nwtest
