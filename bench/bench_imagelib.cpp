// The picture library as built from its sources (build/bin): loading the archive index and the
// keyword lists, the keyword search for node titles and typed words, and filling the strip with
// 100 thumbnails from the archive. Prints milliseconds per operation.
#include "ClipartSearch.h"
#include "TCategories.h"
#include "TClipart.h"

#include <QDir>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Resolves the bin folder that sits beside the executable's own folder, so the library is found
// from where the build put it, whatever the working directory.
QString LibraryDir() {
  return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath();
}

// Holds the archive index and both keyword lists, loaded once in the constructor, so the search
// and strip figures count no loading. The load results are not checked here; BM_LoadArchiveIndex
// is the one that reports a missing archive.
struct TLibrary {
  TClipart Clipart{QStringLiteral("Clipart"), LibraryDir()};
  TCategories Italian, English;
  TLibrary() {
    Clipart.Load(LibraryDir() + QStringLiteral("/CLIPART.BIN"));
    Italian.LoadKeyList(-1, LibraryDir() + QStringLiteral("/clipart.ini"));
    English.LoadKeyList(-1, LibraryDir() + QStringLiteral("/clipart-eng.ini"));
  }
};

// Built on the first call and kept until exit. main calls it before any benchmark runs, so no
// figure includes this first load.
TLibrary& Library() {
  static TLibrary library;
  return library;
}

void BM_LoadArchiveIndex(benchmark::State& state) {
  for (auto _ : state) {
    // A fresh object on each pass, so every iteration reads the whole index rather than reusing
    // one already filled.
    TClipart clipart;
    if (!clipart.Load(LibraryDir() + QStringLiteral("/CLIPART.BIN")))
      state.SkipWithError("no archive: build the clipart_data target");
  }
}

void BM_LoadKeywordList(benchmark::State& state) {
  // Range 0 selects the Italian list and range 1 the English one.
  const QString file = LibraryDir() + (state.range(0) ? QStringLiteral("/clipart-eng.ini")
                                                      : QStringLiteral("/clipart.ini"));
  for (auto _ : state)
    benchmark::DoNotOptimize(TKeyList::Load(file));
  state.SetLabel(state.range(0) ? "English" : "Italian");
}

// A three-word title (after the ignored articles), as the magic button searches it.
void BM_SearchTitle(benchmark::State& state) {
  TLibrary& l = Library();
  const bool english = state.range(0);
  const bool wide = state.range(1);
  const QStringList words = TitleSearchWords(english ? QStringLiteral("The cat eats the fish")
                                                     : QStringLiteral("Il gatto mangia il pesce"));
  // The articles go to SearchImages as ignored words, so "Il" and "The" add no results.
  const QStringList ignored{QStringLiteral("IL"), QStringLiteral("THE")};
  int found = 0;
  // Only the last pass's result count is kept, for the label.
  for (auto _ : state)
    found = int(SearchImages(english ? l.English : l.Italian, l.Clipart, words, ignored,
                             TSearchOptions{1, wide})
                    .size());
  state.SetLabel(QStringLiteral("%1, wide %2, %3 pictures")
                     .arg(english ? "English" : "Italian", wide ? "on" : "off")
                     .arg(found)
                     .toStdString());
}

// A typed word: exact, contained and, with wide search, prefixes.
void BM_SearchTyped(benchmark::State& state) {
  TLibrary& l = Library();
  int found = 0;
  for (auto _ : state)
    found = int(
        SearchImages(l.Italian, l.Clipart, {QStringLiteral("albero")}, {}, TSearchOptions{0, true})
            .size());
  state.SetLabel(QStringLiteral("\"albero\", wide on, %1 pictures").arg(found).toStdString());
}

// What the strip does after a search: 100 results, each thumbnail read from the archive.
void BM_FillStrip100(benchmark::State& state) {
  TLibrary& l = Library();
  const QStringList found =
      SearchImages(l.Italian, l.Clipart, {QStringLiteral("animale")}, {}, TSearchOptions{0, true});
  // Skips when there are fewer than 100 results, so every iteration reads exactly 100 thumbnails
  // and the figures stay comparable.
  if (found.size() < 100) {
    state.SkipWithError("fewer than 100 results");
    return;
  }
  for (auto _ : state) {
    for (const QString& image : found.mid(0, 100))
      benchmark::DoNotOptimize(l.Clipart.LoadThumbFile(image));
  }
}

BENCHMARK(BM_LoadArchiveIndex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadKeywordList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each pair is {language, wide}: the first value is 0 for Italian and 1 for English, the second
// turns wide search off or on.
BENCHMARK(BM_SearchTitle)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SearchTyped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillStrip100)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  // The offscreen platform is set only when none is given, so a platform chosen in the environment
  // is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  TLibrary& l = Library();
  int pictures = 0;
  // Counts pictures by looking up each category's list by its name and adding up the list sizes.
  for (int c = 0; c < l.Clipart.Count(); ++c)
    pictures += int(l.Clipart.GetCatList(l.Clipart.CategoryName(c))->size());
  // The keyword counts are the sizes of the first entry of each set's KeyLists.
  std::printf("library: %d pictures in %d categories, %zu Italian and %zu English keywords\n",
              pictures, l.Clipart.Count(), l.Italian.KeyLists[0]->Keys().size(),
              l.English.KeyLists[0]->Keys().size());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
