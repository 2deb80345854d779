// Feeds arbitrary bytes to the map file reader. A refused file must leave no content; an accepted
// one must save, and what was saved must load again to the same content.
#include "MapFile.h"
#include "TMap.h"
#include "TRichEdit.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

TRichEdit& Edit() {
  // Titles are measured with fonts, which want a GUI application; one for the whole run.
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Damaged pictures are expected here by the thousand; their warnings only slow the run.
    qputenv("QT_LOGGING_RULES", "qt.gui.imageio*=false");
    static int argc = 1;
    static char name[] = "fuzz_map_file";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  static TRichEdit edit;
  return edit;
}

} // namespace

// Fontconfig's caches, filled when titles are measured, live until exit; they are no leak of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TRichEdit& edit = Edit();
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  TMap map(false, &edit);
  TMapProperties props;
  const TMapFileStatus status = LoadSituationFromBytes(input, *map.Situation, props);
  if (!status.Ok()) {
    if (!map.Situation->IsEmpty() || !map.Situation->Tables.empty() || status.Reason.isEmpty())
      std::abort();
    return 0;
  }
  const QByteArray saved = SaveSituationToBytes(*map.Situation, props);
  TMap again(false, &edit);
  TMapProperties againProps;
  if (!LoadSituationFromBytes(saved, *again.Situation, againProps).Ok())
    std::abort(); // what this program writes it must read
  // Loading lays the titles out again, and a box that its title outgrows keeps growing from one
  // load to the next, so only what the file says is compared, not the geometry.
  const TSituation& a = *map.Situation;
  const TSituation& b = *again.Situation;
  if (a.Objects.size() != b.Objects.size() || a.Arrows.size() != b.Arrows.size() ||
      a.Tables.size() != b.Tables.size() || !(props == againProps))
    std::abort();
  for (std::size_t i = 0; i < a.Objects.size(); ++i) {
    const TMapObj& x = *a.Objects[i];
    const TMapObj& y = *b.Objects[i];
    if (!(x.Params == y.Params) || x.Title != y.Title || !(x.TitleParams == y.TitleParams) ||
        x.TitleText != y.TitleText || x.DeepText != y.DeepText || x.LangCode() != y.LangCode() ||
        x.Links.size() != y.Links.size() || x.TableID != y.TableID)
      std::abort();
  }
  for (std::size_t i = 0; i < a.Arrows.size(); ++i) {
    if (!(a.Arrows[i]->Params == b.Arrows[i]->Params) || a.Arrows[i]->Title != b.Arrows[i]->Title)
      std::abort();
  }
  // Whatever a file's tables hold, arranging them must be safe.
  again.ArrangeAllTables();
  return 0;
}
