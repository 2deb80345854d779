#pragma once

// PCM WAV files: reading the header of one, and writing one piece by piece (speech of several
// texts with silence between them).

#include <QSaveFile>
#include <QString>

#include <cstdint>
#include <memory>

class QIODevice;

// The voice server's WAV files: 16 kHz, 16-bit mono.
constexpr uint32_t SpeechWaveRate = 16000;

struct TWaveInfo {
  int Channels = 0;
  uint32_t SampleRate = 0;
  int BitsPerSample = 0;
  uint16_t Format = 0; // 1: PCM
  qint64 DataSize = 0; // bytes of sample data (cut to what the file holds)
};

// Reads a RIFF/WAVE header: the "fmt " chunk, then the first "data" chunk (chunks between are
// skipped). On success the device stands at the first sample. False for anything else.
bool ReadWaveHeader(QIODevice& Device, TWaveInfo& Info);

// Writes a 16-bit PCM WAV beside its final name; Commit puts it in place whole.
class TWaveWriter {
public:
  TWaveWriter(const QString& FileName, uint32_t SampleRate, int Channels);
  ~TWaveWriter();
  bool IsOpen() const;
  QString ErrorString() const;
  uint32_t SampleRate() const { return FSampleRate; }
  int Channels() const { return FChannels; }
  // Appends samples (interleaved, little-endian 16-bit).
  bool Append(const QByteArray& Pcm);
  // Appends the samples of a WAV file of the same rate and channels; false otherwise.
  bool AppendFile(const QString& WaveFile);
  bool AppendSilence(int Milliseconds);
  // Duration written so far.
  qint64 Milliseconds() const;
  // Completes the header and puts the file in place. False when it could not be written.
  bool Commit();

private:
  std::unique_ptr<QSaveFile> FFile;
  uint32_t FSampleRate;
  int FChannels;
  qint64 FDataBytes = 0;
  QString FError;
};
