// Pictures of nodes and of the clip-art library come from files written elsewhere: PNG and SVG
// bytes must load, render and copy without harm whatever they hold.
#include "TCairoImage.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
  return 0;
}
