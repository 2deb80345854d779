/*
 * Renders SVG data into BMP thumbnails with librsvg and cairo, and spreads a batch of renders over
 * several threads with an optional cache on disk. SvgSize finds a drawable size, from the
 * intrinsic pixel size or else the view box. SvgThumbnail draws into a white square eight times
 * the thumbnail side, inside the box FitInSquare gives, then reduces and encodes it.
 * MakeThumbnails hands out job indices through an atomic counter, so each job is done by one
 * thread. It looks up or stores each result under the SHA-1 of the SVG bytes, the side and
 * RendererVersion.
 */
#include "Thumbnails.h"

#include "format/ClipartThumbnail.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <atomic>
#include <thread>

#include <cairo.h>
#include <librsvg/rsvg.h>

namespace {

// Bump when the drawing changes, so that cached thumbnails are drawn again.
constexpr int RendererVersion = 1;

// Returns false when neither source gives a positive width and height; the caller then makes no
// thumbnail.
bool SvgSize(RsvgHandle* Handle, double& Width, double& Height) {
  if (rsvg_handle_get_intrinsic_size_in_pixels(Handle, &Width, &Height) && Width > 0 && Height > 0)
    return true;
  // Sizes in percent: fall back on the view box.
  gboolean hasW, hasH, hasViewBox;
  RsvgLength w, h;
  RsvgRectangle viewBox;
  rsvg_handle_get_intrinsic_dimensions(Handle, &hasW, &w, &hasH, &h, &hasViewBox, &viewBox);
  if (hasViewBox && viewBox.width > 0 && viewBox.height > 0) {
    Width = viewBox.width;
    Height = viewBox.height;
    return true;
  }
  return false;
}

} // namespace

QByteArray SvgThumbnail(const QByteArray& Svg, int ThumbRes) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(Svg.constData()),
                                                 gsize(Svg.size()), &error);
  if (!handle) {
    if (error)
      g_error_free(error);
    return {};
  }
  double width = 0, height = 0;
  QByteArray bmp;
  if (SvgSize(handle, width, height)) {
    // Draws at eight times the final side before ReduceThumbnailSquare brings it down, e.g. 384
    // pixels for a 48-pixel thumbnail.
    const int side = 8 * ThumbRes;
    QImage square(side, side, QImage::Format_RGB32);
    square.fill(Qt::white);
    // The size is multiplied by 1000 and rounded, so fractional sizes keep their aspect ratio as
    // integers, e.g. 12.5 × 10 becomes 12500 × 10000.
    const QRect target =
        FitInSquare(int(std::lround(width * 1000)), int(std::lround(height * 1000)), side);
    // cairo draws straight into the QImage's pixel buffer, using the image's own stride; both
    // formats take 32 bits per pixel.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        square.bits(), CAIRO_FORMAT_RGB24, side, side, int(square.bytesPerLine()));
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{double(target.x()), double(target.y()), double(target.width()),
                                 double(target.height())};
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (error)
      g_error_free(error);
    cairo_destroy(cr);
    // The flush comes before the surface is destroyed, so cairo's drawing has reached square's
    // bits before they are reduced.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    // A failed render leaves the result empty, as do an SVG that librsvg cannot read and an SVG
    // without a usable size.
    if (drawn)
      bmp = ThumbnailToBmp(ReduceThumbnailSquare(square, ThumbRes));
  }
  g_object_unref(handle);
  return bmp;
}

int MakeThumbnails(std::vector<TThumbJob>& Work, int ThumbRes, const QString& CacheDir, int Jobs) {
  if (!CacheDir.isEmpty())
    QDir().mkpath(CacheDir);
  std::atomic<std::size_t> next{0};
  std::atomic<int> drawn{0};
  auto worker = [&] {
    // Each thread takes the next free index from the shared counter until the indices pass the end
    // of Work.
    for (std::size_t i = next++; i < Work.size(); i = next++) {
      TThumbJob& job = Work[i];
      QString cached;
      if (!CacheDir.isEmpty()) {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(job.Svg);
        cached = QStringLiteral("%1/%2-%3-v%4.bmp")
                     .arg(CacheDir, QString::fromLatin1(hash.result().toHex()))
                     .arg(ThumbRes)
                     .arg(RendererVersion);
        QFile file(cached);
        // A cache hit is used as is and not counted in drawn. This includes an empty file left by
        // an earlier failed drawing.
        if (file.open(QIODevice::ReadOnly)) {
          job.Bmp = file.readAll();
          continue;
        }
      }
      job.Bmp = SvgThumbnail(job.Svg, ThumbRes);
      ++drawn;
      // A picture that does not draw is cached too (as an empty file), so it is not tried again.
      if (!cached.isEmpty()) {
        // QSaveFile writes to a temporary file and renames it on commit, so a reader never finds
        // half a file under the cache name.
        QSaveFile file(cached);
        if (file.open(QIODevice::WriteOnly)) {
          file.write(job.Bmp);
          file.commit();
        }
      }
    }
  };
  std::vector<std::thread> threads;
  // The calling thread is one of the workers, so Jobs 4 starts three more threads; a Jobs value of
  // zero or less still runs one.
  for (int t = 1; t < std::max(Jobs, 1); ++t)
    threads.emplace_back(worker);
  worker();
  for (auto& t : threads)
    t.join();
  return drawn;
}
