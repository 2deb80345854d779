/*
 * Runs the karaoke controller without a window over a file. LoadText fills a TRichEdit and, for
 * plain text, a map from document positions back to the file's text positions. RunKaraoke connects
 * a TVoiceClient, picks the language, and wires a TTraceView into a TRichViewFrontEnd that
 * TSmartKaraoke drives. TTraceView takes the place of the window's view: it counts each sentence
 * and word highlight, optionally prints them, and times the silence between them. RunKaraoke then
 * pumps the Qt event loop until the controller is idle, breaking out on Ctrl+C, a lost server, a
 * minute with no highlight change, or a request error.
 */
#include "KaraokeCommand.h"

#include "MaxInstance.h"
#include "TRichEdit.h"
#include "mod_RichViewFrontEnd.h"
#include "mod_SmartKaraoke.h"
#include "mod_VoiceClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>
#include <QTextStream>

#include <atomic>
#include <csignal>

namespace nwtool {

namespace {

constexpr const char* KaraokeUsage = "usage: nodewise-tool karaoke FILE [--lang L] [--trace]\n";
// A speech that reports nothing for this long is taken for a server that stopped answering.
constexpr qint64 SilenceLimitMs = 60000;
// The controller's delay before reading starts; a script has no reason to wait for it.
constexpr unsigned StartDelayMs = 50;

// Set from the signal handler and polled by the loop in RunKaraoke; an atomic flag keeps that
// hand-off well defined.
std::atomic<bool> KaraokeInterrupted{false};

void OnKaraokeInterrupt(int) {
  KaraokeInterrupted = true;
}

// A file whose bytes begin with these eight bytes is loaded as the program's own rich-text stream.
const QByteArray StreamMagic("\x8E\x4E\x57\x52\x54\x0D\x0A\x1A", 8);

// HTML is recognised by an html or htm suffix in any case, or by the first 512 bytes, trimmed and
// lower-cased, starting with a doctype or an html tag.
bool LooksLikeHtml(const QString& FileName, const QByteArray& Bytes) {
  const QString suffix = QFileInfo(FileName).suffix().toLower();
  if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
    return true;
  const QByteArray head = Bytes.left(512).trimmed().toLower();
  return head.startsWith("<!doctype html") || head.startsWith("<html");
}

// The text as the program's rich-text component holds it; for a plain text the position of each
// document position in the file's own text (line ends CR LF are one document position).
bool LoadText(const QString& FileName, TRichEdit& Edit, std::vector<int>& DocToText,
              QString& Reason) {
  // Reason is set only on failure. The stream and HTML paths leave DocToText empty, which
  // TTraceView::Pos takes to mean positions pass through unchanged.
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly)) {
    Reason = QFileInfo::exists(FileName) ? QStringLiteral("cannot be read")
                                         : QStringLiteral("no such file");
    return false;
  }
  const QByteArray bytes = f.readAll();
  DocToText.clear();
  if (bytes.startsWith(StreamMagic)) {
    if (!Edit.LoadStream(bytes)) {
      Reason = QStringLiteral("a damaged rich text");
      return false;
    }
    return true;
  }
  const QString text = QString::fromUtf8(bytes);
  if (LooksLikeHtml(FileName, bytes)) {
    Edit.Clear();
    Edit.Document()->setHtml(text);
    return true;
  }
  // Example: the text "a\r\nb" gives DocToText 0, 1, 3, 4. Document position 2 ("b") maps to file
  // index 3, and the last entry is the text length.
  Edit.MakeFromPlainText(text, TRichTextStyle{}, raLeft);
  // MakeFromPlainText turns each line break into one paragraph end.
  for (qsizetype i = 0; i < text.size(); ++i) {
    DocToText.push_back(int(i));
    // A CR directly followed by LF is stepped over as one character, matching the single paragraph
    // end the document holds for it.
    if (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
      ++i;
  }
  // The extra last entry lets END, one past the last character, map to the text's length.
  DocToText.push_back(int(text.size()));
  return true;
}

// Prints the highlight as it changes.
class TTraceView : public TReadingView {
public:
  // Keeps references to the stream, the front-end and the map; RunKaraoke keeps all three alive
  // for the whole reading.
  TTraceView(QTextStream& Out, const TRichViewFrontEnd& FrontEnd, const std::vector<int>& DocToText,
             bool Trace)
      : FOut(Out), FFrontEnd(FrontEnd), FDocToText(DocToText), FTrace(Trace) {}

  int Sentences = 0;
  int Words = 0;
  QElapsedTimer SinceTalk;   // since the speech of the sentence began
  QElapsedTimer SinceChange; // since anything was heard of the reading

  void GetSelection(int& Anchor, int& Caret) const override {
    Anchor = FAnchor;
    Caret = FCaret;
  }
  void SetSelection(int Anchor, int Caret) override {
    FAnchor = Anchor;
    FCaret = Caret;
  }
  bool ReadOnly() const override { return FReadOnly; }
  void SetReadOnly(bool Value) override { FReadOnly = Value; }
  // Empty ranges clear the highlight. They are not counted, not printed, and do not reset the
  // silence timer.
  void ShowSentence(int Start, int End, TColor, TColor) override {
    if (Start == End)
      return;
    ++Sentences;
    SinceChange.restart();
    if (FTrace) {
      FOut << "sentence " << Pos(Start) << ' ' << Pos(End) << '\n';
      FOut.flush();
    }
  }
  void ShowWord(int Start, int End, TColor, TColor) override {
    if (Start == End)
      return;
    ++Words;
    SinceChange.restart();
    if (FTrace) {
      // MS stays 0 until OnBeforeTalk has first started SinceTalk.
      const qint64 ms = SinceTalk.isValid() ? SinceTalk.elapsed() : 0;
      FOut << "word " << Pos(Start) << ' ' << Pos(End) << ' '
           << FFrontEnd.BuildSpokenText(Start, End).simplified() << ' ' << ms << '\n';
      FOut.flush();
    }
  }

private:
  // Maps a document position to a file position. The position is clamped to the map's range, so
  // anything past the end gives the text length and anything below 0 gives the first entry.
  int Pos(int DocPos) const {
    if (FDocToText.empty())
      return DocPos;
    return FDocToText[size_t(std::clamp<int>(DocPos, 0, int(FDocToText.size()) - 1))];
  }

  QTextStream& FOut;
  const TRichViewFrontEnd& FFrontEnd;
  const std::vector<int>& FDocToText;
  bool FTrace;
  int FAnchor = 0;
  int FCaret = 0;
  bool FReadOnly = false;
};

} // namespace

// Arguments are parsed by hand. --lang takes the next argument, and a second positional argument
// or any other word starting with "--" is a usage error with status 2.
int RunKaraoke(const QStringList& args, QTextStream& out, QTextStream& err) {
  QString lang, fileName;
  bool trace = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (a == QLatin1String("--lang")) {
      if (i + 1 >= args.size()) {
        err << "nodewise-tool: --lang needs a value\n" << KaraokeUsage;
        return 2;
      }
      lang = args.at(++i);
    } else if (a == QLatin1String("--trace")) {
      trace = true;
    } else if (a.startsWith(QLatin1String("--")) || !fileName.isEmpty()) {
      err << "nodewise-tool: unexpected argument '" << a << "'\n" << KaraokeUsage;
      return 2;
    } else {
      fileName = a;
    }
  }
  if (fileName.isEmpty()) {
    err << KaraokeUsage;
    return 2;
  }

  TRichEdit edit;
  std::vector<int> docToText;
  QString reason;
  if (!LoadText(fileName, edit, docToText, reason)) {
    err << "nodewise-tool: " << fileName << ": " << reason << '\n';
    return 1;
  }

  TVoiceClient client;
  client.ClientName = QStringLiteral("nodewise-tool");
  if (!client.ConnectAndWaitForCatalogue()) {
    err << "nodewise-tool: " << client.LastProblemText() << '\n';
    return 1;
  }
  // Without --lang the client's default language is used. A language with no voice fails before
  // any reading starts.
  if (lang.isEmpty())
    lang = client.DefaultLang;
  if (!client.HasVoiceFor(lang)) {
    err << "nodewise-tool: there is no voice for " << lang << '\n';
    return 1;
  }
  client.SelectLanguageByCode(lang);

  TRichViewFrontEnd frontEnd;
  // The view is registered with the front-end before the edit component, the same order the
  // window's view uses.
  TTraceView view(out, frontEnd, docToText, trace);
  frontEnd.SetView(&view);
  frontEnd.SetRichViewEdit(&edit);
  TSmartKaraoke karaoke;
  karaoke.SetDelayPlay(StartDelayMs);
  karaoke.SetVoiceClient(&client);
  karaoke.SetFrontEnd(&frontEnd);
  // Each sentence's speech request restarts both timers, so MS counts from the request and the
  // silence limit counts from the last sign of progress.
  karaoke.OnBeforeTalk = [&view](const QString&) {
    view.SinceTalk.restart();
    view.SinceChange.restart();
  };

  // The flag is cleared before the handler is installed, so an interrupt from an earlier run
  // cannot stop this one.
  KaraokeInterrupted = false;
  auto* previous = std::signal(SIGINT, OnKaraokeInterrupt);
  view.SinceChange.start();
  karaoke.ActionPlay();
  QString failure;
  QElapsedTimer sinceCheck;
  sinceCheck.start();
  while (karaoke.State() != TSmartKaraoke::ksIdle) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (KaraokeInterrupted) {
      failure = QStringLiteral("stopped");
      break;
    }
    // The server and silence checks are limited to once every 500 ms; the request-error check runs
    // on every pass of the loop.
    if (sinceCheck.elapsed() >= 500) {
      sinceCheck.restart();
      if (!IsInstanceRunning(client.ServerGUID)) {
        failure = client.ProblemText(TVoiceProblem::vpServerLost, QString());
        break;
      }
      if (view.SinceChange.elapsed() > SilenceLimitMs) {
        failure = QStringLiteral("the voice server stopped answering");
        break;
      }
    }
    if (!client.LastRequestError().isEmpty()) {
      failure = client.LastProblemText();
      break;
    }
  }
  // Stopping the controller and restoring the SIGINT handler happen on every way out of the loop.
  // With --trace the summary line is printed even after a failure.
  karaoke.ActionStop();
  std::signal(SIGINT, previous);
  if (trace) {
    out << "read " << view.Sentences << " sentences, " << view.Words << " words\n";
    out.flush();
  }
  if (!failure.isEmpty()) {
    err << "nodewise-tool: " << failure << '\n';
    return 1;
  }
  return 0;
}

} // namespace nwtool
