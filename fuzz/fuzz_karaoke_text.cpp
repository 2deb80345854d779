// Feeds arbitrary bytes to what reading a text aloud reads from outside: a pronunciation lexicon
// file (then rewrites a text with it and maps every position back), and a text file as
// nodewise-tool karaoke takes it (a rich text stream or HTML), whose every sentence and word the
// rich text front-end then finds and builds the spoken text of.
#include "TRichEdit.h"
#include "mod_LexiconManager.h"
#include "mod_RichViewFrontEnd.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>

namespace {

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void Lexicon(const QByteArray& Bytes) {
  static QTemporaryDir dir;
  const QString base = dir.filePath(QStringLiteral("fuzz"));
  QFile f(base + QStringLiteral(".ldm"));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return;
  f.write(Bytes);
  f.close();
  TLexiconManager m;
  m.LoadLexiconFromFile(base);
  m.SetOrder({QStringLiteral("fuzz=1")});
  const QString text = QString::fromUtf8(Bytes.left(512));
  const QString out = m.Transform(QStringLiteral("it-IT"), text);
  for (int p = 0; p <= out.size() + 1; ++p) {
    const int back = m.GetOriginalPos(p);
    if (p >= 1 && p <= out.size() && (back < 1 || back > text.size() + 1))
      __builtin_trap(); // a position of the spoken text maps into the written one
  }
}

void Text(const QByteArray& Bytes) {
  TRichEdit edit;
  if (!edit.LoadStream(Bytes)) {
    edit.Clear();
    edit.Document()->setHtml(QString::fromUtf8(Bytes));
  }
  TRichViewFrontEnd frontEnd;
  frontEnd.SetRichViewEdit(&edit);
  frontEnd.SetPlayMode(true);
  if (!frontEnd.PlayMode())
    return;
  int last = -1;
  bool found = frontEnd.SelectCurrSentence(false);
  for (int guard = 0; found && guard < 10000; ++guard) {
    if (frontEnd.SentStart() <= last || frontEnd.SentEnd() <= frontEnd.SentStart())
      __builtin_trap(); // sentences come in order, each one not empty
    last = frontEnd.SentStart();
    const QString spoken = frontEnd.Sentence();
    for (int p = 0; p <= spoken.size() + 1; ++p)
      frontEnd.SetCursor(p + frontEnd.Cursor());
    found = frontEnd.SelectNextSentence(false);
  }
  frontEnd.SetPlayMode(false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  qInstallMessageHandler(Quiet);
  static int argc = 1;
  static char name[] = "fuzz_karaoke_text";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  Q_UNUSED(app);
  if (Size == 0)
    return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(Data) + 1, int(Size - 1));
  if (Data[0] & 1)
    Lexicon(bytes);
  else
    Text(bytes);
  return 0;
}
