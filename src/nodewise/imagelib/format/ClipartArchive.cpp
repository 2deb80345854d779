/*
 * Reads and writes the clip-art archive. Reading goes through TIndexReader, which counts down the
 * bytes the device holds, so no field or length byte can run past the end. ReadClipartIndex checks
 * each count against both the fixed limits and the bytes left before it reserves, so allocations
 * stay bounded by the file's size. TClipartWriter::Write first encodes every name and sums the
 * index size, because data begins right after the index. It then writes the index and the bytes in
 * the same category and image order in which it assigned the offsets.
 */
#include "ClipartArchive.h"

#include <Cp1252.h>

#include <QIODevice>
#include <QtEndian>

namespace {

constexpr std::uint8_t ScrambleKey = 0xA7;

// Reads the index through the device's own buffering, never past the size it was given.
class TIndexReader {
public:
  // FLeft starts at the whole device size, header included, because reading starts at offset 0.
  TIndexReader(QIODevice& Device, qint64 Size) : FDevice(Device), FLeft(Size) {}

  bool ReadU32(std::uint32_t& Value) {
    char b[4];
    if (!ReadRaw(b, 4))
      return false;
    Value = qFromLittleEndian<std::uint32_t>(b);
    return true;
  }

  bool ReadName(QString& Name) {
    char length = 0;
    if (!ReadRaw(&length, 1))
      return false;
    // The length byte is taken as unsigned, so it ranges over 0..255; a byte 0xC8 asks for 200
    // bytes instead of a negative count.
    QByteArray coded(static_cast<unsigned char>(length), Qt::Uninitialized);
    if (!ReadRaw(coded.data(), coded.size()))
      return false;
    Name = DecodeClipartName(coded);
    return true;
  }

  bool ReadRecord(TClipartRecord& R) {
    return ReadU32(R.ImageOffset) && ReadU32(R.ImageSize) && ReadU32(R.ThumbOffset) &&
           ReadU32(R.ThumbSize);
  }

  qint64 Left() const { return FLeft; }

private:
  bool ReadRaw(char* Data, qint64 Size) {
    // A request past the bytes left fails before touching the device; FLeft drops only when the
    // full amount arrived.
    if (Size > FLeft)
      return false;
    if (Size == 0)
      return true;
    if (FDevice.read(Data, Size) != Size)
      return false;
    FLeft -= Size;
    return true;
  }

  QIODevice& FDevice;
  qint64 FLeft;
};

bool InsideFile(std::uint32_t Offset, std::uint32_t Size, std::uint32_t Limit, qint64 FileSize) {
  // A zero size (no thumbnail) needs no offset check. The sum is formed in 64 bits so that it
  // cannot wrap: 0xFFFFFFF0 + 0x20 stays above any real size.
  if (Size > Limit)
    return false;
  return Size == 0 || qint64(Offset) + qint64(Size) <= FileSize;
}

void PutU32(QByteArray& Out, std::uint32_t Value) {
  char b[4];
  qToLittleEndian(Value, b);
  Out.append(b, 4);
}

} // namespace

std::uint8_t ScrambleByte(std::uint8_t Plain) {
  // XOR, then a left rotation by three bits; both steps are reversible, so UnscrambleByte rotates
  // right by three and XORs. Example: 0x00 becomes 0xA7 and then 0x3D.
  const std::uint8_t x = Plain ^ ScrambleKey;
  return std::uint8_t((x << 3) | (x >> 5));
}

std::uint8_t UnscrambleByte(std::uint8_t Coded) {
  const std::uint8_t x = std::uint8_t((Coded >> 3) | (Coded << 5));
  return x ^ ScrambleKey;
}

std::optional<QByteArray> EncodeClipartName(const QString& Name) {
  QByteArray bytes = EncodeCp1252(Name);
  // The limit applies to the encoded bytes, since one length byte must hold their count.
  if (bytes.size() > 255)
    return std::nullopt;
  for (char& b : bytes)
    b = char(ScrambleByte(std::uint8_t(b)));
  return bytes;
}

QString DecodeClipartName(const QByteArray& Coded) {
  QByteArray plain(Coded.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < Coded.size(); ++i)
    plain[i] = char(UnscrambleByte(std::uint8_t(Coded[i])));
  return DecodeCp1252(plain);
}

std::optional<TClipartIndex> ReadClipartIndex(QIODevice& Device) {
  if (!Device.isOpen() || !Device.seek(0))
    return std::nullopt;
  const qint64 fileSize = Device.size();
  TIndexReader in(Device, fileSize);
  std::uint32_t magic = 0, count = 0;
  // The magic is checked before the count is read, so a foreign file fails at the first field.
  if (!in.ReadU32(magic) || magic != ClipartMagic || !in.ReadU32(count))
    return std::nullopt;
  // Each category takes at least five bytes of index; a larger count cannot be true.
  if (count > ClipartMaxCategories || qint64(count) * 5 > in.Left())
    return std::nullopt;
  TClipartIndex index;
  index.reserve(count);
  // Kept in 64 bits across all categories, so the image limit covers the whole archive and the sum
  // of many counts cannot wrap.
  std::uint64_t total = 0;
  for (std::uint32_t c = 0; c < count; ++c) {
    TClipartIndexCategory category;
    std::uint32_t images = 0;
    if (!in.ReadName(category.Name) || !in.ReadU32(images))
      return std::nullopt;
    // An image takes at least 17 bytes of index.
    total += images;
    // This runs before the reserve below, so a claim of 1,000,000 images in a file of a few
    // kilobytes fails here instead of allocating.
    if (total > ClipartMaxImages || qint64(images) * 17 > in.Left())
      return std::nullopt;
    category.Images.reserve(images);
    for (std::uint32_t i = 0; i < images; ++i) {
      TClipartEntry entry;
      if (!in.ReadName(entry.Name) || !in.ReadRecord(entry.Record))
        return std::nullopt;
      const TClipartRecord& r = entry.Record;
      // One bad record fails the whole index; a partial index is never returned.
      if (!InsideFile(r.ImageOffset, r.ImageSize, ClipartMaxImageSize, fileSize) ||
          !InsideFile(r.ThumbOffset, r.ThumbSize, ClipartMaxThumbSize, fileSize))
        return std::nullopt;
      category.Images.push_back(std::move(entry));
    }
    index.push_back(std::move(category));
  }
  return index;
}

QByteArray ReadClipartBytes(QIODevice& Device, std::uint32_t Offset, std::uint32_t Size) {
  // The range is checked against the device's present size, because the file may have shrunk since
  // its index was read; seek is reached only for a range inside it.
  if (Size == 0 || !Device.isOpen() || qint64(Offset) + qint64(Size) > Device.size() ||
      !Device.seek(Offset))
    return {};
  QByteArray bytes = Device.read(Size);
  // read can return fewer bytes at the end of the file or on an error; a short read gives empty.
  if (bytes.size() != qsizetype(Size))
    return {};
  return bytes;
}

bool TClipartWriter::Write(QIODevice& Device, QString* Error) const {
  auto fail = [&](const QString& Why) {
    if (Error)
      *Error = Why;
    return false;
  };
  if (Categories.size() > ClipartMaxCategories)
    return fail(QStringLiteral("too many categories"));

  // The index comes first, and its size fixes where the data begins.
  QByteArray index;
  std::vector<QByteArray> codedCategories;
  std::vector<std::vector<QByteArray>> codedImages;
  // Starts at 8 for the magic and the category count. Each category adds a length byte, its name
  // and a u32; each image adds a length byte, its name and a 16-byte record. One category "A"
  // holding "B.SVG" gives 8 + 6 + 22 = 36, so the first picture starts at byte 36.
  std::uint64_t indexSize = 8;
  std::uint64_t images = 0;
  for (const TCategory& c : Categories) {
    const auto name = EncodeClipartName(c.Name);
    if (!name)
      return fail(QStringLiteral("category name too long: %1").arg(c.Name));
    codedCategories.push_back(*name);
    indexSize += 1 + name->size() + 4;
    codedImages.emplace_back();
    for (const TImage& i : c.Images) {
      const auto imageName = EncodeClipartName(i.Name);
      if (!imageName)
        return fail(QStringLiteral("image name too long: %1").arg(i.Name));
      if (i.Data.size() > qsizetype(ClipartMaxImageSize) ||
          i.Thumb.size() > qsizetype(ClipartMaxThumbSize))
        return fail(QStringLiteral("picture too large: %1").arg(i.Name));
      codedImages.back().push_back(*imageName);
      indexSize += 1 + imageName->size() + 16;
      ++images;
    }
  }
  if (images > ClipartMaxImages)
    return fail(QStringLiteral("too many images"));

  // Every check up to the first write runs before anything reaches the device, so only a device
  // error can leave a partial archive.
  std::uint64_t offset = indexSize;
  PutU32(index, ClipartMagic);
  PutU32(index, std::uint32_t(Categories.size()));
  for (std::size_t c = 0; c < Categories.size(); ++c) {
    index.append(char(codedCategories[c].size()));
    index.append(codedCategories[c]);
    PutU32(index, std::uint32_t(Categories[c].Images.size()));
    for (std::size_t i = 0; i < Categories[c].Images.size(); ++i) {
      const TImage& image = Categories[c].Images[i];
      index.append(char(codedImages[c][i].size()));
      index.append(codedImages[c][i]);
      const std::uint64_t imageOffset = offset;
      offset += image.Data.size();
      // An empty thumbnail is recorded as offset 0 and size 0, which the reader accepts.
      const std::uint64_t thumbOffset = image.Thumb.isEmpty() ? 0 : offset;
      offset += image.Thumb.size();
      // Checked after each image, so the casts to u32 below cannot truncate.
      if (offset > 0xFFFFFFFFull)
        return fail(QStringLiteral("the archive would pass 4 GiB"));
      PutU32(index, std::uint32_t(imageOffset));
      PutU32(index, std::uint32_t(image.Data.size()));
      PutU32(index, std::uint32_t(thumbOffset));
      PutU32(index, std::uint32_t(image.Thumb.size()));
    }
  }
  if (Device.write(index) != index.size())
    return fail(Device.errorString());
  // Each picture's bytes and then its thumbnail are written in the order in which their offsets
  // were assigned above.
  for (const TCategory& c : Categories) {
    for (const TImage& i : c.Images) {
      if (Device.write(i.Data) != i.Data.size() || Device.write(i.Thumb) != i.Thumb.size())
        return fail(Device.errorString());
    }
  }
  return true;
}
