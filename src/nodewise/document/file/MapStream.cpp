/*
 * Implements the reader and writer primitives for map files. The reader holds the whole file and a
 * position, and each read first checks its byte count against what remains. On the first
 * inconsistency it throws TMapFileDamage with the offset it reached, so callers continue only
 * after a read succeeded. The version set on the reader decides how text is decoded. The writer
 * appends to the caller's byte array and always writes strings as UTF-8.
 */
#include "MapStream.h"

#include "Cp1252.h"

#include <algorithm>
#include <bit>

// Integers are copied with memcpy straight from the file bytes, which gives the right value only
// on a little-endian host.
static_assert(std::endian::native == std::endian::little,
              "map files hold little-endian memory images of their fields");

QString TMapFileDamage::Reason() const {
  return QStringLiteral("damaged at byte %1: %2").arg(Offset).arg(What);
}

TMapFileReader::TMapFileReader(const QByteArray& data, int version)
    : FData(data), FVersion(version) {}

void TMapFileReader::Seek(qint64 pos) {
  // Seeking to exactly the end is allowed. A bad target is reported at the current position, since
  // the target itself is no place in the file.
  if (pos < 0 || pos > FData.size())
    FailAt(FPos, QStringLiteral("seek outside the file"));
  FPos = pos;
}

void TMapFileReader::Fail(const QString& what) const {
  FailAt(FPos, what);
}

void TMapFileReader::FailAt(qint64 offset, const QString& what) const {
  throw TMapFileDamage{offset, what};
}

std::uint8_t TMapFileReader::ReadByte(const char* what) {
  if (Remaining() < 1)
    Fail(QStringLiteral("the file ends inside %1").arg(QLatin1String(what)));
  return static_cast<std::uint8_t>(FData.at(FPos++));
}

std::int32_t TMapFileReader::ReadInt32(const char* what) {
  if (Remaining() < 4)
    Fail(QStringLiteral("the file ends inside %1").arg(QLatin1String(what)));
  std::int32_t value;
  std::memcpy(&value, FData.constData() + FPos, 4);
  FPos += 4;
  return value;
}

std::int32_t TMapFileReader::ReadCount(const char* what, qint64 minItemBytes) {
  const qint64 at = FPos;
  const std::int32_t n = ReadInt32(what);
  if (n < 0)
    FailAt(at, QStringLiteral("negative %1 (%2)").arg(QLatin1String(what)).arg(n));
  // Dividing the rest, rather than multiplying the count, cannot overflow: with 1000 bytes left
  // and 68 bytes per item, 14 items pass and 15 fail. A minItemBytes of zero skips this check.
  if (minItemBytes > 0 && qint64(n) > Remaining() / minItemBytes)
    FailAt(at, QStringLiteral("%1 %2 is more than the rest of the file can hold")
                   .arg(QLatin1String(what))
                   .arg(n));
  return n;
}

QByteArray TMapFileReader::ReadBytes(qint64 n, const char* what) {
  if (n < 0 || n > Remaining())
    Fail(QStringLiteral("the file ends inside %1").arg(QLatin1String(what)));
  QByteArray bytes = FData.mid(FPos, n);
  FPos += n;
  return bytes;
}

void TMapFileReader::Skip(qint64 n, const char* what) {
  if (n < 0 || n > Remaining())
    Fail(QStringLiteral("the file ends inside %1").arg(QLatin1String(what)));
  FPos += n;
}

void TMapFileReader::ReadSized(void* field, qint64 size, const char* what) {
  const qint64 at = FPos;
  const std::int32_t n = ReadInt32(what);
  if (n < 0)
    FailAt(at, QStringLiteral("negative size of %1 (%2)").arg(QLatin1String(what)).arg(n));
  if (n > Remaining())
    FailAt(at, QStringLiteral("size of %1 (%2) runs past the end of the file")
                   .arg(QLatin1String(what))
                   .arg(n));
  // Only min(n, size) bytes are copied, but the position moves by n. For a 4-byte field stored
  // with n = 8, the last 4 bytes are skipped; with n = 1, only the first byte changes and the rest
  // keeps what the caller put there.
  std::memcpy(field, FData.constData() + FPos, std::size_t(std::min<qint64>(n, size)));
  FPos += n;
}

void TMapFileReader::ReadSizedBool(bool& value, const char* what) {
  // The byte starts as the current value, so a stored size of zero leaves the flag as it was.
  std::uint8_t b = value ? 1 : 0;
  ReadSized(&b, 1, what);
  value = b != 0;
}

QString TMapFileReader::DecodeText(const char* data, qsizetype size) const {
  if (FVersion >= MapFileVersion::Utf8)
    return QString::fromUtf8(data, size);
  return DecodeCp1252(data, size);
}

std::int32_t TMapFileReader::ReadSizeField(const char* what, const char* noun) {
  const qint64 at = FPos;
  const std::int32_t n = ReadInt32(what);
  if (n < 0)
    FailAt(at, QStringLiteral("negative %1 of %2 (%3)")
                   .arg(QLatin1String(noun), QLatin1String(what))
                   .arg(n));
  if (n > Remaining())
    FailAt(at, QStringLiteral("%1 of %2 (%3) runs past the end of the file")
                   .arg(QLatin1String(noun), QLatin1String(what))
                   .arg(n));
  return n;
}

QString TMapFileReader::ReadString(const char* what) {
  const std::int32_t n = ReadSizeField(what, "length");
  // ReadSizeField has already checked that n bytes remain, so decoding reads only inside the data.
  const QString text = DecodeText(FData.constData() + FPos, n);
  FPos += n;
  return text;
}

QByteArray TMapFileReader::ReadBlob(const char* what) {
  const std::int32_t n = ReadSizeField(what, "size");
  QByteArray bytes = FData.mid(FPos, n);
  FPos += n;
  return bytes;
}

void TMapFileWriter::WriteInt32(std::int32_t value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  FOut.append(bytes, 4);
}

void TMapFileWriter::WriteSized(const void* field, std::int32_t size) {
  WriteInt32(size);
  FOut.append(static_cast<const char*>(field), size);
}

void TMapFileWriter::WriteString(const QString& text) {
  WriteBlob(text.toUtf8());
}

void TMapFileWriter::WriteBlob(const QByteArray& bytes) {
  WriteInt32(std::int32_t(bytes.size()));
  FOut.append(bytes);
}
