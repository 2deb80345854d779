// Speak mode of the map editor, measured in the real main window with the real talkhub program
// on a private GUID (speech to the silent stand-in of the sound device, which plays in real
// time): from the mouse press on a node in speak mode until the window's speech receives the
// position of the title's first word, which the server reports once that word's first sample
// has been handed to the output.
// The press is a real mouse event on the canvas; each round speaks one of a few titles.
// Options: --quick shortens the run.

#include "AppSpeech.h"
#include "FormMaps.h"
#include "MapCanvas.h"
#include "RichTextBridge.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TProgramContext.h"
#include "TRichEdit.h"
#include "mod_VoiceClient.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

double Percentile(std::vector<double> V, double P) {
  std::sort(V.begin(), V.end());
  const size_t i = std::min(V.size() - 1, size_t(P / 100.0 * double(V.size() - 1) + 0.5));
  return V[i];
}

void Print(const char* What, const std::vector<double>& V) {
  if (V.empty()) {
    std::printf("%-52s no samples\n", What);
    return;
  }
  std::printf("%-52s median %8.2f ms   p90 %8.2f ms   min %8.2f ms   (n=%zu)\n", What,
              Percentile(V, 50), Percentile(V, 90), *std::min_element(V.begin(), V.end()),
              V.size());
}

bool WaitFor(const std::function<bool()>& Done, int TimeoutMs) {
  QDeadlineTimer deadline(TimeoutMs);
  while (!Done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  return Done();
}

} // namespace

int main(int argc, char* argv[]) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  QTemporaryDir home;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
  qputenv("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toUtf8());
  qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("run")).toUtf8());
  QDir().mkpath(home.filePath(QStringLiteral("run")));
  QFile::setPermissions(home.filePath(QStringLiteral("run")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("NW_TALKHUB_GUID", QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toUtf8());
  qputenv("NW_TALKHUB_PROGRAM", NW_TALKHUB);
  qputenv("NW_SPEECH_OUTPUT", "silent");
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);
  TProgramContext context(QStringLiteral(NW_LOCALE_DB));
  context.User.DocumentsDir = home.filePath(QStringLiteral("Documents"));
  context.LogIn(QStringLiteral("Bench"));

  TFormMaps window(context, {});
  window.show();
  TAppSpeech& speech = window.Speech();
  if (!WaitFor([&] { return speech.Available(); }, 60000)) {
    std::fprintf(stderr, "bench_speakmode: the voice server did not answer\n");
    return 1;
  }
  TMap& map = *window.GetCurrentMap();
  const char* titles[] = {"Sole", "Pioggia", "Neve", "Vento", "Nuvola"};
  std::vector<TMapObj*> nodes;
  for (int i = 0; i < 5; ++i) {
    map.SetPointer(i * 20000, 0);
    TMapObj* obj = map.AddNewObject();
    const QString title = QString::fromLatin1(titles[i]);
    TRichEdit re;
    obj->SetText(title, MakeRichText(&re, title, obj->TitleParams), true, QByteArray(), false,
                 QStringLiteral("it-IT"));
    nodes.push_back(obj);
  }
  map.ResetSelection();
  map.SetZoomOne();
  map.SetZoomCenter(40000, 0);
  window.Canvas()->repaint();
  window.SetSpeakMode(true);

  bool gotPosition = false;
  speech.OnPosition = [&](std::uint32_t) { gotPosition = true; };
  std::vector<double> toFirstSample;
  const int rounds = quick ? 10 : 40;
  for (int r = 0; r < rounds + 2; ++r) {
    TMapObj* obj = nodes[size_t(r % 5)];
    const QPoint c = obj->GetCenter();
    const QPoint p(map.GetScreenX(c.x()), map.GetScreenY(c.y()));
    gotPosition = false;
    QElapsedTimer clock;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p),
                      window.Canvas()->mapToGlobal(QPointF(p)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p),
                        window.Canvas()->mapToGlobal(QPointF(p)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    clock.start();
    QApplication::sendEvent(window.Canvas(), &press);
    QApplication::sendEvent(window.Canvas(), &release);
    const bool ok = WaitFor([&] { return gotPosition; }, 10000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (!ok) {
      std::fprintf(stderr, "bench_speakmode: no position for round %d\n", r);
      continue;
    }
    if (r >= 2) // the first rounds warm the engine and the caches
      toFirstSample.push_back(ms);
    // Let the title end before the next press (a press on the spoken node would stop it).
    WaitFor([&] { return !speech.IsSpeaking(); }, 10000);
    QThread::msleep(50);
  }
  Print("speak-mode press to first audio sample of the title", toFirstSample);
  window.CloseWithoutAsking();
  return toFirstSample.empty() ? 1 : 0;
}
