// The word highlight against the audio: the karaoke controller and the rich text front-end read an
// Italian text through the real talkhub program (private GUID, silent output that plays in real
// time). The server logs each position report as it sends it, which is when the word's first
// sample has reached the output; the figure is the time from that line to the highlight of the
// word in the component (the view's ShowWord), on the same clock.
//
// The server runs from a copy of its folder with a Talkhub.ini that turns on its feedback log,
// so the program folder of the build is left as it is. Options: --quick reads less.

#include "TRichEdit.h"
#include "mod_RichViewFrontEnd.h"
#include "mod_SmartKaraoke.h"
#include "mod_VoiceClient.h"

#include <MaxInstance.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QThread>
#include <QTime>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const QString Page = QStringLiteral(
    "L'acqua del mare evapora con il calore del sole e sale nel cielo, dove forma le nuvole. "
    "Quando le nuvole diventano pesanti, l'acqua cade come pioggia o come neve sulle montagne. "
    "I fiumi raccolgono l'acqua e la riportano al mare, e il ciclo ricomincia.\n");

double Percentile(std::vector<double> V, double P) {
  if (V.empty())
    return NAN;
  std::sort(V.begin(), V.end());
  return V[std::min(V.size() - 1, static_cast<size_t>(P / 100.0 * double(V.size())))];
}

bool CopyFolder(const QString& From, const QString& To) {
  QDirIterator it(From, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = To + file.mid(From.size());
    QDir().mkpath(QFileInfo(target).path());
    if (!QFile::copy(file, target))
      return false;
    QFile::setPermissions(target, QFile(file).permissions());
  }
  return true;
}

// Milliseconds since midnight of the feedback lines "Feedback DEAC04 P to ..." in order.
std::vector<int> PositionReports(const QString& Log) {
  QFile f(Log);
  std::vector<int> times;
  if (!f.open(QIODevice::ReadOnly))
    return times;
  static const QRegularExpression line(
      QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d),(\\d\\d\\d).*Feedback DEAC04 "));
  while (!f.atEnd()) {
    const QString text = QString::fromUtf8(f.readLine());
    const QRegularExpressionMatch m = line.match(text);
    if (m.hasMatch())
      times.push_back(
          ((m.captured(1).toInt() * 60 + m.captured(2).toInt()) * 60 + m.captured(3).toInt()) *
              1000 +
          m.captured(4).toInt());
  }
  return times;
}

class TTimingView : public TReadingView {
public:
  bool Lit = false;
  void GetSelection(int& A, int& C) const override { A = C = 0; }
  void SetSelection(int, int) override {}
  bool ReadOnly() const override { return false; }
  void SetReadOnly(bool) override {}
  void ShowSentence(int, int, TColor, TColor) override {}
  void ShowWord(int S, int E, TColor, TColor) override { Lit = Lit || S != E; }
};

} // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const bool quick = app.arguments().contains(QStringLiteral("--quick"));
  QTemporaryDir dir;
  const QString bin = dir.filePath(QStringLiteral("bin"));
  if (!CopyFolder(QStringLiteral(NW_BIN_DIR), bin)) {
    std::fprintf(stderr, "bench_karaoke: cannot copy the server's folder\n");
    return 1;
  }
  const QString log = dir.filePath(QStringLiteral("Talkhub.log"));
  {
    QFile ini(bin + QStringLiteral("/Talkhub.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[Talkhub]\nLogLevel=4\nLogFile=" + log.toUtf8() + "\n");
  }
  const QString guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
  qputenv("NW_TALKHUB_GUID", guid.toUtf8());
  qputenv("NW_SPEECH_OUTPUT", "silent");

  int status = 0;
  {
    TVoiceClient client;
    client.ServerFullPath = bin + QStringLiteral("/talkhub");
    if (!client.ConnectAndWaitForCatalogue(60000)) {
      std::fprintf(stderr, "bench_karaoke: %s\n", qPrintable(client.LastProblemText()));
      return 1;
    }
    client.SelectLanguageByCode(QStringLiteral("it-IT"));

    TRichEdit edit;
    QTextCursor c(edit.Document());
    const int pages = quick ? 1 : 4;
    for (int i = 0; i < pages; ++i)
      edit.InsertText(c, Page, 0);
    TTimingView view;
    TRichViewFrontEnd frontEnd;
    frontEnd.SetView(&view);
    frontEnd.SetRichViewEdit(&edit);
    TSmartKaraoke karaoke;
    karaoke.SetDelayPlay(10);
    karaoke.SetVoiceClient(&client);
    karaoke.SetFrontEnd(&frontEnd);
    // Every position the client hands on, with the time of the highlight it made (or none).
    struct TReport {
      bool Lit = false;
      int LitMs = 0;
    };
    std::vector<TReport> reports;
    const auto handler = client.OnPositionChange;
    client.OnPositionChange = [&](uint32_t P) {
      view.Lit = false;
      handler(P);
      reports.push_back({view.Lit, QTime::currentTime().msecsSinceStartOfDay()});
    };
    karaoke.ActionPlay();
    QDeadlineTimer deadline(600000);
    while (karaoke.State() != TSmartKaraoke::ksIdle && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    client.Disconnect();
    // The server ends shortly after its last client; its log is complete then.
    QDeadlineTimer gone(15000);
    while (IsInstanceRunning(guid) && !gone.hasExpired())
      QThread::msleep(50);

    const std::vector<int> sent = PositionReports(log);
    std::vector<double> latency;
    if (sent.size() != reports.size()) {
      std::fprintf(stderr, "bench_karaoke: %zu positions logged, %zu received\n", sent.size(),
                   reports.size());
      status = 1;
    } else {
      for (size_t i = 0; i < sent.size(); ++i)
        if (reports[i].Lit)
          latency.push_back(double(reports[i].LitMs - sent[i]));
    }
    std::printf("%-58s median %6.1f ms   p99 %6.1f ms   max %6.1f ms   (n=%zu)\n",
                "word reported at the output to word lit in the text", Percentile(latency, 50),
                Percentile(latency, 99),
                latency.empty() ? NAN : *std::max_element(latency.begin(), latency.end()),
                latency.size());
    std::printf("  (the server's log clock has millisecond steps; goal: median <= 10 ms, "
                "p99 <= 30 ms)\n");
  }
  return status;
}
