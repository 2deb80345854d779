// Feeds arbitrary bytes to the rich-text stream reader. Whatever it accepts must save again, what
// it saves must load and save to the same bytes, and restyling must keep it loadable.
#include "TRichEdit.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

TRichEdit& Edit() {
  // QFont and QTextDocument want a GUI application; one for the whole run.
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_richtext_stream";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  static TRichEdit edit;
  return edit;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TRichEdit& edit = Edit();
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  if (!edit.LoadStream(input)) {
    if (!edit.Items().empty())
      std::abort(); // a refused stream leaves the component empty
    return 0;
  }
  (void)edit.Items();
  (void)edit.PlainText();
  const QByteArray saved = edit.SaveStream();
  if (!edit.LoadStream(saved))
    std::abort();
  if (edit.SaveStream() != saved)
    std::abort();
  // Restyling keeps the document a valid stream.
  edit.ToggleAllCaps();
  edit.SetAllFontSizes(int(size % 2000) - 500);
  if (!edit.LoadStream(edit.SaveStream()))
    std::abort();
  return 0;
}
