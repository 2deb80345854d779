/*
 * Makes square thumbnails. GetThumbnail paints a picture onto a white square eight times the
 * thumbnail side, keeping its aspect ratio and centring it with FitInSquare. ReduceThumbnailSquare
 * then averages each 8 x 8 block into one pixel, and ThumbnailToBmp encodes the result as BMP
 * bytes.
 */
#include "ClipartThumbnail.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>

QRect FitInSquare(int Width, int Height, int Side) {
  if (Width <= 0 || Height <= 0 || Side <= 0)
    return {};
  const double aspect = double(Width) / double(Height);
  int w = Side, h = Side;
  // Example: a 300 x 150 picture in a 64 square gives aspect 2, so w stays 64 and h = lround(64 /
  // 2) = 32, and the rect is (0, 16) with size 64 x 32.
  if (Width >= Height)
    h = int(std::lround(Side / aspect));
  else
    w = int(std::lround(Side * aspect));
  // A very thin picture could round to zero, which gives an invalid rect that GetThumbnail would
  // not draw; one pixel keeps it drawable.
  w = std::max(w, 1);
  h = std::max(h, 1);
  return QRect((Side - w) / 2, (Side - h) / 2, w, h);
}

QImage ReduceThumbnailSquare(const QImage& Square, int ThumbRes) {
  const int side = 8 * ThumbRes;
  if (ThumbRes <= 0 || Square.width() != side || Square.height() != side)
    return {};
  // In RGB32 each scan line is an array of QRgb, which the block loop below reads directly.
  const QImage src = Square.convertToFormat(QImage::Format_RGB32);
  QImage thumb(ThumbRes, ThumbRes, QImage::Format_RGB888);
  for (int ty = 0; ty < ThumbRes; ++ty) {
    uchar* out = thumb.scanLine(ty);
    for (int tx = 0; tx < ThumbRes; ++tx) {
      int r = 0, g = 0, b = 0;
      for (int y = 0; y < 8; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(ty * 8 + y)) + tx * 8;
        for (int x = 0; x < 8; ++x) {
          r += qRed(line[x]);
          g += qGreen(line[x]);
          b += qBlue(line[x]);
        }
      }
      out[tx * 3 + 0] = uchar(r / 64);
      out[tx * 3 + 1] = uchar(g / 64);
      out[tx * 3 + 2] = uchar(b / 64);
    }
  }
  return thumb;
}

QImage GetThumbnail(const QImage& Picture, int ThumbRes) {
  if (ThumbRes <= 0)
    return {};
  const int side = 8 * ThumbRes;
  QImage square(side, side, QImage::Format_RGB32);
  square.fill(Qt::white);
  const QRect target = FitInSquare(Picture.width(), Picture.height(), side);
  if (!Picture.isNull() && target.isValid()) {
    QPainter p(&square);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, Picture);
  }
  return ReduceThumbnailSquare(square, ThumbRes);
}

QByteArray ThumbnailToBmp(const QImage& Thumbnail) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Thumbnail.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
  return bytes;
}
