// The cost of painting a large map: one full TMap::Paint of a 2,000-node, 2,000-relation map with
// titles into a 1920 x 1080 view, at zoom one and at the zoom that shows the whole map, a click
// of that view, and the picture export of the same map at scale 2 with its peak memory.
#include "BenchMap.h"
#include "MapPaint.h"
#include "TCanvas.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

namespace {

using benchmap::BigMap;
const QSize kView(1920, 1080);

long MaxRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_PaintView(benchmark::State& state) {
  TMap& map = BigMap();
  const bool best = state.range(0) != 0;
  TArea extent;
  map.GetMaxExtent(extent);
  map.SetZoomCenter((extent.x1 + extent.x2) / 2, (extent.y1 + extent.y2) / 2);
  if (best)
    map.SetBestZoom(QRect(QPoint(0, 0), kView), false);
  else
    map.SetZoomOne();
  QImage target(kView, QImage::Format_RGB32);
  for (auto _ : state) {
    TCanvas canvas(&target);
    map.Paint(&canvas, QRect(QPoint(0, 0), kView), true);
  }
  state.SetLabel(best ? "best zoom (whole map)" : "zoom one");
  state.counters["zoom"] = double(map.ZoomFactor);
  state.counters["nodes"] = double(map.Situation->Objects.size());
  state.counters["relations"] = double(map.Situation->Arrows.size());
}
BENCHMARK(BM_PaintView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A press and release on a node of the view at zoom one. The press brings every display box and
// relation end up to date before it looks at what it hit, so it costs more on a larger map.
void BM_Click(benchmark::State& state) {
  TMap& map = BigMap();
  map.SetZoomOne();
  map.SetZoomCenter(0, 0);
  map.UpdateOffset(QRect(QPoint(0, 0), kView));
  // The node at the map origin, at the view's centre.
  const int x = kView.width() / 2, y = kView.height() / 2;
  TMapEvent event = mevNoEvent;
  for (auto _ : state) {
    map.ScreenMouseDown(x, y, TMap::ssLeft, event);
    map.ScreenMouseUp(x, y, TMap::ssLeft);
  }
  if (event != mevNoEvent || !map.GetSelectedObject())
    state.SkipWithError("the click hit no node");
  map.ResetSelection();
  map.Pointing = false;
}
BENCHMARK(BM_Click)->Unit(benchmark::kMicrosecond);

void BM_ExportToBitmap(benchmark::State& state) {
  TMap& map = BigMap();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("map.bmp"));
  const long before = MaxRssKiB();
  for (auto _ : state) {
    if (!map.ExportToBitmap(file, 2, nullptr))
      state.SkipWithError("export failed");
  }
  const long after = MaxRssKiB();
  const QSize written = QImageReader(file).size();
  state.counters["width"] = written.width();
  state.counters["height"] = written.height();
  state.counters["file_MB"] = double(QFile(file).size()) / (1024 * 1024);
  state.counters["peak_rss_MB"] = double(after) / 1024;
  state.counters["peak_rise_MB"] = double(after - before) / 1024;
}
BENCHMARK(BM_ExportToBitmap)->Unit(benchmark::kMillisecond)->Iterations(2);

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
