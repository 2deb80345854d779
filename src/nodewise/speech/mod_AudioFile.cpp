// Audio files of the voice client: WAV through the server, MP3 by encoding that WAV.

#include "Mp3Encoder.h"
#include "mod_VoiceClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUuid>

namespace {

// Bytes of WAV per character of text, for the progress of the wave phase.
constexpr int64_t WavBytesPerChar = 3574;

// A stopped server puts the partial file in place shortly after; so long is it waited for, to be
// removed.
constexpr int LateFileWaitMs = 2000;
// A refusal's reply may come just after the status that ends the wait.
constexpr int ReplyWaitMs = 1000;

QString RandomTag() {
  return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// A free name for the WAV kept in place of an MP3 that could not be made: the MP3's name with
// the suffix ".wav", numbered when that is taken.
QString KeptWaveName(const QString& Mp3File) {
  const QFileInfo info(Mp3File);
  const QString base = info.dir().filePath(info.completeBaseName());
  QString name = base + QStringLiteral(".wav");
  for (int i = 2; QFileInfo::exists(name); ++i)
    name = base + QStringLiteral("-%1.wav").arg(i);
  return name;
}

} // namespace

void TVoiceClient::SelectWaveOutput(const QString& FileName) {
  FParams->OutputFile = FileName;
}

void TVoiceClient::DeselectWaveOutput() {
  FParams->OutputFile.clear();
}

void TVoiceClient::Abort() {
  DoLog(QStringLiteral("Abort"));
  FAborted = true;
  Stop();
}

void TVoiceClient::WavProgress(int P) {
  DoAudioFileProgress(AudioFileType == aft_Mp3 ? P * 3 / 5 : P);
}

void TVoiceClient::EncodingProgressChanged(int P) {
  DoAudioFileProgress(P * 2 / 5 + 60);
}

void TVoiceClient::DoAudioFileProgress(int P) {
  if (!OnAudioFileProgress || P < 0 || P > 100 || P <= LastProgress)
    return;
  LastProgress = P;
  OnAudioFileProgress(P);
}

void TVoiceClient::CheckProgressTimerTimer() {
  if (ProgressPhase == pp_EncodeMp3) {
    EncodingProgressChanged(EncodingProgress);
    return;
  }
  const QFileInfo info(WavFileName);
  if (!info.exists() || ExpectedWavSize <= 0)
    return;
  const int64_t size = info.size();
  if (size > ExpectedWavSize)
    ExpectedWavSize = size;
  WavProgress(int(size * 100 / ExpectedWavSize));
}

// The server writes into a file of its own beside FileName, which is moved onto FileName only
// when complete, so that an aborted or failed job leaves FileName as it was.
bool TVoiceClient::SayToWave(const QString& FileName, const QString& Text) {
  const QFileInfo target(FileName);
  const QString part =
      target.dir().filePath(QLatin1Char('.') + target.fileName() + QLatin1Char('.') + RandomTag() +
                            QStringLiteral(".part.wav"));
  const std::shared_ptr<bool> alive = FAlive;
  FLastRequestError.clear();
  SetStatus(VC_Status_Speaking, false);
  SelectWaveOutput(part);
  ProgressPhase = pp_CreateWav;
  WavFileName = part;
  ExpectedWavSize = int64_t(Text.size()) * WavBytesPerChar;
  WavProgress(0);
  FCheckProgressTimer->start();
  Say(Text, false);
  if (!*alive)
    return false;
  DeselectWaveOutput();
  if (WaitUntilTalkEnd() == TWaitResult::wrDestroyed)
    return false;
  FCheckProgressTimer->stop();
  const auto waitFor = [&](const std::function<bool()>& Done, int Ms) {
    QDeadlineTimer deadline(Ms);
    while (!Done() && !deadline.hasExpired() && *alive)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return bool(*alive);
  };
  if (FAborted) {
    if (!waitFor([&] { return QFileInfo::exists(part); }, LateFileWaitMs))
      return false;
    QFile::remove(part);
    return false;
  }
  if (!QFileInfo::exists(part)) {
    if (!waitFor([&] { return !FLastRequestError.isEmpty(); }, ReplyWaitMs))
      return false;
    FAudioError = FLastRequestError.isEmpty()
                      ? ProblemText(TVoiceProblem::vpServerLost, QString())
                      : ProblemText(TVoiceProblem::vpRequestFailed, FLastRequestError);
    return false;
  }
  QFile::remove(FileName);
  if (!QFile::rename(part, FileName)) {
    QFile::remove(part);
    FAudioError = QStringLiteral("%1 cannot be written.").arg(FileName);
    return false;
  }
  WavProgress(100);
  return true;
}

void TVoiceClient::StartAudioJob(TAudioFileType Type) {
  FAborted = false;
  FAudioError.clear();
  FKeptWaveFile.clear();
  AudioFileType = Type;
  LastProgress = -1;
}

bool TVoiceClient::CreateWave(const QString& FileName, const QString& Text) {
  StartAudioJob(aft_Wav);
  if (Text.isEmpty())
    return false;
  const QString path = QFileInfo(FileName).absoluteFilePath();
  const std::shared_ptr<bool> alive = FAlive;
  EnableCallbacks = false;
  const bool ok = SayToWave(path, Text);
  if (!*alive)
    return false;
  FCheckProgressTimer->stop();
  EnableCallbacks = true;
  if (!ok && !FAborted && !FAudioError.isEmpty())
    Problem(TVoiceProblem::vpAudioFile, FAudioError);
  return ok;
}

bool TVoiceClient::CreateMP3(const QString& FileName, const QString& Text) {
  StartAudioJob(aft_Mp3);
  if (Text.isEmpty())
    return false;
  const QString path = QFileInfo(FileName).absoluteFilePath();
  const QString wave =
      QDir(QDir::tempPath())
          .filePath(QStringLiteral("nodewise-") + RandomTag() + QStringLiteral(".wav"));
  const std::shared_ptr<bool> alive = FAlive;
  EnableCallbacks = false;
  bool ok = SayToWave(wave, Text);
  if (!*alive)
    return false;
  if (ok && !FAborted) {
    ok = EncodePhase(wave, path);
    if (!*alive)
      return false;
  }
  QFile::remove(wave);
  FCheckProgressTimer->stop();
  EnableCallbacks = true;
  if (!ok && !FAborted && !FAudioError.isEmpty())
    Problem(TVoiceProblem::vpAudioFile, FAudioError);
  return ok && !FAborted;
}

// Encodes the wave of an MP3 job; when the encoder is missing the wave is kept beside the target
// (moved away from Wave).
bool TVoiceClient::EncodePhase(const QString& Wave, const QString& Mp3File) {
  const std::shared_ptr<bool> alive = FAlive;
  EncodingProgress = 0;
  EncodingProgressChanged(0);
  ProgressPhase = pp_EncodeMp3;
  if (!LameAvailable()) {
    const QString kept = KeptWaveName(Mp3File);
    if (QFile::rename(Wave, kept) || QFile::copy(Wave, kept))
      FKeptWaveFile = kept;
    FAudioError = QStringLiteral("MP3 files cannot be made: the MP3 encoder library %1 is not "
                                 "installed (Debian package libmp3lame0).")
                      .arg(LameLibraryName());
    if (!FKeptWaveFile.isEmpty())
      FAudioError += QStringLiteral(" The speech was saved as %1.").arg(FKeptWaveFile);
    return false;
  }
  const TMp3EncodeResult result =
      EncodeWavToMP3(Wave, Mp3File, MP3BitRate(), [this, alive](int Percent) {
        EncodingProgress = Percent;
        EncodingProgressChanged(Percent);
        QCoreApplication::processEvents();
        return *alive && !FAborted;
      });
  if (!*alive)
    return false;
  if (result.Aborted || FAborted) {
    FAborted = true;
    return false;
  }
  if (!result.Ok) {
    FAudioError = result.Error;
    return false;
  }
  EncodingProgressChanged(100);
  return true;
}

bool TVoiceClient::EncodeWaveToMP3(const QString& WaveFile, const QString& Mp3File) {
  StartAudioJob(aft_Wav); // the progress runs over the encoding alone
  ProgressPhase = pp_EncodeMp3;
  const std::shared_ptr<bool> alive = FAlive;
  DoAudioFileProgress(0);
  const TMp3EncodeResult result = EncodeWavToMP3(WaveFile, QFileInfo(Mp3File).absoluteFilePath(),
                                                 MP3BitRate(), [this, alive](int Percent) {
                                                   DoAudioFileProgress(std::min(Percent, 99));
                                                   QCoreApplication::processEvents();
                                                   return *alive && !FAborted;
                                                 });
  if (!*alive)
    return false;
  if (result.Aborted || FAborted) {
    FAborted = true;
    return false;
  }
  if (!result.Ok) {
    FAudioError = result.Error;
    Problem(TVoiceProblem::vpAudioFile, FAudioError);
    return false;
  }
  DoAudioFileProgress(100);
  return true;
}
