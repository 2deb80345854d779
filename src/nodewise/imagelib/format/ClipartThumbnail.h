#pragma once

// Thumbnails of library pictures: the picture is drawn, keeping its aspect ratio, centred in a
// white square eight times the thumbnail's side, and the square is reduced by averaging each
// 8 x 8 block channel by channel. The build tool draws SVG pictures straight into the square
// (sharper than drawing a bitmap), the program draws personal bitmaps; both reduce the same way.

#include <QByteArray>
#include <QImage>
#include <QRect>

// Where a Width x Height picture lies inside a Side x Side square: the longer side fills the
// square, the other is scaled and rounded, and the picture is centred.
QRect FitInSquare(int Width, int Height, int Side);

// Averages each 8 x 8 block of a square of side 8 x ThumbRes into one pixel of a 24-bit
// ThumbRes x ThumbRes image (integer division by 64). A null image for a square of another size.
QImage ReduceThumbnailSquare(const QImage& Square, int ThumbRes);

// Draws Picture into the white square and reduces it. A null picture gives a white thumbnail.
QImage GetThumbnail(const QImage& Picture, int ThumbRes);

// The thumbnail as the bytes of a 24-bit BMP file.
QByteArray ThumbnailToBmp(const QImage& Thumbnail);
