/*
 * Keeps a list of strings in a named shared block as a little-endian 32-bit byte count followed by
 * UTF-16LE text. The block can also be used raw. The constructor opens the block once.
 * StoreStrings encodes the list into the FMStream scratch buffer, checks that it fits, writes the
 * count with release order and then copies the text. ReadStrings loads the count with acquire
 * order, checks it against the block, copies the bytes out and then decodes them. ReadStringOf
 * does the same read through a temporary block instead of the one this object holds.
 */
#include "mod_SharedMemory.h"

#include "mod_IpcLog.h"

#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// Size of the leading count. A block smaller than this cannot hold a store, so every store or read
// on it returns false.
constexpr uint32_t CountSize = 4;

// The count is written before the text and read once, as one value.
std::atomic_ref<uint32_t> CountOf(void* base) {
  return std::atomic_ref<uint32_t>(*static_cast<uint32_t*>(base));
}

} // namespace

TSharedMemory::TSharedMemory(const QString& aGUID, uint32_t aSize) : FGUID(aGUID), FBufSize(aSize) {
  FInitialized = FBlock.Open(aGUID, aSize);
  // IsFirst can be true only when the block was opened.
  FIsFirst = FInitialized && FBlock.IsFirst();
}

TSharedMemory::~TSharedMemory() {
  Destroy();
}

void TSharedMemory::Destroy() {
  FBlock.Close();
  FInitialized = false;
  FMStream.clear();
}

QByteArray TSharedMemory::EncodeStrings(const QStringList& List) {
  QByteArray out;
  // The byte-order mark always comes first, so an empty list encodes to these 2 bytes alone.
  out.append("\xFF\xFE", 2);
  static const char16_t crlf[2] = {u'\r', u'\n'};
  for (const QString& s : List) {
    // The host is little-endian (checked where the wire records are declared), so UTF-16 code
    // units go out as they are.
    out.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    // Every string, including the last, ends in CR LF. DecodeStrings ignores a break at the very
    // end, so a list whose strings hold no breaks comes back with the same number of strings.
    out.append(reinterpret_cast<const char*>(crlf), 4);
  }
  return out;
}

QStringList TSharedMemory::DecodeStrings(const QByteArray& Bytes) {
  QStringList list;
  qsizetype start = 0;
  if (Bytes.size() >= 2 && uchar(Bytes[0]) == 0xFF && uchar(Bytes[1]) == 0xFE)
    start = 2;
  // The division drops an odd trailing byte: 9 bytes with the mark give (9 - 2) / 2 = 3 code
  // units.
  const qsizetype units = (Bytes.size() - start) / 2;
  QString text(units, Qt::Uninitialized);
  for (qsizetype i = 0; i < units; ++i)
    text[i] = QChar(qFromLittleEndian<quint16>(Bytes.constData() + start + 2 * i));

  qsizetype lineStart = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n')
      continue;
    list.append(text.mid(lineStart, i - lineStart));
    // A CR directly followed by LF is one break, while a lone CR or LF is a break of its own, so
    // "a\r\rb" gives "a", "", "b".
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
      ++i;
    lineStart = i + 1;
  }
  // Text after the last break is a line of its own; nothing is added when the text ends in a
  // break.
  if (lineStart < text.size())
    list.append(text.mid(lineStart));
  return list;
}

bool TSharedMemory::StoreString(const QString& S) {
  return StoreStrings(QStringList{S});
}

bool TSharedMemory::StoreStrings(const QStringList& List) {
  void* base = GetMemPtr();
  if (!base || FBufSize < CountSize)
    return false;
  FMStream = EncodeStrings(List);
  // For example, a 64-byte block holds at most 60 text bytes. A list that does not fit leaves the
  // block untouched, though FMStream now holds the new encoding.
  if (static_cast<quint64>(FMStream.size()) > FBufSize - CountSize)
    return false;
  const uint32_t n = static_cast<uint32_t>(FMStream.size());
  CountOf(base).store(qToLittleEndian(n), std::memory_order_release);
  std::memcpy(static_cast<char*>(base) + CountSize, FMStream.constData(), n);
  return true;
}

bool TSharedMemory::ReadStrings(QStringList& List) {
  List.clear();
  FMStream.clear();
  void* base = GetMemPtr();
  if (!base || FBufSize < CountSize)
    return false;
  const uint32_t n = qFromLittleEndian(CountOf(base).load(std::memory_order_acquire));
  // The count was written by another process; trusting a larger one would copy past the end of the
  // mapping.
  if (n > FBufSize - CountSize) {
    qCWarning(lcIpc, "string store %s: count %u exceeds the block of %u bytes, dropped",
              qPrintable(FGUID), n, FBufSize);
    return false;
  }
  // Copy first: another process may write the block while it is decoded.
  FMStream = QByteArray(static_cast<const char*>(base) + CountSize, n);
  List = DecodeStrings(FMStream);
  return true;
}

bool TSharedMemory::ReadString(QString& S) {
  QStringList list;
  const bool ok = ReadStrings(list);
  // On failure the list is empty, so S comes back empty as well.
  S = list.join(QStringLiteral("\r\n"));
  return ok;
}

int TSharedMemory::ReadStringOf(const QString& aGUID, uint32_t aSize, QString& S) {
  S.clear();
  if (aSize < CountSize)
    return EINVAL;
  nwplatform::TShmBlock block;
  if (!block.OpenExisting(aGUID, aSize))
    return block.Error() != 0 ? block.Error() : EIO;
  uint32_t n = 0;
  if (!block.Read(0, &n, CountSize))
    return block.Error() != 0 ? block.Error() : EIO;
  n = qFromLittleEndian(n);
  if (n > aSize - CountSize) {
    qCWarning(lcIpc, "string store %s: count %u exceeds the block of %u bytes, dropped",
              qPrintable(aGUID), n, aSize);
    return EBADMSG;
  }
  // Sized from the checked count, so the read below stays inside aSize.
  QByteArray bytes(static_cast<qsizetype>(n), Qt::Uninitialized);
  if (!block.Read(CountSize, bytes.data(), n))
    return block.Error() != 0 ? block.Error() : EIO;
  S = DecodeStrings(bytes).join(QStringLiteral("\r\n"));
  return 0;
}
