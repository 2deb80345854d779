// WAV and MP3 files: through the real voice server, with LAME loaded at run time or missing, and
// aborted mid-way.

#include "SpeechTestUtil.h"

#include <Mp3Encoder.h>
#include <WaveFile.h>
#include <mod_VoiceClient.h>

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>

using namespace sptest;

namespace {

// Spoken text long enough to give more than two seconds of audio.
const QString Sentence =
    QStringLiteral("Buongiorno a tutti, questo file viene scritto dal server.");

// Makes LAME "absent" for one test by naming a library that is not there.
class TNoLame {
public:
  TNoLame() { qputenv("NW_LAME_LIBRARY", "/nonexistent/libmp3lame.so.0"); }
  // Unsetting on destruction keeps the missing library from leaking into later tests in the same
  // process.
  ~TNoLame() { qunsetenv("NW_LAME_LIBRARY"); }
};

// A WAV of Seconds of a quiet tone with some noise, 16 kHz mono.
QString WriteToneWave(const QString& File, int Seconds) {
  TWaveWriter w(File, SpeechWaveRate, 1);
  // Two bytes per 16-bit sample, SpeechWaveRate samples per second, one channel.
  QByteArray pcm(int(SpeechWaveRate) * 2 * Seconds, '\0');
  auto* s = reinterpret_cast<int16_t*>(pcm.data());
  // A tone of amplitude 6000 plus noise in -500..499 stays well inside the int16 range, so nothing
  // wraps.
  for (int i = 0; i < int(SpeechWaveRate) * Seconds; ++i)
    s[i] = int16_t(6000 * std::sin(i * 2 * M_PI * 440 / SpeechWaveRate) +
                   QRandomGenerator::global()->bounded(-500, 500));
  w.Append(pcm);
  EXPECT_TRUE(w.Commit());
  return File;
}

} // namespace

// Runs the whole speech-to-MP3 job against a real server and checks the MP3 frame headers and the
// decoded length.
TEST(AudioFile, Mp3IsWrittenWithProgressAndDecodes) {
  ASSERT_TRUE(LameAvailable()) << "libmp3lame0 is not installed";
  TPrivateServer server;
  auto client = server.ConnectedClient();
  client->SelectLanguageByCode(QStringLiteral("it-IT"));
  std::vector<int> progress;
  // Records every progress value, which must start at 0, end at 100, never fall and include 60.
  client->OnAudioFileProgress = [&](int P) { progress.push_back(P); };
  int statusEvents = 0;
  client->OnStatusChange = [&](int) { ++statusEvents; };
  const QString mp3 = server.Dir.File(QStringLiteral("out/frase.mp3"));
  QDir().mkpath(server.Dir.File(QStringLiteral("out")));
  ASSERT_TRUE(client->CreateMP3(mp3, Sentence)) << client->AudioFileError().toStdString();
  EXPECT_TRUE(client->EnableCallbacks);
  // Callbacks stay enabled, yet no status change arrives while the file job runs.
  EXPECT_EQ(statusEvents, 0); // the job runs without the window's speech events

  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_NE(std::find(progress.begin(), progress.end(), 60), progress.end());

  QFile f(mp3);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const TMp3Frames frames = ReadMp3Frames(f.readAll());
  EXPECT_TRUE(frames.Consistent);
  EXPECT_GT(frames.Count, 50);
  EXPECT_EQ(frames.Layer, 3);
  EXPECT_EQ(frames.Version, 2); // 16 kHz is an MPEG-2 rate
  EXPECT_EQ(frames.SampleRate, 16000);
  EXPECT_EQ(frames.BitRate, 64);
  EXPECT_TRUE(frames.Mono);
  EXPECT_TRUE(frames.Copyright);
  EXPECT_TRUE(frames.Original);
  const double seconds = SoxDuration(mp3);
  EXPECT_GT(seconds, 2.0);
  EXPECT_LT(seconds, 10.0);
  // Only the MP3 is left: no temporary files beside it.
  EXPECT_EQ(FilesIn(server.Dir.File(QStringLiteral("out"))), QStringList{"frase.mp3"});
}

TEST(AudioFile, WaveIsWrittenThroughTheServer) {
  TPrivateServer server;
  auto client = server.ConnectedClient();
  client->SelectLanguageByCode(QStringLiteral("it-IT"));
  QDir().mkpath(server.Dir.File(QStringLiteral("out")));
  const QString wav = server.Dir.File(QStringLiteral("out/frase.wav"));
  std::vector<int> progress;
  client->OnAudioFileProgress = [&](int P) { progress.push_back(P); };
  ASSERT_TRUE(client->CreateWave(wav, Sentence)) << client->AudioFileError().toStdString();
  EXPECT_EQ(progress.back(), 100);
  QFile f(wav);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  TWaveInfo info;
  ASSERT_TRUE(ReadWaveHeader(f, info));
  EXPECT_EQ(info.SampleRate, 16000u);
  EXPECT_EQ(info.Channels, 1);
  // At 16000 samples a second and two bytes per sample, more than 64,000 data bytes means more
  // than two seconds.
  EXPECT_GT(info.DataSize, 2 * 16000 * 2); // more than two seconds of speech
  EXPECT_EQ(FilesIn(server.Dir.File(QStringLiteral("out"))), QStringList{"frase.wav"});
}

TEST(AudioFile, WithoutLameTheMp3FailsClearlyAndTheWaveIsKept) {
  // Declared first, so the environment is set before the server and client exist and is restored
  // only after both are gone.
  TNoLame noLame;
  ASSERT_FALSE(LameAvailable());
  TPrivateServer server;
  auto client = server.ConnectedClient();
  client->SelectLanguageByCode(QStringLiteral("it-IT"));
  QDir().mkpath(server.Dir.File(QStringLiteral("out")));
  const QString mp3 = server.Dir.File(QStringLiteral("out/frase.mp3"));
  std::vector<TVoiceProblem> problems;
  client->OnProblem = [&](TVoiceProblem p, const QString&) { problems.push_back(p); };
  // The MP3 fails but it is not counted as an abort. Exactly one vpAudioFile problem is reported.
  EXPECT_FALSE(client->CreateMP3(mp3, Sentence));
  EXPECT_FALSE(client->WasAborted());
  EXPECT_FALSE(QFile::exists(mp3));
  EXPECT_TRUE(client->AudioFileError().contains(QStringLiteral("libmp3lame")));
  EXPECT_EQ(problems, std::vector<TVoiceProblem>{TVoiceProblem::vpAudioFile});
  const QString kept = server.Dir.File(QStringLiteral("out/frase.wav"));
  // The spoken wave stays beside the requested MP3 under the same base name. The error text names
  // both the missing library and that kept file.
  EXPECT_EQ(client->KeptWaveFile(), kept);
  EXPECT_TRUE(client->AudioFileError().contains(kept));
  EXPECT_GT(SoxDuration(kept), 2.0);
}

// Encodes a 60 second tone directly, without a server, and aborts from inside the progress
// callback.
TEST(AudioFile, AbortDuringEncodingLeavesNoFile) {
  ASSERT_TRUE(LameAvailable());
  const nwtest::TTempDir dir;
  const QString wave = WriteToneWave(dir.File(QStringLiteral("tone.wav")), 60);
  QDir().mkpath(dir.File(QStringLiteral("out")));
  const QString mp3 = dir.File(QStringLiteral("out/tone.mp3"));
  // An older file of the name stays as it was.
  QFile old(mp3);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("older file");
  old.close();
  TVoiceClient client;
  std::vector<int> progress;
  // Aborting once progress reaches 30 stops the job before 100 is reported.
  client.OnAudioFileProgress = [&](int P) {
    progress.push_back(P);
    if (P >= 30)
      client.Abort();
  };
  EXPECT_FALSE(client.EncodeWaveToMP3(wave, mp3));
  EXPECT_TRUE(client.WasAborted());
  ASSERT_FALSE(progress.empty());
  EXPECT_LT(progress.back(), 100);
  // The older file of the same name keeps its content, and no partial or temporary file is left.
  EXPECT_EQ(FilesIn(dir.File(QStringLiteral("out"))), QStringList{"tone.mp3"});
  EXPECT_EQ(nwtest::ReadAll(mp3), QByteArray("older file"));

  // Not aborted, the same input gives a whole minute of MP3.
  client.OnAudioFileProgress = nullptr;
  // The same client works again after an abort and produces the full minute within 0.2 s.
  ASSERT_TRUE(client.EncodeWaveToMP3(wave, mp3));
  EXPECT_NEAR(SoxDuration(mp3), 60.0, 0.2);
}

TEST(AudioFile, AbortDuringTheWavePhaseLeavesNoFile) {
  TPrivateServer server;
  auto client = server.ConnectedClient();
  client->SelectLanguageByCode(QStringLiteral("it-IT"));
  QDir().mkpath(server.Dir.File(QStringLiteral("out")));
  const QString mp3 = server.Dir.File(QStringLiteral("out/lungo.mp3"));
  client->OnAudioFileProgress = [&](int P) {
    if (P > 0)
      client->Abort();
  };
  QString text;
  // Forty copies of the sentence make the wave phase long enough to abort inside it.
  for (int i = 0; i < 40; ++i)
    text += Sentence + QLatin1Char(' ');
  EXPECT_FALSE(client->CreateMP3(mp3, text));
  EXPECT_TRUE(client->WasAborted());
  // The partial wave the stopped server puts in place is removed as well.
  WaitFor([] { return false; }, 1000);
  // The wait above never ends early, because its condition is always false. It lasts the full
  // second before the folder is listed, leaving time for the server's partial wave to appear and
  // be removed.
  EXPECT_EQ(FilesIn(server.Dir.File(QStringLiteral("out"))), QStringList());
}

struct TWaveCase {
  const char* Name;
  QByteArray Bytes;
  bool Readable;
};

// RIFF chunk: four-byte id, byte count, body, and one zero pad byte after an odd body. The pad is
// not counted in the size.
QByteArray Chunk(const QByteArray& Id, const QByteArray& Body) {
  QByteArray c = Id;
  const uint32_t n = uint32_t(Body.size());
  c.append(reinterpret_cast<const char*>(&n), 4);
  c += Body;
  if (Body.size() & 1)
    c += '\0';
  return c;
}

// The RIFF size counts the four WAVE bytes plus every chunk that follows.
QByteArray Riff(const QByteArray& Chunks) {
  QByteArray r = "RIFF";
  const uint32_t n = uint32_t(4 + Chunks.size());
  r.append(reinterpret_cast<const char*>(&n), 4);
  return r + "WAVE" + Chunks;
}

TEST(WaveFile, HeaderReaderFindsTheDataAndRefusesWhatIsNotPcm) {
  QByteArray fmt(16, '\0');
  fmt[0] = 1;                         // PCM
  fmt[2] = 1;                         // mono
  fmt[4] = char(0x80), fmt[5] = 0x3E; // 16000 Hz
  // Byte 14 holds the bits per sample.
  fmt[14] = 16;
  QByteArray compressed = fmt;
  compressed[0] = 3;
  // 64 bytes of 0x01, so the first byte read after a successful header check must be 0x01.
  const QByteArray data = Chunk("data", QByteArray(64, '\x01'));
  const std::vector<TWaveCase> cases = {
      {"fmt then data", Riff(Chunk("fmt ", fmt) + data), true},
      {"a list chunk between", Riff(Chunk("fmt ", fmt) + Chunk("LIST", "abc") + data), true},
      {"data before fmt", Riff(data + Chunk("fmt ", fmt)), false},
      {"not pcm", Riff(Chunk("fmt ", compressed) + data), false},
      {"no data", Riff(Chunk("fmt ", fmt)), false},
      {"not riff", QByteArray("ID3\x03") + QByteArray(100, '\0'), false},
  };
  for (const TWaveCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QByteArray bytes = c.Bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TWaveInfo info;
    EXPECT_EQ(ReadWaveHeader(buffer, info), c.Readable);
    if (c.Readable) {
      EXPECT_EQ(info.SampleRate, 16000u);
      EXPECT_EQ(info.DataSize, 64);
      // The reader leaves the device positioned at the first sample byte.
      EXPECT_EQ(buffer.read(1), QByteArray("\x01"));
    }
  }
}
