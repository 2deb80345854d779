// Load and save of a large map: 2,000 nodes with titles and deep texts, 200 of them with PNG
// pictures, and 2,000 relations. Prints milliseconds per operation and MB/s of map file.
#include "MapFile.h"
#include "RichTextBridge.h"
#include "TCairoImage.h"
#include "TMap.h"
#include "TRichEdit.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int NodeCount = 2000;
constexpr int PictureCount = 200;
constexpr int RelationCount = 2000;

QByteArray NoisePng(quint32 seed) {
  QImage image(96, 96, QImage::Format_RGB32);
  QRandomGenerator rng(seed);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(
          x, y, qRgb((x * 3 + int(rng.bounded(40))) & 0xFF, (y * 2) & 0xFF, int(rng.bounded(256))));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

struct TBigMap {
  TRichEdit Rich;
  TMap Map{false, &Rich};
  QByteArray File;

  TBigMap() {
    TSituation& sit = *Map.Situation;
    QList<QByteArray> pngs;
    for (int i = 0; i < 20; ++i)
      pngs.append(NoisePng(quint32(i)));
    for (int i = 0; i < NodeCount; ++i) {
      auto obj = std::make_unique<TMapObj>(&Map);
      const int x = (i % 50) * 20000, y = (i / 50) * 15000;
      obj->AreaInfo.Area = {x, y, x + 12000, y + 8000};
      obj->AreaInfo.ImageWidth = 12000;
      obj->AreaInfo.ImageHeight = 8000;
      const QString title = QStringLiteral("Node %1 of the benchmark map").arg(i);
      const QString deep = QStringLiteral("Deep text of node %1. ").arg(i).repeated(8);
      obj->SetText(title, MakeRichText(&Rich, title, obj->TitleParams), true,
                   Rich.MakeFromPlainText(deep, {}, raLeft), true, QStringLiteral("en-GB"));
      if (i % (NodeCount / PictureCount) == 0) {
        obj->Params.ObjType = otImage;
        obj->Params.TextLayout = tlBelow;
        obj->Params.ImageFile = QStringLiteral("picture%1.png").arg(i);
        auto image = std::make_unique<TCairoImage>();
        image->LoadPNGFromBuffer(pngs[(i / 10) % pngs.size()]);
        obj->SetCairoImage(std::move(image));
      }
      sit.Objects.push_back(std::move(obj));
    }
    for (int i = 0; i < RelationCount; ++i) {
      TMapObj* a = sit.Objects[std::size_t(i)].get();
      TMapObj* b = sit.Objects[std::size_t((i + 1) % NodeCount)].get();
      auto arrow = std::make_unique<TArrow>(&Map, a, b);
      if (i % 2 == 0) {
        const QString title = QStringLiteral("leads to");
        arrow->SetText(title, MakeRichText(&Rich, title, arrow->TitleParams), true,
                       QStringLiteral("en-GB"));
      }
      sit.Arrows.push_back(std::move(arrow));
    }
    sit.Structure->AutoCreate();
    sit.Structure->SetDefaultReadOrder();
    File = SaveSituationToBytes(sit, Map.MapProps);
  }
};

TBigMap& BigMap() {
  static TBigMap map;
  return map;
}

void SetFigures(benchmark::State& state, qint64 bytes) {
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["file_MB"] = double(bytes) / 1e6;
}

void BM_SaveToBytes(benchmark::State& state) {
  TBigMap& big = BigMap();
  for (auto _ : state)
    benchmark::DoNotOptimize(SaveSituationToBytes(*big.Map.Situation, big.Map.MapProps));
  SetFigures(state, big.File.size());
}

void BM_SaveToFile(benchmark::State& state) {
  TBigMap& big = BigMap();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.nw"));
  for (auto _ : state) {
    if (!SaveSituationToFile(path, *big.Map.Situation, big.Map.MapProps))
      state.SkipWithError("save failed");
  }
  SetFigures(state, big.File.size());
}

void BM_LoadFromBytes(benchmark::State& state) {
  TBigMap& big = BigMap();
  for (auto _ : state) {
    TMap map(false, &big.Rich);
    TMapProperties props;
    if (!LoadSituationFromBytes(big.File, *map.Situation, props).Ok())
      state.SkipWithError("load failed");
  }
  SetFigures(state, big.File.size());
}

void BM_LoadFromFile(benchmark::State& state) {
  TBigMap& big = BigMap();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.nw"));
  SaveSituationToFile(path, *big.Map.Situation, big.Map.MapProps);
  for (auto _ : state) {
    TMap map(false, &big.Rich);
    if (!map.LoadFromFile(path, false))
      state.SkipWithError("load failed");
  }
  SetFigures(state, big.File.size());
}

BENCHMARK(BM_SaveToBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadFromBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  std::printf("map: %d nodes (%d with PNG pictures), %d relations, %.2f MB file\n", NodeCount,
              PictureCount, RelationCount, double(BigMap().File.size()) / 1e6);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
