// Finding the next sentence to read in a long rich text: 100,000 words in paragraphs of five
// sentences, a 3 x 3 table of short sentences after every twentieth paragraph. Each iteration
// puts the caret at a new place and asks the front-end for the next sentence, as the karaoke does
// after each sentence spoken. Prints the time per search.
#include "TRichEdit.h"
#include "mod_RichViewFrontEnd.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int WordCount = 100000;

const QStringList Words = {
    QStringLiteral("il"),       QStringLiteral("gatto"),   QStringLiteral("dorme"),
    QStringLiteral("sul"),      QStringLiteral("divano"),  QStringLiteral("mentre"),
    QStringLiteral("la"),       QStringLiteral("pioggia"), QStringLiteral("cade"),
    QStringLiteral("l'acqua"),  QStringLiteral("3.5"),     QStringLiteral("Sig."),
    QStringLiteral("Rossi"),    QStringLiteral("e"),       QStringLiteral("poi"),
    QStringLiteral("montagne"), QStringLiteral("fiumi,"),  QStringLiteral("nuvole")};

int BuildText(TRichEdit& Edit) {
  Edit.Clear();
  QTextCursor c(Edit.Document());
  QRandomGenerator rng(7);
  int words = 0, paragraph = 0;
  while (words < WordCount) {
    QString text;
    for (int s = 0; s < 5; ++s) {
      const int n = 6 + int(rng.bounded(12));
      for (int w = 0; w < n; ++w)
        text += (w ? QStringLiteral(" ") : QString()) + Words.at(int(rng.bounded(Words.size())));
      text += QStringLiteral(". ");
      words += n;
    }
    Edit.InsertText(c, text, 0);
    c.insertBlock();
    if (++paragraph % 20 == 0) {
      QTextTable* t = c.insertTable(3, 3);
      for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) {
          QTextCursor cell = t->cellAt(r, col).firstCursorPosition();
          Edit.InsertText(cell, QStringLiteral("Cella con tre parole."), 0);
          words += 4;
        }
      c = t->lastCursorPosition();
      c.movePosition(QTextCursor::NextBlock);
    }
  }
  return words;
}

TRichEdit* Edit = nullptr;

void NextSentence(benchmark::State& state) {
  TRichViewFrontEnd frontEnd;
  frontEnd.SetRichViewEdit(Edit);
  const int count = Edit->Document()->characterCount();
  QRandomGenerator rng(11);
  for (auto _ : state) {
    state.PauseTiming();
    frontEnd.SetCurrentPosition(int(rng.bounded(count - 1)));
    state.ResumeTiming();
    benchmark::DoNotOptimize(frontEnd.SelectNextSentence(false));
  }
  state.counters["us_per_search"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(NextSentence)->Unit(benchmark::kMicrosecond);

// Reading on: the next sentence from the start of the current one, sentence after sentence.
void ReadOn(benchmark::State& state) {
  TRichViewFrontEnd frontEnd;
  frontEnd.SetRichViewEdit(Edit);
  frontEnd.SetCurrentPosition(0);
  for (auto _ : state) {
    if (!frontEnd.SelectNextSentence(false))
      frontEnd.SetCurrentPosition(0);
  }
}
BENCHMARK(ReadOn)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  TRichEdit edit;
  Edit = &edit;
  const int words = BuildText(edit);
  std::printf("text: %d words, %d positions\n", words, edit.Document()->characterCount());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
