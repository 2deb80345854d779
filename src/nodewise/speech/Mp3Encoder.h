#pragma once

// MP3 encoding of a WAV file with LAME, loaded by name at run time.
//
// The library is "libmp3lame.so.0" (the environment variable NW_LAME_LIBRARY names another file,
// for instance one that does not exist, to run without it); it is loaded for each encoding and
// released afterwards, so a program runs without it and encodes as soon as it is installed.
//
// Encoding is constant bit rate at the given rate, the WAV's own sample rate, mono for a
// one-channel WAV and stereo otherwise, quality 2, copyright and original bits set, no CRC, no
// private bit, no VBR header. Input: 16-bit PCM WAV (RIFF/WAVE with a "fmt " chunk, then the
// "data" chunk; chunks between them are skipped).
//
// The MP3 file is written beside its final name and renamed onto it when complete: whatever
// happens (an error, an abort, a crash), a reader never sees half a file, and an existing file is
// replaced whole or not at all.

#include <QString>

#include <functional>

struct TMp3EncodeResult {
  bool Ok = false;
  bool Aborted = false;
  // For a user: what went wrong; empty when Ok or aborted.
  QString Error;
};

// The library name that is loaded.
QString LameLibraryName();
// Whether the library loads and has every entry point used.
bool LameAvailable();

// Encodes WaveFile into Mp3File at BitRate kbit/s. Progress (0 to 100 over the data read) is
// reported every 64 chunks of input; returning false from it aborts the encoding.
TMp3EncodeResult EncodeWavToMP3(const QString& WaveFile, const QString& Mp3File, int BitRate,
                                const std::function<bool(int Percent)>& Progress);
