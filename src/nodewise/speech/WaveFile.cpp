/*
 * Reads and writes 16-bit PCM WAV files. ReadWaveHeader walks the RIFF chunks until it reaches the
 * format and the start of the sample data. TWaveWriter writes through a QSaveFile: the constructor
 * writes a header with a zero data length, Append, AppendFile and AppendSilence add samples and
 * count them in FDataBytes, and Commit rewrites the header with the real size before putting the
 * file in place. Once FError is set, IsOpen is false and every later append fails. A writer
 * destroyed without a successful Commit cancels its file, so the target name is left as it was.
 */
#include "WaveFile.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

namespace {

// The canonical PCM header: a 12-byte RIFF preamble, a 24-byte "fmt " chunk and the 8-byte header
// of the "data" chunk.
constexpr int HeaderSize = 44;

uint32_t Le32(const char* p) {
  return qFromLittleEndian<uint32_t>(p);
}

uint16_t Le16(const char* p) {
  return qFromLittleEndian<uint16_t>(p);
}

QByteArray Header(uint32_t SampleRate, int Channels, qint64 DataBytes) {
  QByteArray h(HeaderSize, '\0');
  char* p = h.data();
  // The RIFF size counts every byte after its own 8 bytes (44 - 8 = 36 plus the data), so the data
  // length is capped to keep that sum within 32 bits.
  const uint32_t data = uint32_t(std::min<qint64>(DataBytes, 0xFFFFFFFFLL - 36));
  memcpy(p, "RIFF", 4);
  qToLittleEndian<uint32_t>(36 + data, p + 4);
  memcpy(p + 8, "WAVEfmt ", 8);
  qToLittleEndian<uint32_t>(16, p + 16);
  qToLittleEndian<uint16_t>(1, p + 20);
  qToLittleEndian<uint16_t>(uint16_t(Channels), p + 22);
  qToLittleEndian<uint32_t>(SampleRate, p + 24);
  // Byte rate is rate × channels × 2 bytes per sample, e.g. 16000 Hz mono gives 32000 bytes per
  // second.
  qToLittleEndian<uint32_t>(SampleRate * uint32_t(Channels) * 2, p + 28);
  qToLittleEndian<uint16_t>(uint16_t(Channels * 2), p + 32);
  qToLittleEndian<uint16_t>(16, p + 34);
  memcpy(p + 36, "data", 4);
  qToLittleEndian<uint32_t>(data, p + 40);
  return h;
}

} // namespace

bool ReadWaveHeader(QIODevice& Device, TWaveInfo& Info) {
  const QByteArray riff = Device.read(12);
  if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
    return false;
  bool haveFormat = false;
  // A bounded number of chunks: a damaged file cannot keep the reader going.
  for (int i = 0; i < 64; ++i) {
    const QByteArray chunk = Device.read(8);
    if (chunk.size() != 8)
      return false;
    const qint64 size = Le32(chunk.constData() + 4);
    if (chunk.startsWith("fmt ")) {
      if (size < 16 || size > 4096)
        return false;
      // RIFF chunks are padded to an even size; reading the pad byte too (a size of 17 reads 18)
      // leaves the device on the next chunk header.
      const QByteArray fmt = Device.read(size + (size & 1));
      if (fmt.size() < size)
        return false;
      Info.Format = Le16(fmt.constData());
      Info.Channels = Le16(fmt.constData() + 2);
      Info.SampleRate = Le32(fmt.constData() + 4);
      Info.BitsPerSample = Le16(fmt.constData() + 14);
      haveFormat = true;
    } else if (chunk.startsWith("data")) {
      if (!haveFormat || Info.Format != 1 || Info.Channels <= 0 || Info.SampleRate == 0)
        return false;
      // The declared size is cut to the bytes actually left in the file, so a header that
      // overstates its data cannot make readers run past the end.
      const qint64 rest = Device.size() - Device.pos();
      Info.DataSize = std::min(size, rest);
      return true;
    } else if (!Device.seek(Device.pos() + size + (size & 1))) {
      return false;
    }
  }
  return false;
}

TWaveWriter::TWaveWriter(const QString& FileName, uint32_t SampleRate, int Channels)
    : FFile(std::make_unique<QSaveFile>(FileName)), FSampleRate(SampleRate), FChannels(Channels) {
  // The zero-length header only reserves the 44 bytes; Commit overwrites it once the data size is
  // known.
  if (!FFile->open(QIODevice::WriteOnly) ||
      FFile->write(Header(SampleRate, Channels, 0)) != HeaderSize)
    FError = FFile->errorString();
}

TWaveWriter::~TWaveWriter() {
  // Commit resets FFile after success, so only an unfinished file reaches this and its temporary
  // copy is discarded.
  if (FFile)
    FFile->cancelWriting();
}

bool TWaveWriter::IsOpen() const {
  return FError.isEmpty() && FFile->isOpen();
}

QString TWaveWriter::ErrorString() const {
  return FError;
}

bool TWaveWriter::Append(const QByteArray& Pcm) {
  if (!IsOpen())
    return false;
  if (FFile->write(Pcm) != Pcm.size()) {
    FError = FFile->errorString();
    return false;
  }
  FDataBytes += Pcm.size();
  return true;
}

bool TWaveWriter::AppendFile(const QString& WaveFile) {
  QFile in(WaveFile);
  TWaveInfo info;
  // Samples are copied byte for byte, so the source must match this writer's sample size, channels
  // and rate exactly.
  if (!in.open(QIODevice::ReadOnly) || !ReadWaveHeader(in, info) || info.BitsPerSample != 16 ||
      info.Channels != FChannels || info.SampleRate != FSampleRate) {
    FError = QStringLiteral("%1 is not a WAV file of %2 Hz").arg(WaveFile).arg(FSampleRate);
    return false;
  }
  qint64 left = info.DataSize;
  while (left > 0) {
    // The copy runs in blocks of at most 1 MiB; a read that returns nothing ends the loop with
    // true.
    const QByteArray block = in.read(std::min<qint64>(left, 1 << 20));
    if (block.isEmpty())
      break;
    if (!Append(block))
      return false;
    left -= block.size();
  }
  return true;
}

bool TWaveWriter::AppendSilence(int Milliseconds) {
  // A negative duration counts as 0. For example, 500 ms at 16000 Hz is 8000 frames, which is
  // 16000 bytes in mono.
  const qint64 frames = qint64(FSampleRate) * std::max(0, Milliseconds) / 1000;
  return Append(QByteArray(frames * FChannels * 2, '\0'));
}

qint64 TWaveWriter::Milliseconds() const {
  // For example, 32000 bytes at 16000 Hz mono is 1000 ms.
  return FDataBytes * 1000 / (qint64(FSampleRate) * FChannels * 2);
}

bool TWaveWriter::Commit() {
  if (!IsOpen())
    return false;
  if (!FFile->seek(0) || FFile->write(Header(FSampleRate, FChannels, FDataBytes)) != HeaderSize ||
      !FFile->commit()) {
    FError = FFile->errorString();
    return false;
  }
  // Dropping the committed save file keeps the destructor from cancelling it.
  FFile.reset();
  return true;
}
