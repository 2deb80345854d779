// The cost of one paint of a screen-sized map view through the drawing surface, in cairo mode
// (anti-aliased, through the off-screen bitmap) and in plain mode (straight onto the target),
// and of rendering node pictures.
#include "TCairoCanvas.h"
#include "TCairoImage.h"

#include <QBuffer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

const QSize kView(1280, 800);

// Roughly what a map of a few dozen nodes asks of the surface.
void PaintMap(TCairoCanvas& c, const TCairoImage* picture) {
  QFont font = c.Font();
  font.setPixelSize(14);
  c.SetFont(font);
  for (int i = 0; i < 40; ++i) {
    const int x = 20 + (i % 8) * 155, y = 20 + (i / 8) * 155;
    c.Pen().SetStyle(i % 3 == 0 ? psDash : psSolid);
    c.Pen().SetWidth(2);
    c.Pen().SetColor(RGBColor(40, 40, 40));
    c.MoveTo(x + 60, y + 60);
    c.LineTo(x + 215, y + 60);
    c.Pen().SetStyle(psSolid);
    c.Brush().SetColor(RGBColor(255, 240, 200));
    if (i % 2)
      c.RoundRect(x, y, x + 120, y + 90, 20, 20);
    else
      c.Ellipse(x, y, x + 120, y + 90);
    c.Polygon({QPoint(x + 200, y + 55), QPoint(x + 215, y + 60), QPoint(x + 200, y + 65)});
    if (picture)
      c.StretchDrawImage(QRect(x + 30, y + 10, 60, 45), picture);
    c.Brush().SetStyle(bsClear);
    c.TextOut(x + 10, y + 60, QStringLiteral("Node %1").arg(i));
    c.Brush().SetStyle(bsSolid);
  }
}

void BM_PaintView(benchmark::State& state) {
  const bool useCairo = state.range(0) != 0;
  const bool withPictures = state.range(1) != 0;
  QImage source(64, 48, QImage::Format_RGB32);
  source.fill(Qt::darkCyan);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  source.save(&buffer, "PNG");
  TCairoImage picture;
  picture.LoadPNGFromBuffer(png);
  QImage target(kView, QImage::Format_RGB32);
  for (auto _ : state) {
    TCanvas canvas(&target);
    TCairoCanvas c(&canvas, useCairo);
    PaintMap(c, withPictures ? &picture : nullptr);
  }
  state.SetLabel(std::string(useCairo ? "cairo" : "plain") + (withPictures ? ", pictures" : ""));
}
BENCHMARK(BM_PaintView)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

void BM_LoadSVG(benchmark::State& state) {
  QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"150\">";
  for (int i = 0; i < 50; ++i)
    svg += QByteArray("<circle cx=\"") + QByteArray::number(i * 4) + "\" cy=\"75\" r=\"" +
           QByteArray::number(10 + i) + "\" fill=\"none\" stroke=\"#336699\"/>";
  svg += "</svg>";
  for (auto _ : state) {
    TCairoImage image;
    benchmark::DoNotOptimize(image.LoadSVGFromBuffer(svg));
  }
}
BENCHMARK(BM_LoadSVG)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
