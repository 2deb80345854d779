/*
 * Three sinks for synthesised samples that are used the same way. Room says how many samples at
 * SpNativeRate may be written now, Write takes them, Played says how many have been heard, and
 * Flush drops what is not yet heard. The silent output paces itself by a monotonic clock. The WAV
 * output resamples to SpFileRate and writes 16-bit mono PCM whose header is patched on Finish, and
 * the device output converts to the sound card's format through a QAudioSink. When the device
 * fails, it hands over to a silent output and keeps its sample counts going.
 */
#include "SpOutput.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QtEndian>

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// How far a real-time output may run ahead of what is heard.
constexpr int64_t SilentLead = SpNativeRate / 10;
// The sink buffer is sized to this many milliseconds, which bounds both Room and Buffered.
constexpr int DeviceBufferMs = 100;
constexpr uint32_t WaveHeaderBytes = 44;

void PutLe32(char* At, uint32_t V) {
  qToLittleEndian<quint32>(V, At);
}

void PutLe16(char* At, uint16_t V) {
  qToLittleEndian<quint16>(V, At);
}

// A 44-byte PCM header for 16-bit mono at SpFileRate: byte rate SpFileRate*2, block align 2, and a
// RIFF size of the 36 header bytes after it plus the data.
QByteArray WaveHeader(uint32_t DataBytes) {
  QByteArray h(WaveHeaderBytes, '\0');
  char* p = h.data();
  std::memcpy(p, "RIFF", 4);
  PutLe32(p + 4, 36 + DataBytes);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  PutLe32(p + 16, 16);
  PutLe16(p + 20, 1); // PCM
  PutLe16(p + 22, 1); // mono
  PutLe32(p + 24, SpFileRate);
  PutLe32(p + 28, SpFileRate * 2);
  PutLe16(p + 32, 2);
  PutLe16(p + 34, 16);
  std::memcpy(p + 36, "data", 4);
  PutLe32(p + 40, DataBytes);
  return h;
}

} // namespace

// ---- silent ----

TSpSilentOutput::TSpSilentOutput() {
  FClock.start();
  FLastNs = FClock.nsecsElapsed();
}

// Turns clock time since the last call into played samples, carrying the fraction: at 1000 samples
// per second, 1.5 ms plays one sample and carries 0.5. FPlayed never passes FWritten.
void TSpSilentOutput::Advance() {
  const int64_t now = FClock.nsecsElapsed();
  const int64_t elapsed = now - FLastNs;
  FLastNs = now;
  if (FPlayed >= FWritten) {
    // Nothing to play: time spent idle is not owed to the next samples.
    FFraction = 0;
    return;
  }
  const double due = double(elapsed) * SpNativeRate / 1e9 + FFraction;
  const auto whole = static_cast<int64_t>(std::floor(due));
  FFraction = due - double(whole);
  FPlayed = std::min(FWritten, FPlayed + whole);
  if (FPlayed == FWritten)
    FFraction = 0;
}

int64_t TSpSilentOutput::Room() {
  Advance();
  // At most SilentLead samples may wait, so a silent voice keeps the pace of real playback.
  return std::max<int64_t>(0, SilentLead - (FWritten - FPlayed));
}

void TSpSilentOutput::Write(const int16_t* /*Samples*/, int64_t Count) {
  Advance();
  FWritten += std::max<int64_t>(0, Count);
}

int64_t TSpSilentOutput::Played() {
  Advance();
  return FPlayed;
}

void TSpSilentOutput::Flush() {
  Advance();
  FWritten = FPlayed;
  FFraction = 0;
}

// ---- WAV file ----

TSpWaveOutput::~TSpWaveOutput() {
  Finish();
}

bool TSpWaveOutput::Open(const QString& Path) {
  FFile.setFileName(Path);
  // A folder, or a name in a folder that does not exist, fails here.
  if (Path.isEmpty() || !FFile.open(QIODevice::WriteOnly)) {
    FFinished = true;
    return false;
  }
  // The header goes out now with a data size of 0 and is rewritten in Finish; nothing reaches the
  // final path unless commit succeeds.
  int error = 0;
  FResampler = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error);
  if (!FResampler || FFile.write(WaveHeader(0)) != WaveHeaderBytes) {
    FFile.cancelWriting();
    FFinished = true;
    return false;
  }
  return true;
}

int64_t TSpWaveOutput::Room() {
  // A file has no real-time limit, so up to 4194304 samples are taken at a time; none are taken
  // after Finish or a failed Open.
  return FFinished ? 0 : int64_t(1) << 22;
}

void TSpWaveOutput::Write(const int16_t* Samples, int64_t Count) {
  if (Count <= 0)
    return;
  // Written keeps counting once the file is full or finished, so playback progress still advances.
  FWritten += Count;
  if (FFinished || FFull)
    return;
  FIn.resize(static_cast<size_t>(Count));
  src_short_to_float_array(Samples, FIn.data(), static_cast<int>(Count));
  Resample(FIn.data(), static_cast<long>(Count), false);
}

void TSpWaveOutput::Resample(const float* In, long Frames, bool Last) {
  SRC_DATA d{};
  d.src_ratio = double(SpFileRate) / SpNativeRate;
  d.end_of_input = Last ? 1 : 0;
  d.data_in = In;
  d.input_frames = Frames;
  FOut.resize(static_cast<size_t>(Frames) + 1024);
  while (true) {
    d.data_out = FOut.data();
    d.output_frames = static_cast<long>(FOut.size());
    if (src_process(FResampler, &d) != 0)
      return;
    if (d.output_frames_gen > 0) {
      FPcm.resize(static_cast<size_t>(d.output_frames_gen));
      src_float_to_short_array(FOut.data(), FPcm.data(), static_cast<int>(d.output_frames_gen));
      auto bytes = static_cast<uint64_t>(FPcm.size()) * 2;
      // The sizes in the header are 32-bit: the file ends at the largest size it can say.
      const uint64_t limit = std::numeric_limits<uint32_t>::max() - WaveHeaderBytes - FDataBytes;
      if (bytes > limit) {
        // Cut to an even count so the file never ends in half a sample; FFull then stops later
        // writes and the final flush.
        bytes = limit & ~uint64_t(1);
        FFull = true;
      }
      FFile.write(reinterpret_cast<const char*>(FPcm.data()), static_cast<qint64>(bytes));
      FDataBytes += static_cast<uint32_t>(bytes);
      if (FFull)
        return;
    }
    d.data_in += d.input_frames_used;
    d.input_frames -= d.input_frames_used;
    // Without Last the loop ends when the input is used; with Last it goes on until the resampler
    // gives nothing more.
    if (d.input_frames <= 0 && (!Last || d.output_frames_gen == 0))
      return;
  }
}

// Returns false when already finished, so the destructor's call after an explicit Finish does
// nothing. Also returns false when the header cannot be rewritten, in which case the file is
// discarded.
bool TSpWaveOutput::Finish() {
  if (FFinished)
    return false;
  FFinished = true;
  if (!FFull) {
    // What the resampler still holds comes out with the end of the input.
    static const float none = 0;
    Resample(&none, 0, true);
  }
  src_delete(FResampler);
  FResampler = nullptr;
  if (!FFile.seek(0) || FFile.write(WaveHeader(FDataBytes)) != WaveHeaderBytes) {
    FFile.cancelWriting();
    return false;
  }
  return FFile.commit();
}

// ---- sound device ----

std::unique_ptr<TSpDeviceOutput> TSpDeviceOutput::Open() {
  // NW_SPEECH_OUTPUT set to "silent" in any case, or having no default output, yields no device.
  if (qEnvironmentVariable("NW_SPEECH_OUTPUT")
          .compare(QLatin1String("silent"), Qt::CaseInsensitive) == 0)
    return nullptr;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull())
    return nullptr;
  QAudioFormat format;
  format.setSampleRate(SpNativeRate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  // Native rate, mono, 16-bit is tried first; otherwise Write converts to the device's preferred
  // format.
  if (!device.isFormatSupported(format))
    format = device.preferredFormat();
  if (!format.isValid() || format.channelCount() < 1)
    return nullptr;
  std::unique_ptr<TSpDeviceOutput> out(new TSpDeviceOutput());
  out->FFormat = format;
  if (format.sampleRate() != SpNativeRate) {
    int error = 0;
    out->FResampler = src_new(SRC_SINC_FASTEST, 1, &error);
    // Returning here or below lets out's destructor free what was already made.
    if (!out->FResampler)
      return nullptr;
  }
  out->FSink = new QAudioSink(device, format);
  out->FSink->setBufferSize(format.bytesForDuration(DeviceBufferMs * 1000));
  out->FDevice = out->FSink->start();
  if (!out->FDevice || out->FSink->error() == QAudio::OpenError ||
      out->FSink->error() == QAudio::FatalError)
    return nullptr;
  return out;
}

TSpDeviceOutput::~TSpDeviceOutput() {
  if (FSink) {
    FSink->stop();
    delete FSink;
  }
  if (FResampler)
    src_delete(FResampler);
}

bool TSpDeviceOutput::Failed() {
  if (FFallback)
    return true;
  const QAudio::Error e = FSink->error();
  if (e != QAudio::OpenError && e != QAudio::IOError && e != QAudio::FatalError)
    return false;
  // The device went away: what it held is lost; go on in silence from what was heard.
  FPlayed = std::max(FPlayed, FWritten - Buffered());
  FWritten = FPlayed;
  FFallbackBase = FPlayed;
  FFallback = std::make_unique<TSpSilentOutput>();
  return true;
}

int64_t TSpDeviceOutput::Buffered() {
  const int frame = FFormat.bytesPerFrame();
  if (frame <= 0)
    return 0;
  // For example, a 48000 Hz device holding 4800 frames gives 4800*SpNativeRate/48000, a tenth of a
  // second of native samples.
  const int64_t frames = std::max<int64_t>(0, FSink->bufferSize() - FSink->bytesFree()) / frame;
  return frames * SpNativeRate / FFormat.sampleRate();
}

int64_t TSpDeviceOutput::Room() {
  if (Failed())
    return FFallback->Room();
  const int frame = FFormat.bytesPerFrame();
  if (frame <= 0)
    return 0;
  const int64_t frames = FSink->bytesFree() / frame;
  // Leave a little for what the resampler may hold back and give out later.
  return std::max<int64_t>(0, frames * SpNativeRate / FFormat.sampleRate() - 64);
}

void TSpDeviceOutput::Write(const int16_t* Samples, int64_t Count) {
  if (Count <= 0)
    return;
  if (Failed()) {
    FFallback->Write(Samples, Count);
    FWritten = FFallbackBase + FFallback->Written();
    return;
  }
  FWritten += Count;
  FIn.resize(static_cast<size_t>(Count));
  src_short_to_float_array(Samples, FIn.data(), static_cast<int>(Count));
  const float* mono = FIn.data();
  long frames = static_cast<long>(Count);
  if (FResampler) {
    SRC_DATA d{};
    d.src_ratio = double(FFormat.sampleRate()) / SpNativeRate;
    d.data_in = FIn.data();
    d.input_frames = frames;
    FOut.resize(static_cast<size_t>(std::ceil(frames * d.src_ratio)) + 256);
    d.data_out = FOut.data();
    d.output_frames = static_cast<long>(FOut.size());
    if (src_process(FResampler, &d) != 0)
      return;
    mono = FOut.data();
    frames = d.output_frames_gen;
  }
  const int channels = FFormat.channelCount();
  FBytes.resize(static_cast<qsizetype>(frames) * FFormat.bytesPerFrame());
  char* p = FBytes.data();
  // Each mono sample is clamped to -1..1, scaled to the sample format and repeated for every
  // channel; formats other than UInt8, Int32 and Float get 16-bit samples.
  for (long i = 0; i < frames; ++i) {
    const float v = std::clamp(mono[i], -1.0f, 1.0f);
    for (int c = 0; c < channels; ++c) {
      switch (FFormat.sampleFormat()) {
      case QAudioFormat::UInt8:
        *reinterpret_cast<quint8*>(p) = static_cast<quint8>(std::lround(v * 127.0f) + 128);
        p += 1;
        break;
      case QAudioFormat::Int32:
        *reinterpret_cast<qint32*>(p) = static_cast<qint32>(v * 2147483647.0f);
        p += 4;
        break;
      case QAudioFormat::Float:
        *reinterpret_cast<float*>(p) = v;
        p += 4;
        break;
      default:
        *reinterpret_cast<qint16*>(p) = static_cast<qint16>(std::lround(v * 32767.0f));
        p += 2;
        break;
      }
    }
  }
  FDevice->write(FBytes);
}

int64_t TSpDeviceOutput::Played() {
  if (Failed())
    return FFallbackBase + FFallback->Played();
  // The clamp keeps Played from going back or past Written while the buffer drains.
  FPlayed = std::clamp(FWritten - Buffered(), FPlayed, FWritten);
  return FPlayed;
}

void TSpDeviceOutput::Flush() {
  if (Failed()) {
    FFallback->Flush();
    FWritten = FFallbackBase + FFallback->Written();
    return;
  }
  FPlayed = Played();
  // reset drops what the sink buffered, and start gives a fresh device to write to; the resampler
  // reset drops samples it held back.
  FSink->reset();
  FDevice = FSink->start();
  FWritten = FPlayed;
  if (FResampler)
    src_reset(FResampler);
}
