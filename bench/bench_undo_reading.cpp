// One undo snapshot of a large map, and building its reading order: 2,000 nodes with titles and
// deep texts, 200 of them with PNG pictures, and 2,000 relations. Prints milliseconds per
// operation and the heap bytes one snapshot adds.
#include "RichTextBridge.h"
#include "TCairoImage.h"
#include "TMap.h"
#include "TRichEdit.h"
#include "TSituation.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <malloc.h>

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
      image.setPixel(x, y, qRgb(int(rng.bounded(256)), (y * 2) & 0xFF, (x * 3) & 0xFF));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A map with a tree of relations: node i leads to node 2i + 1 and 2i + 2 where those exist, and
// the remaining relations join neighbours both ways, so that the reading order has branches,
// nodes reached twice and cycles.
struct TBigMap {
  TRichEdit Rich;
  TMap Map{true, &Rich};

  TBigMap() {
    TSituation& sit = *Map.Situation;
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
        obj->SetObjType(otImage);
        auto image = std::make_unique<TCairoImage>();
        image->LoadPNGFromBuffer(NoisePng(quint32(i)));
        obj->SetCairoImage(std::move(image));
      }
      sit.Objects.push_back(std::move(obj));
    }
    int added = 0;
    for (int i = 0; added < RelationCount && 2 * i + 1 < NodeCount; ++i)
      for (int child : {2 * i + 1, 2 * i + 2})
        if (child < NodeCount && added < RelationCount) {
          AddRelation(i, child, 1);
          ++added;
        }
    for (int i = 0; added < RelationCount; i += 2, ++added)
      AddRelation(i, i + 3, 3);
  }

  void AddRelation(int from, int to, int type) {
    TSituation& sit = *Map.Situation;
    auto arrow = std::make_unique<TArrow>(&Map, sit.Objects[std::size_t(from)].get(),
                                          sit.Objects[std::size_t(to)].get());
    arrow->Params.ArrowType = type;
    if (from % 2 == 0) {
      const QString title = QStringLiteral("leads to");
      arrow->SetText(title, MakeRichText(&Rich, title, arrow->TitleParams), true,
                     QStringLiteral("en-GB"));
    }
    sit.Arrows.push_back(std::move(arrow));
  }
};

TBigMap& BigMap() {
  static TBigMap map;
  return map;
}

// The history is kept full, so each snapshot also lets the oldest one go, as in long use.
void BM_SaveUndoSituation(benchmark::State& state) {
  TMap& map = BigMap().Map;
  for (int i = 0; i < 10; ++i)
    map.SaveUndoSituation();
  for (auto _ : state)
    map.SaveUndoSituation();

  // Heap bytes a snapshot holds: one more snapshot on a history that drops nothing.
  TUndoList history(&map);
  const std::size_t before = mallinfo2().uordblks;
  history.AddSituation(*map.Situation);
  const std::size_t after = mallinfo2().uordblks;
  state.counters["snapshot_MB"] = double(after - before) / 1e6;
  std::printf("SaveUndoSituation: heap held by one snapshot %.2f MB\n",
              double(after - before) / 1e6);
}
BENCHMARK(BM_SaveUndoSituation)->Unit(benchmark::kMillisecond);

// The copy alone: the snapshot that would be let go is freed outside the timing.
void BM_SnapshotCopyOnly(benchmark::State& state) {
  TMap& map = BigMap().Map;
  for (auto _ : state) {
    state.PauseTiming();
    auto history = std::make_unique<TUndoList>(&map);
    state.ResumeTiming();
    history->AddSituation(*map.Situation);
    state.PauseTiming();
    history.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SnapshotCopyOnly)->Unit(benchmark::kMillisecond);

void BM_UndoRedo(benchmark::State& state) {
  TMap& map = BigMap().Map;
  map.SaveUndoSituation();
  map.SaveUndoSituation();
  for (auto _ : state) {
    map.Undo();
    map.Redo();
  }
}
BENCHMARK(BM_UndoRedo)->Unit(benchmark::kMillisecond);

void BM_AutoCreateAndDefaultOrder(benchmark::State& state) {
  TMap& map = BigMap().Map;
  TStructure& structure = *map.Situation->Structure;
  for (auto _ : state) {
    structure.AutoCreate();
    structure.SetDefaultReadOrder();
  }
  state.counters["entries"] = structure.ReadOrder->Count();
}
BENCHMARK(BM_AutoCreateAndDefaultOrder)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  BigMap();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
