// The repaint of the editor window's canvas: the map canvas widget, shown on the offscreen
// platform, repaints the 2,000-node benchmark map (BenchMap.h) through its own paint event, as
// the window does after every change, scroll and zoom. One figure per zoom: zoom one, steps
// between, and the best zoom, which shows the whole map.
//
// With NW_CANVAS_SHOTS set to a folder, the canvas of each zoom is also saved there as a PNG.
#include "BenchMap.h"
#include "MapCanvas.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QResizeEvent>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

namespace {

using benchmap::BigMap;
const QSize kCanvas(1920, 1080);

// The canvas alone, without the window around it: only its paint event is measured; its input
// goes nowhere.
class TNoInput : public TCanvasInput {
public:
  void CanvasMouseDown(Qt::MouseButton, std::uint32_t, int, int) override {}
  void CanvasMouseMove(std::uint32_t, int, int) override {}
  void CanvasMouseUp(Qt::MouseButton, std::uint32_t, int, int) override {}
  void CanvasDoubleClick(int, int) override {}
  void CanvasWheel(int) override {}
  bool CanvasKeyDown(int, Qt::KeyboardModifiers, const QString&) override { return false; }
  void CanvasResized() override {}
};

class TBenchCanvas : public TMapCanvas {
public:
  TBenchCanvas() : TMapCanvas(FNoInput) {}

private:
  static inline TNoInput FNoInput;
};

TBenchCanvas& Canvas() {
  static TBenchCanvas* canvas = [] {
    auto* c = new TBenchCanvas;
    c->resize(kCanvas);
    c->SetMap(&BigMap());
    c->show();
    QElapsedTimer t;
    t.start();
    while ((!c->windowHandle() || !c->windowHandle()->isExposed()) && t.elapsed() < 10000)
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    return c;
  }();
  return *canvas;
}

// Zoom steps out from zoom one (0 is zoom one); -1 is the best zoom.
void SetZoom(TMap& map, int steps) {
  TArea extent;
  map.GetMaxExtent(extent);
  map.SetZoomOne();
  if (steps < 0)
    map.SetBestZoom(QRect(QPoint(0, 0), kCanvas), false);
  for (int i = 0; i < steps; ++i)
    map.ZoomOut();
  map.SetZoomCenter((extent.x1 + extent.x2) / 2, (extent.y1 + extent.y2) / 2);
}

void BM_CanvasRepaint(benchmark::State& state) {
  TBenchCanvas& canvas = Canvas();
  TMap& map = *canvas.Map();
  const int steps = int(state.range(0));
  SetZoom(map, steps);
  // The first paint at a zoom measures the words and makes the pictures of its shapes and
  // words; it is what each step of a zoom costs. The benchmark runs more than once per zoom, so
  // the first run's figure is kept.
  static std::map<int, double> firstMs;
  if (!firstMs.count(steps)) {
    QElapsedTimer first;
    first.start();
    canvas.repaint();
    firstMs[steps] = first.nsecsElapsed() / 1e6;
  }
  for (auto _ : state)
    canvas.repaint();
  if (const QString dir = qEnvironmentVariable("NW_CANVAS_SHOTS"); !dir.isEmpty()) {
    const QString name = steps < 0 ? QStringLiteral("best") : QStringLiteral("out%1").arg(steps);
    canvas.grab().save(QDir(dir).filePath(QStringLiteral("canvas-%1.png").arg(name)));
  }
  state.SetLabel(steps < 0
                     ? "best zoom (whole map)"
                     : (steps == 0 ? "zoom one" : "zoom steps out: " + std::to_string(steps)));
  state.counters["zoom"] = double(map.ZoomFactor);
  state.counters["first_paint_ms"] = firstMs[steps];
  // The height of a line of the nodes' 12-point titles, in pixels.
  state.counters["title_px"] = double(std::lround(12 * map.ZoomFactor * 100) * 3 / 2);
}
BENCHMARK(BM_CanvasRepaint)
    ->Arg(0)
    ->Arg(2)
    ->Arg(4)
    ->Arg(6)
    ->Arg(-1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
