// The picture strip of the main window over the library as built from its sources (build/bin):
// a search typed into the strip and the strip filled with its results, 100 thumbnails read from
// the archive, scaled and painted. Prints milliseconds per operation.
#include "ImageStrip.h"
#include "TCategories.h"
#include "TClipart.h"
#include "TProgramContext.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QString LibraryDir() {
  return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath();
}

// The program context of the strip: until the program ends.
TProgramContext& Context() {
  static TProgramContext context;
  return context;
}

TImageStrip& Strip() {
  static TImageStrip* strip = [] {
    TProgramContext& context = Context();
    context.Images.SetFolder(LibraryDir());
    context.Images.Prepare(context.LocaleLang, context.User.UserSettingsDir);
    auto* s = new TImageStrip(context.Loc, context.Images.Clipart(), context.Images.Categories(),
                              context.User.PersonalImagesDir);
    s->WideSearch = [] { return Context().Options.SpellCheck.WideSearch; };
    s->resize(200, 800);
    s->FillCategories();
    s->show();
    return s;
  }();
  return *strip;
}

// A typed word: the search, the strip rebuilt, every thumbnail read and the strip painted.
void BM_StripFill100(benchmark::State& state) {
  TImageStrip& s = Strip();
  s.SearchField()->setText(QStringLiteral("animale"));
  for (auto _ : state) {
    s.SearchTyped();
    s.LoadAllThumbnails();
    benchmark::DoNotOptimize(s.ImagesWidget()->grab());
  }
  state.SetLabel(
      QStringLiteral("\"animale\", %1 pictures").arg(s.ImagesNames().size()).toStdString());
}

// The title search of the magic button alone, as the strip runs it.
void BM_StripSearchTitle(benchmark::State& state) {
  TImageStrip& s = Strip();
  s.SelectedKeywords = [] {
    return std::optional<QStringList>(
        {QStringLiteral("GATTO"), QStringLiteral("MANGIA"), QStringLiteral("PESCE")});
  };
  for (auto _ : state)
    s.SearchSelection();
  state.SetLabel(QStringLiteral("\"gatto mangia pesce\", %1 pictures")
                     .arg(s.ImagesNames().size())
                     .toStdString());
}

BENCHMARK(BM_StripFill100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StripSearchTitle)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Strip();
  std::printf("library: %d categories, strip %d pixels wide\n", Context().Images.Clipart().Count(),
              TImageStrip::StripWidth);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
