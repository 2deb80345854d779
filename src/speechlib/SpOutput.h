#pragma once

// Where a voice's audio goes. Every output takes mono 16-bit samples at SpNativeRate and counts,
// in those samples, what it has been given (Written) and what has been heard of it (Played).
// Room says how much it takes now: a real-time output keeps only a short lead over what is
// heard, so that Flush (which drops everything not yet heard) ends the sound at once.

#include "SpeechLib.h"

#include <QAudioFormat>
#include <QElapsedTimer>
#include <QSaveFile>

#include <cstdint>
#include <memory>
#include <vector>

class QAudioSink;
class QIODevice;
struct SRC_STATE_tag;

class TSpOutput {
public:
  virtual ~TSpOutput() = default;
  virtual int64_t Room() = 0;
  virtual void Write(const int16_t* Samples, int64_t Count) = 0;
  virtual int64_t Played() = 0;
  virtual void Flush() = 0;
  virtual bool IsFile() const { return false; }
  int64_t Written() const { return FWritten; }

protected:
  int64_t FWritten = 0;
};

// Plays nothing, in real time.
class TSpSilentOutput : public TSpOutput {
public:
  TSpSilentOutput();
  int64_t Room() override;
  void Write(const int16_t* Samples, int64_t Count) override;
  int64_t Played() override;
  void Flush() override;

private:
  void Advance();
  QElapsedTimer FClock;
  int64_t FLastNs = 0;
  double FFraction = 0;
  int64_t FPlayed = 0;
};

// A 16 kHz, 16-bit mono WAV file, written beside its name and put in its place by Finish.
class TSpWaveOutput : public TSpOutput {
public:
  ~TSpWaveOutput() override;
  bool Open(const QString& Path);
  int64_t Room() override;
  void Write(const int16_t* Samples, int64_t Count) override;
  int64_t Played() override { return FWritten; }
  void Flush() override {}
  bool IsFile() const override { return true; }
  // Completes the file; false when it could not be written.
  bool Finish();

private:
  void Resample(const float* In, long Frames, bool Last);
  QSaveFile FFile;
  SRC_STATE_tag* FResampler = nullptr;
  uint32_t FDataBytes = 0;
  bool FFull = false;
  bool FFinished = false;
  std::vector<float> FIn;
  std::vector<float> FOut;
  std::vector<int16_t> FPcm;
};

// The default sound device through Qt Multimedia. When the device fails while playing, the
// output goes on silently in real time.
class TSpDeviceOutput : public TSpOutput {
public:
  // Null when there is no device (or NW_SPEECH_OUTPUT is "silent").
  static std::unique_ptr<TSpDeviceOutput> Open();
  ~TSpDeviceOutput() override;
  int64_t Room() override;
  void Write(const int16_t* Samples, int64_t Count) override;
  int64_t Played() override;
  void Flush() override;

private:
  TSpDeviceOutput() = default;
  bool Failed();
  int64_t Buffered();
  QAudioSink* FSink = nullptr;
  QIODevice* FDevice = nullptr;
  QAudioFormat FFormat;
  SRC_STATE_tag* FResampler = nullptr;
  int64_t FPlayed = 0;
  std::unique_ptr<TSpSilentOutput> FFallback;
  int64_t FFallbackBase = 0;
  std::vector<float> FIn;
  std::vector<float> FOut;
  QByteArray FBytes;
};
