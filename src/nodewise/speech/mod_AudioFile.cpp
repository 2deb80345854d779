// Audio files of the voice client: WAV through the server, MP3 by encoding that WAV.

#include "mod_VoiceClient.h"

#include <QTimer>

void TVoiceClient::SelectWaveOutput(const QString& FileName) {
  FParams->OutputFile = FileName;
}

void TVoiceClient::DeselectWaveOutput() {
  FParams->OutputFile.clear();
}

bool TVoiceClient::CreateWave(const QString&, const QString&) {
  return false;
}

bool TVoiceClient::CreateMP3(const QString&, const QString&) {
  return false;
}

bool TVoiceClient::EncodeWaveToMP3(const QString&, const QString&) {
  return false;
}

void TVoiceClient::Abort() {
  DoLog(QStringLiteral("Abort"));
  Stop();
  FAborted = true;
}

bool TVoiceClient::SayToWave(const QString&, const QString&) {
  return false;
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

void TVoiceClient::CheckProgressTimerTimer() {}
