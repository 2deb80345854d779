#pragma once

// What the speech tests share: a silent stand-in for the sound device whatever the machine has,
// bounded waits that keep the event loop running, and a reader of the WAV files the layer writes.

#include "WaitFor.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace sptest {

// Tests never play sound: the device output runs silently in real time.
inline const bool SilentOutput = [] {
  qputenv("NW_SPEECH_OUTPUT", "silent");
  return true;
}();

using nwtest::WaitFor;

struct TWave {
  bool Valid = false;
  int Rate = 0;
  int Channels = 0;
  int Bits = 0;
  std::vector<int16_t> Samples;

  double Seconds() const { return Rate ? double(Samples.size()) / Rate : 0; }
  int Peak() const {
    int peak = 0;
    for (const int16_t s : Samples)
      peak = std::max(peak, std::abs(int(s)));
    return peak;
  }
};

// Reads a canonical 44-byte-header PCM WAV file, checking that its sizes agree with the file.
inline TWave ReadWave(const QString& Path) {
  TWave w;
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly))
    return w;
  const QByteArray b = f.readAll();
  if (b.size() < 44 || !b.startsWith("RIFF") || b.mid(8, 8) != "WAVEfmt " || b.mid(36, 4) != "data")
    return w;
  const auto le32 = [&](int at) { return qFromLittleEndian<quint32>(b.constData() + at); };
  const auto le16 = [&](int at) { return qFromLittleEndian<quint16>(b.constData() + at); };
  if (le32(4) != quint32(b.size() - 8) || le32(40) != quint32(b.size() - 44) || le16(20) != 1)
    return w;
  w.Channels = le16(22);
  w.Rate = static_cast<int>(le32(24));
  w.Bits = le16(34);
  w.Samples.resize(static_cast<size_t>((b.size() - 44) / 2));
  for (size_t i = 0; i < w.Samples.size(); ++i)
    w.Samples[i] = static_cast<int16_t>(le16(44 + static_cast<int>(i) * 2));
  w.Valid = true;
  return w;
}

// Whether a position (0-based) is where a word starts: a letter, digit or symbol not preceded by
// one of those.
inline bool IsWordStart(const QString& Text, int Position) {
  if (Position < 0 || Position >= Text.size())
    return false;
  const auto wordChar = [](QChar c) {
    return c.isLetterOrNumber() || c.isSurrogate() || c.isMark();
  };
  if (!wordChar(Text[Position]))
    return false;
  return Position == 0 || !wordChar(Text[Position - 1]);
}

} // namespace sptest
