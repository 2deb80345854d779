// Pictures of nodes and of the clip-art library come from files written elsewhere: PNG and SVG
// bytes must load, render and copy without harm whatever they hold, and so must the bitmap, GIF
// and JPEG pictures that Qt's decoders read.
#include "TCairoImage.h"
#include "TPicture.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#include <cairo.h>

#include <cstddef>
#include <cstdint>

namespace {

void EnsureApplication() {
  // Qt's decoders include its SVG reader, which lays out text with fonts, and fonts want a GUI
  // application, as the program has; one for the whole run.
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Damaged pictures are expected here by the thousand; their warnings only slow the run.
    qputenv("QT_LOGGING_RULES", "qt.gui.imageio*=false;qt.svg*=false");
    static int argc = 1;
    static char name[] = "fuzz_picture_load";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

} // namespace

// Fontconfig's caches, filled when text is laid out, live until exit; they are no leak of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnsureApplication();
  const auto* bytes = reinterpret_cast<const char*>(data);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 32, 32);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, 32, 32);
  for (bool svg : {false, true}) {
    TCairoImage image;
    if (svg)
      image.LoadSVGFromBuffer(bytes, qsizetype(size));
    else
      image.LoadPNGFromBuffer(bytes, qsizetype(size));
    image.Render(cr, 32, nullptr, QRect(1, 2, 29, 27));
    TCairoImage copy;
    copy.Assign(image);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);

  // A picture saved under the wrong extension is tried with every decoder, so one extension
  // reaches them all; the transparent colour is cleared as when a node draws it.
  TPicture picture;
  picture.SetTransparent(size % 2 == 1);
  picture.LoadFromBuffer(QByteArray(bytes, qsizetype(size)), QStringLiteral(".BMP"));
  (void)picture.DrawableImage();
  return 0;
}
