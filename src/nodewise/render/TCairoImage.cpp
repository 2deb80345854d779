#include "TCairoImage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>

namespace {

// Feeds the kept bytes to cairo's PNG decoder in order; asking for more than remains is a read
// error, which is how a truncated file ends up as an empty image.
struct TPNGReader {
  const unsigned char* Data;
  std::size_t Size;
  std::size_t Pos;
};

cairo_status_t ReadPNGChunk(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<TPNGReader*>(closure);
  if (length > reader->Size - reader->Pos)
    return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->Data + reader->Pos, length);
  reader->Pos += length;
  return CAIRO_STATUS_SUCCESS;
}

// Pixels of an SVG length at the screen's 96 dots per inch; 0 for lengths that depend on a
// surrounding box (percentages) or on a font.
double LengthInPixels(const RsvgLength& length) {
  switch (length.unit) {
  case RSVG_UNIT_PX:
    return length.length;
  case RSVG_UNIT_IN:
    return length.length * 96.0;
  case RSVG_UNIT_CM:
    return length.length * 96.0 / 2.54;
  case RSVG_UNIT_MM:
    return length.length * 96.0 / 25.4;
  case RSVG_UNIT_PT:
    return length.length * 96.0 / 72.0;
  case RSVG_UNIT_PC:
    return length.length * 96.0 / 6.0;
  default:
    return 0;
  }
}

int WholePixels(double v) {
  if (!(v > 0) || !std::isfinite(v))
    return 0;
  // A size computed as 31.9999999 is 32 pixels, not 33.
  return int(std::min(1e6, std::ceil(v - 1e-6)));
}

// Pictures come from map files and the clip-art archive. A few kilobytes of PNG can claim a
// picture of gigabytes; such a picture is refused before it is decoded.
constexpr quint64 kMaxPNGPixels = quint64(1) << 27; // 134 million pixels, 512 MB decoded

bool PNGSizeAcceptable(const QByteArray& bytes) {
  // The signature (8 bytes), then the header chunk: length, "IHDR", width, height (big-endian).
  if (bytes.size() < 24 || bytes.mid(12, 4) != "IHDR")
    return true; // not for us to judge: the decoder turns it down
  auto be32 = [&](int at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return quint64(p[0]) << 24 | quint64(p[1]) << 16 | quint64(p[2]) << 8 | quint64(p[3]);
  };
  return be32(16) * be32(20) <= kMaxPNGPixels;
}

} // namespace

TCairoImage::TCairoImage() = default;

TCairoImage::~TCairoImage() {
  FreeImage();
}

TCairoImage::TCairoImage(const TCairoImage& other) {
  Assign(other);
}

TCairoImage& TCairoImage::operator=(const TCairoImage& other) {
  if (this != &other)
    Assign(other);
  return *this;
}

void TCairoImage::Assign(const TCairoImage& other) {
  if (this == &other)
    return;
  // A decoded picture is never changed once made (every load replaces it), so a copy shares it
  // and the bytes instead of decoding them again: undo snapshots copy every picture of a map.
  cairo_surface_t* png = other.PNG ? cairo_surface_reference(other.PNG) : nullptr;
  RsvgHandle* svg = other.SVG ? static_cast<RsvgHandle*>(g_object_ref(other.SVG)) : nullptr;
  const QByteArray bytes = other.FBuffer;
  const int width = other.FWidth;
  const int height = other.FHeight;
  const bool svgSource = other.FSVGSource;
  FreeImage();
  PNG = png;
  SVG = svg;
  FBuffer = bytes;
  FWidth = width;
  FHeight = height;
  FSVGSource = svgSource;
}

bool TCairoImage::LoadFromFile(const QString& fileName) {
  FreeImage();
  const QString ext = QFileInfo(fileName).suffix().toLower();
  if (ext != QLatin1String("svg") && ext != QLatin1String("png"))
    return false;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  const QByteArray bytes = file.readAll();
  return ext == QLatin1String("svg") ? LoadSVGFromBuffer(bytes) : LoadPNGFromBuffer(bytes);
}

bool TCairoImage::LoadSVGFromBuffer(const char* buffer, qsizetype size) {
  FreeImage();
  if (buffer && size > 0)
    FBuffer = QByteArray(buffer, size);
  FSVGSource = true;
  return ParseSVG();
}

bool TCairoImage::LoadSVGFromBuffer(const QByteArray& buffer) {
  return LoadSVGFromBuffer(buffer.constData(), buffer.size());
}

bool TCairoImage::LoadPNGFromBuffer(const char* buffer, qsizetype size) {
  FreeImage();
  if (buffer && size > 0)
    FBuffer = QByteArray(buffer, size);
  return ParsePNG();
}

bool TCairoImage::LoadPNGFromBuffer(const QByteArray& buffer) {
  return LoadPNGFromBuffer(buffer.constData(), buffer.size());
}

bool TCairoImage::ParseSVG() {
  if (FBuffer.isEmpty())
    return false;
  GError* error = nullptr;
  SVG = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(FBuffer.constData()),
                                  gsize(FBuffer.size()), &error);
  if (error)
    g_error_free(error);
  if (!SVG)
    return false; // the bytes stay, so that the picture can still be saved as it came
  rsvg_handle_set_dpi(SVG, 96.0);

  double w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(SVG, &w, &h)) {
    // No absolute width and height: take them from what there is, the viewBox first.
    gboolean hasW = FALSE, hasH = FALSE, hasViewBox = FALSE;
    RsvgLength lw{}, lh{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(SVG, &hasW, &lw, &hasH, &lh, &hasViewBox, &viewBox);
    w = hasW ? LengthInPixels(lw) : 0;
    h = hasH ? LengthInPixels(lh) : 0;
    if (hasViewBox && viewBox.width > 0 && viewBox.height > 0) {
      if (w <= 0 && h <= 0) {
        w = viewBox.width;
        h = viewBox.height;
      } else if (w <= 0) {
        w = h * viewBox.width / viewBox.height;
      } else if (h <= 0) {
        h = w * viewBox.height / viewBox.width;
      }
    }
    if (w <= 0 || h <= 0) {
      // Neither: the extent of what the document draws.
      RsvgRectangle ink{}, logical{};
      GError* geometryError = nullptr;
      if (rsvg_handle_get_geometry_for_element(SVG, nullptr, &ink, &logical, &geometryError)) {
        if (w <= 0)
          w = logical.x + logical.width;
        if (h <= 0)
          h = logical.y + logical.height;
      }
      if (geometryError)
        g_error_free(geometryError);
    }
  }
  FWidth = WholePixels(w);
  FHeight = WholePixels(h);
  return true;
}

bool TCairoImage::ParsePNG() {
  if (!PNGSizeAcceptable(FBuffer)) {
    FreeImage();
    return false;
  }
  TPNGReader reader{reinterpret_cast<const unsigned char*>(FBuffer.constData()),
                    std::size_t(FBuffer.size()), 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPNGChunk, &reader);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    FreeImage();
    return false;
  }
  PNG = surface;
  FWidth = cairo_image_surface_get_width(surface);
  FHeight = cairo_image_surface_get_height(surface);
  return true;
}

bool TCairoImage::SaveToFile(const QString& fileName) const {
  if (FBuffer.isEmpty())
    return false;
  // Written aside and renamed, so that a failed save does not leave half a picture behind.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  if (file.write(FBuffer) != FBuffer.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

void TCairoImage::FreeImage() {
  FBuffer = QByteArray();
  FSVGSource = false;
  if (PNG) {
    cairo_surface_destroy(PNG);
    PNG = nullptr;
  }
  if (SVG) {
    g_object_unref(SVG);
    SVG = nullptr;
  }
  FWidth = 0;
  FHeight = 0;
}

void TCairoImage::Render(cairo_t* cr, int scale, TCanvas* /*canvas*/, const QRect& rect) const {
  // A zero scale would leave the context in a lasting error state and stop every later drawing
  // of the paint, so an image without a size or an empty rectangle draws nothing.
  if (!cr || !HasImage() || FWidth <= 0 || FHeight <= 0 || rect.width() <= 0 || rect.height() <= 0)
    return;
  const double S = scale > 0 ? scale : 1;
  cairo_save(cr);
  cairo_translate(cr, rect.left() / S, rect.top() / S);
  cairo_scale(cr, rect.width() / (S * FWidth), rect.height() / (S * FHeight));
  if (PNG) {
    // Padding the edges and filling just the picture's box keeps a stretched picture's border
    // pixels as solid as its middle.
    cairo_set_source_surface(cr, PNG, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, FWidth, FHeight);
    cairo_fill(cr);
  } else {
    const RsvgRectangle viewport{0, 0, double(FWidth), double(FHeight)};
    GError* error = nullptr;
    rsvg_handle_render_document(SVG, cr, &viewport, &error);
    if (error)
      g_error_free(error);
  }
  cairo_restore(cr);
}
