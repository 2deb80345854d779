// Publishing and printing the 2,000-node, 2,000-relation map: the document in reading order as
// RTF and as PDF (goal 2 s each), the print dialog's preview drawn again after a control changed
// (goal 30 ms), and a one-sheet print into a PDF file at 300 dots per inch.
#include "BenchMap.h"
#include "PdfPrint.h"
#include "PrintSetup.h"
#include "PublishFiles.h"
#include "TSituation.h"
#include "TStructure.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using benchmap::BigMap;

TMap& MapWithOrder() {
  TMap& map = BigMap();
  TStructure& s = *map.Situation->Structure;
  if (!s.HasStructure) {
    s.AutoCreate();
    s.SetDefaultReadOrder();
  }
  if (map.name.isEmpty())
    map.name = QStringLiteral("Benchmark map");
  return map;
}

void BM_PublishRtf(benchmark::State& state) {
  TMap& map = MapWithOrder();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("map.rtf"));
  const TPublishOptions options;
  for (auto _ : state) {
    QString error;
    if (!PublishRtf(map, file, options, error))
      state.SkipWithError("publishing failed");
  }
  state.counters["file_MB"] = double(QFile(file).size()) / (1024 * 1024);
  state.counters["entries"] = map.Situation->Structure->ReadOrder->Count();
}
BENCHMARK(BM_PublishRtf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PublishPdf(benchmark::State& state) {
  TMap& map = MapWithOrder();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("map.pdf"));
  const TPublishOptions options;
  for (auto _ : state) {
    QString error;
    if (!PublishPdf(map, file, options, error))
      state.SkipWithError("publishing failed");
  }
  state.counters["file_MB"] = double(QFile(file).size()) / (1024 * 1024);
}
BENCHMARK(BM_PublishPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// The dialog's preview picture (about 480 x 360 pixels), one sheet or a 3 x 2 poster.
void BM_PrintPreview(benchmark::State& state) {
  TMap& map = BigMap();
  QImage preview(480, 360, QImage::Format_RGB32);
  TPrintJob job;
  job.Poster = state.range(0) != 0;
  job.SheetsX = job.Poster ? 3 : 1;
  job.SheetsY = job.Poster ? 2 : 1;
  job.MrgLeft = job.MrgRight = job.Poster ? 0 : 0.05;
  for (auto _ : state) {
    DrawPrintPreview(map, preview, 2480, 3508, job);
    benchmark::DoNotOptimize(preview.constBits());
  }
}
BENCHMARK(BM_PrintPreview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PrintOneSheetPdf(benchmark::State& state) {
  TMap& map = BigMap();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("map.pdf"));
  for (auto _ : state) {
    QString error;
    if (!PrintMapToPdf(map, file, TPrintJob(), TPdfPrintOptions(), error))
      state.SkipWithError("printing failed");
  }
  state.counters["file_MB"] = double(QFile(file).size()) / (1024 * 1024);
}
BENCHMARK(BM_PrintOneSheetPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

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
