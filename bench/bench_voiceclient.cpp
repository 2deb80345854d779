// Figures of the map editor's voice client, against the real talkhub program on a private GUID
// (speech to the silent stand-in of the sound device, which plays in real time):
//   - speak call to first audio: TVoiceClient::Say of a short node title until the client has the
//     position of its first word, which the server reports once the word's first sample has been
//     handed to the output;
//   - MP3 file of about one minute of speech: the server writing the WAV, LAME encoding it, and
//     the whole CreateMP3, each as a multiple of real time (audio seconds per second of work).
// Options: --quick shortens every run.

#include "Mp3Encoder.h"
#include "WaveFile.h"
#include "mod_VoiceClient.h"

#include <MaxInstance.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const QStringList Titles = {QStringLiteral("Il ciclo dell'acqua"), QStringLiteral("La pioggia"),
                            QStringLiteral("Fiumi e laghi"), QStringLiteral("Il mare")};

// About one minute of Italian speech at the default speed.
QString MinuteOfText() {
  const QString s = QStringLiteral(
      "L'acqua del mare evapora con il calore del sole e sale nel cielo, dove forma le nuvole. "
      "Quando le nuvole diventano pesanti, l'acqua cade come pioggia o come neve sulle montagne. "
      "I fiumi raccolgono l'acqua e la riportano al mare, e il ciclo ricomincia. ");
  return s + s + s + s;
}

template <typename F> bool SpinUntil(F Done, int TimeoutMs) {
  QDeadlineTimer deadline(TimeoutMs);
  while (!Done()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return true;
}

double Percentile(std::vector<double> V, double P) {
  if (V.empty())
    return NAN;
  std::sort(V.begin(), V.end());
  const size_t i = std::min(V.size() - 1, static_cast<size_t>(P / 100.0 * double(V.size())));
  return V[i];
}

double WaveSeconds(const QString& File) {
  QFile f(File);
  TWaveInfo info;
  if (!f.open(QIODevice::ReadOnly) || !ReadWaveHeader(f, info) || info.SampleRate == 0)
    return NAN;
  return double(info.DataSize) / (2.0 * info.Channels * info.SampleRate);
}

} // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const bool quick = app.arguments().contains(QStringLiteral("--quick"));
  const QString guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
  qputenv("NW_TALKHUB_GUID", guid.toUtf8());
  qputenv("NW_SPEECH_OUTPUT", "silent");
  QTemporaryDir dir;

  int status = 0;
  {
    TVoiceClient client;
    client.ServerFullPath = QStringLiteral(NW_TALKHUB);
    if (!client.ConnectAndWaitForCatalogue(60000)) {
      std::fprintf(stderr, "bench_voiceclient: %s\n", qPrintable(client.LastProblemText()));
      return 1;
    }
    client.SelectLanguageByCode(QStringLiteral("it-IT"));

    // Speak call to first audio.
    std::vector<double> firstAudio;
    bool gotPosition = false;
    client.OnPositionChange = [&](uint32_t) { gotPosition = true; };
    const int runs = quick ? 20 : 200;
    QElapsedTimer clock;
    for (int i = 0; i < runs + 5; ++i) {
      gotPosition = false;
      clock.start();
      client.Say(Titles.at(i % Titles.size()));
      if (!SpinUntil([&] { return gotPosition; }, 10000)) {
        std::fprintf(stderr, "bench_voiceclient: no position for a title\n");
        status = 1;
        break;
      }
      const double ms = double(clock.nsecsElapsed()) / 1e6;
      if (i >= 5) // the first few warm the server up
        firstAudio.push_back(ms);
      client.Stop();
      SpinUntil([] { return false; }, 30);
    }
    std::printf("%-58s median %8.2f ms   p99 %8.2f ms   (n=%zu)\n",
                "speak call to first audio of a short title", Percentile(firstAudio, 50),
                Percentile(firstAudio, 99), firstAudio.size());
    std::fflush(stdout);

    // One minute of text into files.
    const QString text = MinuteOfText();
    const int fileRuns = quick ? 1 : 3;
    std::vector<double> waveX, encodeX, mp3X;
    double seconds = NAN;
    for (int i = 0; i < fileRuns && status == 0; ++i) {
      const QString wav = dir.filePath(QStringLiteral("minute.wav"));
      const QString mp3 = dir.filePath(QStringLiteral("minute.mp3"));
      clock.start();
      if (!client.CreateWave(wav, text)) {
        std::fprintf(stderr, "bench_voiceclient: %s\n", qPrintable(client.AudioFileError()));
        status = 1;
        break;
      }
      const double waveS = double(clock.nsecsElapsed()) / 1e9;
      seconds = WaveSeconds(wav);
      clock.start();
      const TMp3EncodeResult encoded = EncodeWavToMP3(wav, mp3, 64, {});
      const double encodeS = double(clock.nsecsElapsed()) / 1e9;
      if (!encoded.Ok) {
        std::fprintf(stderr, "bench_voiceclient: %s\n", qPrintable(encoded.Error));
        status = 1;
        break;
      }
      clock.start();
      if (!client.CreateMP3(mp3, text)) {
        std::fprintf(stderr, "bench_voiceclient: %s\n", qPrintable(client.AudioFileError()));
        status = 1;
        break;
      }
      const double mp3S = double(clock.nsecsElapsed()) / 1e9;
      waveX.push_back(seconds / waveS);
      encodeX.push_back(seconds / encodeS);
      mp3X.push_back(seconds / mp3S);
    }
    if (status == 0) {
      std::printf("one minute of text: %.1f s of speech\n", seconds);
      std::printf("%-58s median %8.1f x real time\n", "  server writes the WAV",
                  Percentile(waveX, 50));
      std::printf("%-58s median %8.1f x real time\n", "  LAME encodes it (64 kbit/s, 16 kHz mono)",
                  Percentile(encodeX, 50));
      std::printf("%-58s median %8.1f x real time\n", "  CreateMP3 as a whole",
                  Percentile(mp3X, 50));
    }
    client.Disconnect();
  }
  // The server ends shortly after its last client.
  QDeadlineTimer deadline(10000);
  while (IsInstanceRunning(guid) && !deadline.hasExpired())
    QThread::msleep(20);
  return status;
}
