/*
 * Encodes a 16-bit PCM WAV file into a constant-bit-rate MP3 through the LAME library, which is
 * opened by name with dlopen for each call and closed when the local TLame goes out of scope.
 * EncodeWavToMP3 first loads and binds the entry points, then checks the WAV header, opens a
 * QSaveFile and configures the encoder. It then reads the data in chunks of 1152 samples per
 * channel, encodes each chunk, appends the output and finally flushes. Each path that returns
 * after lame.init succeeds closes the encoder, and only commit puts the finished file in place.
 */
#include "Mp3Encoder.h"

#include "WaveFile.h"

#include <QFile>
#include <QSaveFile>

#include <dlfcn.h>

#include <cmath>
#include <vector>

namespace {

// The encoder's entry points (the library's own C interface).
struct TLame {
  using Flags = void*;
  // Stays null until dlopen succeeds, so the destructor closes only a library that was really
  // opened.
  void* Handle = nullptr;
  // Filled by Bind from the library's lame_-prefixed symbols; Load stops at the first one that is
  // missing, which leaves the rest null.
  Flags (*init)() = nullptr;
  int (*set_in_samplerate)(Flags, int) = nullptr;
  int (*set_out_samplerate)(Flags, int) = nullptr;
  int (*set_num_channels)(Flags, int) = nullptr;
  int (*set_mode)(Flags, int) = nullptr;
  int (*set_brate)(Flags, int) = nullptr;
  int (*set_quality)(Flags, int) = nullptr;
  int (*set_VBR)(Flags, int) = nullptr;
  int (*set_copyright)(Flags, int) = nullptr;
  int (*set_original)(Flags, int) = nullptr;
  int (*set_error_protection)(Flags, int) = nullptr;
  int (*set_extension)(Flags, int) = nullptr;
  int (*set_emphasis)(Flags, int) = nullptr;
  int (*set_bWriteVbrTag)(Flags, int) = nullptr;
  int (*init_params)(Flags) = nullptr;
  int (*encode_buffer)(Flags, const short*, const short*, int, unsigned char*, int) = nullptr;
  int (*encode_buffer_interleaved)(Flags, short*, int, unsigned char*, int) = nullptr;
  int (*encode_flush)(Flags, unsigned char*, int) = nullptr;
  int (*close)(Flags) = nullptr;

  ~TLame() {
    if (Handle)
      dlclose(Handle);
  }

  // Looks up Name in the opened library and casts it to the pointer's declared type; the signature
  // comes from that declaration and is not checked against the library.
  template <typename F> bool Bind(F& Fn, const char* Name) {
    Fn = reinterpret_cast<F>(dlsym(Handle, Name));
    return Fn != nullptr;
  }

  bool Load() {
    // RTLD_NOW resolves all of the library's references at once, so a broken install fails here
    // and not in the middle of an encoding. RTLD_LOCAL keeps its symbols out of the lookups of
    // libraries loaded later.
    Handle = dlopen(LameLibraryName().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle)
      return false;
    // The && chain stops at the first missing symbol and returns false. The handle stays open
    // until the destructor runs.
    return Bind(init, "lame_init") && Bind(set_in_samplerate, "lame_set_in_samplerate") &&
           Bind(set_out_samplerate, "lame_set_out_samplerate") &&
           Bind(set_num_channels, "lame_set_num_channels") && Bind(set_mode, "lame_set_mode") &&
           Bind(set_brate, "lame_set_brate") && Bind(set_quality, "lame_set_quality") &&
           Bind(set_VBR, "lame_set_VBR") && Bind(set_copyright, "lame_set_copyright") &&
           Bind(set_original, "lame_set_original") &&
           Bind(set_error_protection, "lame_set_error_protection") &&
           Bind(set_extension, "lame_set_extension") && Bind(set_emphasis, "lame_set_emphasis") &&
           Bind(set_bWriteVbrTag, "lame_set_bWriteVbrTag") &&
           Bind(init_params, "lame_init_params") && Bind(encode_buffer, "lame_encode_buffer") &&
           Bind(encode_buffer_interleaved, "lame_encode_buffer_interleaved") &&
           Bind(encode_flush, "lame_encode_flush") && Bind(close, "lame_close");
  }
};

// The library's mode values.
constexpr int LameStereo = 0;
// Passed to lame_set_mode for a one-channel WAV; two channels use LameStereo.
constexpr int LameMono = 3;
constexpr int LameVbrOff = 0;

// Samples per channel handed to the encoder at a time (one MPEG-1 frame).
constexpr int ChunkSamples = 1152;
// Progress is published every this many chunks.
constexpr int ProgressEveryChunks = 64;

} // namespace

// An unset variable and an empty one both give the default soname.
QString LameLibraryName() {
  const QString name = qEnvironmentVariable("NW_LAME_LIBRARY");
  return name.isEmpty() ? QStringLiteral("libmp3lame.so.0") : name;
}

// Opens and releases a whole TLame, so the answer reflects what is installed at the moment of
// asking.
bool LameAvailable() {
  TLame lame;
  return lame.Load();
}

TMp3EncodeResult EncodeWavToMP3(const QString& WaveFile, const QString& Mp3File, int BitRate,
                                const std::function<bool(int Percent)>& Progress) {
  TMp3EncodeResult result;
  TLame lame;
  if (!lame.Load()) {
    result.Error = QStringLiteral("MP3 files cannot be made: the MP3 encoder library %1 is not "
                                  "installed (Debian package libmp3lame0).")
                       .arg(LameLibraryName());
    return result;
  }
  QFile wave(WaveFile);
  TWaveInfo info;
  // Only one- or two-channel 16-bit input is accepted, because the buffer below holds shorts and
  // is handed to the encoder either as mono or as interleaved stereo.
  if (!wave.open(QIODevice::ReadOnly) || !ReadWaveHeader(wave, info) || info.BitsPerSample != 16 ||
      info.Channels < 1 || info.Channels > 2) {
    result.Error = QStringLiteral("%1 is not a sound file that can be encoded (16-bit PCM WAV).")
                       .arg(WaveFile);
    return result;
  }

  // QSaveFile writes to a temporary file beside Mp3File. Any return before commit leaves the
  // target untouched.
  QSaveFile mp3(Mp3File);
  if (!mp3.open(QIODevice::WriteOnly)) {
    result.Error = QStringLiteral("%1 cannot be written: %2").arg(Mp3File, mp3.errorString());
    return result;
  }
  TLame::Flags flags = lame.init();
  if (!flags) {
    result.Error = QStringLiteral("The MP3 encoder could not start.");
    return result;
  }
  // The input and output rates are the same, so the audio is not resampled.
  lame.set_in_samplerate(flags, int(info.SampleRate));
  lame.set_out_samplerate(flags, int(info.SampleRate));
  lame.set_num_channels(flags, info.Channels);
  lame.set_mode(flags, info.Channels == 1 ? LameMono : LameStereo);
  lame.set_VBR(flags, LameVbrOff);
  lame.set_brate(flags, BitRate);
  lame.set_quality(flags, 2);
  lame.set_copyright(flags, 1);
  lame.set_original(flags, 1);
  lame.set_error_protection(flags, 0);
  lame.set_extension(flags, 0);
  lame.set_emphasis(flags, 0);
  lame.set_bWriteVbrTag(flags, 0);
  // A negative result means the encoder rejects this sample rate and bit rate. The flags are
  // closed here, and the uncommitted save file is discarded when it goes out of scope.
  if (lame.init_params(flags) < 0) {
    lame.close(flags);
    result.Error = QStringLiteral("The MP3 encoder cannot encode %1 Hz at %2 kbit/s.")
                       .arg(info.SampleRate)
                       .arg(BitRate);
    return result;
  }

  // For example, stereo gives 4 bytes per frame: chunkBytes is 4608 and pcm holds 2304 shorts.
  const int bytesPerFrame = 2 * info.Channels;
  const qint64 chunkBytes = qint64(ChunkSamples) * bytesPerFrame;
  std::vector<short> pcm(size_t(ChunkSamples) * size_t(info.Channels));
  // 1.25 × 1152 + 7200 = 8640 bytes. The same buffer is reused for the flush.
  std::vector<unsigned char> out(size_t(1.25 * ChunkSamples + 7200));
  const qint64 dataSize = info.DataSize;
  qint64 read = 0;
  int chunks = 0;
  // Closes the encoder, cancels the save file and returns a copy of result carrying the message.
  const auto fail = [&](const QString& Error) {
    lame.close(flags);
    mp3.cancelWriting();
    result.Error = Error;
    return result;
  };
  while (read < dataSize) {
    const qint64 want = std::min(chunkBytes, dataSize - read);
    const qint64 got = wave.read(reinterpret_cast<char*>(pcm.data()), want);
    if (got <= 0) {
      // A file cut short (the header promises more than is there) ends the data.
      if (got == 0 || wave.atEnd())
        break;
      return fail(QStringLiteral("%1 cannot be read: %2").arg(WaveFile, wave.errorString()));
    }
    read += got;
    // A trailing partial frame is dropped: a stereo read of 4607 bytes gives 1151 samples.
    const int samples = int(got / bytesPerFrame);
    // A mono WAV passes its single buffer as both the left and the right channel.
    const int n = info.Channels == 1 ? lame.encode_buffer(flags, pcm.data(), pcm.data(), samples,
                                                          out.data(), int(out.size()))
                                     : lame.encode_buffer_interleaved(flags, pcm.data(), samples,
                                                                      out.data(), int(out.size()));
    if (n < 0)
      return fail(QStringLiteral("The MP3 encoder failed (error %1).").arg(n));
    if (n > 0 && mp3.write(reinterpret_cast<const char*>(out.data()), n) != n)
      return fail(QStringLiteral("%1 cannot be written: %2").arg(Mp3File, mp3.errorString()));
    // The callback is only consulted every 64 chunks and only when it is set. For example, 294912
    // of 589824 bytes read reports 50. Returning false aborts with Aborted set and Error left
    // empty.
    if (++chunks % ProgressEveryChunks == 0 && Progress &&
        !Progress(int(std::lround(double(read) * 100.0 / double(dataSize))))) {
      lame.close(flags);
      mp3.cancelWriting();
      result.Aborted = true;
      return result;
    }
  }
  // Encodes whatever the encoder still buffers; this must come after the last input chunk.
  const int n = lame.encode_flush(flags, out.data(), int(out.size()));
  if (n < 0)
    return fail(QStringLiteral("The MP3 encoder failed while finishing the file."));
  if (n > 0 && mp3.write(reinterpret_cast<const char*>(out.data()), n) != n)
    return fail(QStringLiteral("%1 cannot be written: %2").arg(Mp3File, mp3.errorString()));
  // The encoder is closed before commit, which renames the temporary file onto Mp3File.
  lame.close(flags);
  if (!mp3.commit()) {
    result.Error = QStringLiteral("%1 cannot be written: %2").arg(Mp3File, mp3.errorString());
    return result;
  }
  result.Ok = true;
  return result;
}
