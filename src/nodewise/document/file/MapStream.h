#pragma once

// The primitive encodings of map files: little-endian int32 values, sized fields, strings and
// blobs (see MapFile.h for the layout built from them).
//
// The reader works on the whole file in memory and trusts nothing it reads: every count, size and
// index is checked against what remains before anything is allocated or copied, and the first
// inconsistency throws TMapFileDamage with the byte offset where it was found. The loader catches
// it and turns it into a result, so a damaged file never half-loads.

#include "MapTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <type_traits>

// The first four bytes of every map file, "NWM" and 0x1A, read as one little-endian int32.
inline constexpr std::int32_t MapFileMagic = 0x1A4D574E;
// The version byte of a map file is the ordinal of TNWFormatVersion. Each constant names the
// first version whose files hold a part; a reader reads that part when the file's version is at
// least the constant.
namespace MapFileVersion {
inline constexpr int Properties = nwFmtVersion002;  // map properties, comments; node CustomImg
inline constexpr int DrawOver = nwFmtVersion003;    // relation DrawOver
inline constexpr int DeepText = nwFmtVersion004;    // node deep text
inline constexpr int Links = nwFmtVersion005;       // node links
inline constexpr int Structure = nwFmtVersion006;   // HasStructure and the reading-order entries
inline constexpr int EntryLevel = nwFmtVersion007;  // the level of each reading-order entry
inline constexpr int HasDeep = nwFmtVersion008;     // node HasDeep
inline constexpr int Transparent = nwFmtVersion009; // node Transparent
inline constexpr int LangNumber = nwFmtVersion010;  // language of nodes and relations, a number
inline constexpr int Edited = nwFmtVersion011;      // structure Edited flag
inline constexpr int FrameImage = nwFmtVersion012;  // node FrameImage
inline constexpr int RichTitles = nwFmtVersion013;  // rich titles and HasTitle
inline constexpr int Tables = nwFmtVersion014;      // table count, table records, node table fields
inline constexpr int Utf8 = nwFmtVersion015;        // UTF-8 strings; the image extension a string
inline constexpr int LangString = nwFmtVersion016;  // language as a five-character string
// The version written by this program; older ones are read.
inline constexpr int Current = nwFmtVersion016;
} // namespace MapFileVersion

struct TMapFileDamage {
  qint64 Offset = 0;
  QString What;
  // "damaged at byte N: what"
  QString Reason() const;
};

class TMapFileReader {
public:
  explicit TMapFileReader(const QByteArray& data, int version = MapFileVersion::Current);

  // The version in force decides how strings are decoded.
  int Version() const { return FVersion; }
  void SetVersion(int version) { FVersion = version; }

  qint64 Pos() const { return FPos; }
  qint64 Size() const { return FData.size(); }
  qint64 Remaining() const { return FData.size() - FPos; }
  bool AtEnd() const { return FPos >= FData.size(); }
  // Only to positions already inside the data (going back after a look-ahead).
  void Seek(qint64 pos);

  [[noreturn]] void Fail(const QString& what) const;
  [[noreturn]] void FailAt(qint64 offset, const QString& what) const;

  std::uint8_t ReadByte(const char* what);
  std::int32_t ReadInt32(const char* what);
  // A count of items that each take at least minItemBytes of the rest of the file; anything
  // negative or larger than the rest could hold is damage.
  std::int32_t ReadCount(const char* what, qint64 minItemBytes);
  // n raw bytes, n checked against the rest of the file.
  QByteArray ReadBytes(qint64 n, const char* what);
  void Skip(qint64 n, const char* what);

  // A sized field: the stored count n, then n bytes of which the first min(n, size) fill the
  // start of the field; a longer stored value is skipped past the field (older programs wrote
  // shorter records, never longer ones, so the excess is no data of ours).
  void ReadSized(void* field, qint64 size, const char* what);
  template <typename T> void ReadSizedValue(T& value, const char* what) {
    static_assert(std::is_trivially_copyable_v<T> && !std::is_same_v<T, bool>);
    ReadSized(&value, sizeof(T), what);
  }
  // A one-byte Boolean field: any non-zero byte is true.
  void ReadSizedBool(bool& value, const char* what);
  // A four-byte integer field.
  void ReadSizedInt(std::int32_t& value, const char* what) { ReadSizedValue(value, what); }

  // A string in the encoding of the version in force (UTF-8 from version 14, else Windows-1252).
  QString ReadString(const char* what);
  // A length or size field: checked to be neither negative nor past the end of the file.
  std::int32_t ReadSizeField(const char* what, const char* noun);
  // A blob copied verbatim.
  QByteArray ReadBlob(const char* what);

  // Decodes bytes of the file as the version in force says.
  QString DecodeText(const char* data, qsizetype size) const;

private:
  const QByteArray FData;
  qint64 FPos = 0;
  int FVersion;
};

// Appends the encodings to a byte array; strings always as UTF-8.
class TMapFileWriter {
public:
  explicit TMapFileWriter(QByteArray& out) : FOut(out) {}

  void WriteByte(std::uint8_t value) { FOut.append(char(value)); }
  void WriteInt32(std::int32_t value);
  void WriteBytes(const QByteArray& bytes) { FOut.append(bytes); }
  void WriteSized(const void* field, std::int32_t size);
  void WriteSizedInt(std::int32_t value) { WriteSized(&value, sizeof value); }
  void WriteSizedBool(bool value) {
    const std::uint8_t b = value ? 1 : 0;
    WriteSized(&b, 1);
  }
  void WriteSizedByte(std::uint8_t value) { WriteSized(&value, 1); }
  void WriteString(const QString& text);
  void WriteBlob(const QByteArray& bytes);

private:
  QByteArray& FOut;
};
