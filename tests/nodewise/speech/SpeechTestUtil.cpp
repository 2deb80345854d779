/*
 * Helpers shared by the speech tests: a sandboxed voice server that hands out clients aimed at its
 * program, an MP3 frame walker, a duration probe through soxi, and a folder listing. Clients come
 * from NewClient and are connected by ConnectedClient, while the MP3 and duration helpers read
 * files on their own, apart from the server object.
 */
#include "SpeechTestUtil.h"

#include <mod_VoiceClient.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace sptest {

TPrivateServer::TPrivateServer() : TVoiceServerSandbox(QStringLiteral(NW_TALKHUB)) {
  Enter();
}

std::unique_ptr<TVoiceClient> TPrivateServer::NewClient() const {
  auto client = std::make_unique<TVoiceClient>();
  client->ServerFullPath = Program;
  client->ClientName = QStringLiteral("test_speech");
  return client;
}

std::unique_ptr<TVoiceClient> TPrivateServer::ConnectedClient() const {
  auto client = NewClient();
  // EXPECT rather than ASSERT, so a failed connection marks the test failed but the client is
  // still returned to the caller.
  EXPECT_TRUE(client->ConnectAndWaitForCatalogue(WaitMs))
      << client->LastProblemText().toStdString();
  return client;
}

TMp3Frames ReadMp3Frames(const QByteArray& Bytes) {
  static const int Rates1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static const int Rates2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static const int Samples1[] = {44100, 48000, 32000};
  TMp3Frames f;
  qsizetype at = 0;
  // An ID3v2 tag may come first.
  if (Bytes.startsWith("ID3") && Bytes.size() >= 10)
    at = 10 + ((Bytes[6] & 0x7F) << 21 | (Bytes[7] & 0x7F) << 14 | (Bytes[8] & 0x7F) << 7 |
               (Bytes[9] & 0x7F));
  while (at + 4 <= Bytes.size()) {
    const auto b = [&](int i) { return uint8_t(Bytes[at + i]); };
    if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0) {
      // Only an ID3v1 tag may follow the last frame.
      if (Bytes.mid(at, 3) != "TAG" || Bytes.size() - at != 128)
        f.Consistent = false;
      break;
    }
    const int versionBits = (b(1) >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = 4 - ((b(1) >> 1) & 3);
    const int rateIndex = b(2) >> 4;
    const int srIndex = (b(2) >> 2) & 3;
    // A reserved version, any layer but III, a free-format or invalid bit rate, or a reserved
    // sample-rate index stops the walk as inconsistent.
    if (versionBits == 1 || layer != 3 || rateIndex == 0 || rateIndex == 15 || srIndex == 3) {
      f.Consistent = false;
      break;
    }
    const int version = versionBits == 3 ? 1 : 2;
    const int bitRate = version == 1 ? Rates1[rateIndex] : Rates2[rateIndex];
    int sampleRate = Samples1[srIndex];
    if (versionBits == 2)
      sampleRate /= 2;
    else if (versionBits == 0)
      sampleRate /= 4;
    const bool padding = (b(2) >> 1) & 1;
    const bool mono = (b(3) >> 6) == 3;
    const bool copyright = (b(3) >> 3) & 1;
    const bool original = (b(3) >> 2) & 1;
    // Example: MPEG-1, 128 kbit/s, 44100 Hz, no padding gives 144*128*1000/44100 = 417 bytes after
    // integer division.
    const int length = (version == 1 ? 144 : 72) * bitRate * 1000 / sampleRate + (padding ? 1 : 0);
    // The first frame sets the reference, and later frames only compare; a mismatch is recorded
    // but counting goes on.
    if (f.Count == 0) {
      f.Version = version;
      f.Layer = layer;
      f.BitRate = bitRate;
      f.SampleRate = sampleRate;
      f.Mono = mono;
      f.Copyright = copyright;
      f.Original = original;
    } else if (version != f.Version || bitRate != f.BitRate || sampleRate != f.SampleRate ||
               mono != f.Mono || copyright != f.Copyright || original != f.Original) {
      f.Consistent = false;
    }
    ++f.Count;
    at += length;
  }
  return f;
}

double SoxDuration(const QString& File) {
  QProcess soxi;
  soxi.start(QStringLiteral("soxi"), {QStringLiteral("-D"), File});
  // -1 covers a timeout, a nonzero exit of soxi, or output that is not a number.
  if (!soxi.waitForFinished(WaitMs) || soxi.exitCode() != 0)
    return -1;
  bool ok = false;
  const double d = soxi.readAllStandardOutput().trimmed().toDouble(&ok);
  return ok ? d : -1;
}

QStringList FilesIn(const QString& Folder) {
  return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace sptest
