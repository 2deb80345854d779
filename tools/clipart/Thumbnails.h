#pragma once

// Thumbnails of SVG pictures, drawn by librsvg straight into the square of the thumbnail rule and
// reduced as the program reduces its own. Rendering is the slow part of building the archive, so
// thumbnails are cached by the content of the picture and made on every core.

#include <QByteArray>
#include <QString>

#include <vector>

struct TThumbJob {
  QByteArray Svg; // in
  QByteArray Bmp; // out: empty when the picture does not draw
};

// Fills every job's Bmp, ThumbRes pixels square, using CacheDir (may be empty: no cache) and
// Jobs threads. Returns how many thumbnails were drawn (not taken from the cache).
int MakeThumbnails(std::vector<TThumbJob>& Work, int ThumbRes, const QString& CacheDir, int Jobs);

// One thumbnail, no cache.
QByteArray SvgThumbnail(const QByteArray& Svg, int ThumbRes);
