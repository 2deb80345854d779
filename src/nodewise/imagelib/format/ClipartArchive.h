#pragma once

// The clip-art archive "CLIPART.BIN": an index of categories and image names followed by the
// image and thumbnail bytes the index points at. Both the build tool and the program use this
// unit, so the name coding below exists exactly once.
//
//   magic            u32 0x1A504C43 ("CLP", 0x1A), little-endian like every number here
//   category count   u32
//   per category     coded name, image count (u32), per image: coded name, TClipartRecord
//   data             image and thumbnail bytes at the offsets the records give
//
// A coded name is one length byte and that many bytes of Windows-1252 text, each byte scrambled
// by ScrambleByte. The archive is outside input (a user may damage or replace it): the reader
// never trusts a count or an offset, builds the whole index aside and hands it over only when the
// index is complete and every record lies inside the file.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QIODevice;

constexpr std::uint32_t ClipartMagic = 0x1A504C43;

// Where an image and its thumbnail lie in the archive (16 bytes on disk).
struct TClipartRecord {
  std::uint32_t ImageOffset = 0;
  std::uint32_t ImageSize = 0;
  std::uint32_t ThumbOffset = 0;
  std::uint32_t ThumbSize = 0;
};

struct TClipartEntry {
  QString Name;
  TClipartRecord Record;
};

struct TClipartIndexCategory {
  QString Name;
  std::vector<TClipartEntry> Images;
};

using TClipartIndex = std::vector<TClipartIndexCategory>;

// Limits on what one archive may claim; anything beyond is taken as damage, so that a hostile
// count never turns into a huge allocation.
constexpr std::uint32_t ClipartMaxCategories = 4096;
constexpr std::uint32_t ClipartMaxImages = 1u << 20;     // over all categories
constexpr std::uint32_t ClipartMaxImageSize = 64u << 20; // bytes of one picture
constexpr std::uint32_t ClipartMaxThumbSize = 4u << 20;  // bytes of one thumbnail BMP

// The byte transformation of coded names (a bijection on bytes); UnscrambleByte undoes it.
std::uint8_t ScrambleByte(std::uint8_t Plain);
std::uint8_t UnscrambleByte(std::uint8_t Coded);

// Names travel in Windows-1252; characters outside it become '?'. Names longer than 255 bytes
// do not fit a coded name: EncodeClipartName returns nothing for them.
std::optional<QByteArray> EncodeClipartName(const QString& Name);
QString DecodeClipartName(const QByteArray& Coded);

// Reads the index of an archive from Device (positioned anywhere; it is read from the start).
// Returns nothing for a foreign archive (wrong magic), a truncated or damaged index, counts past
// the limits, or any record whose image or thumbnail lies outside the device's size or past the
// size limits. An empty thumbnail (size 0) is allowed and means "no thumbnail".
std::optional<TClipartIndex> ReadClipartIndex(QIODevice& Device);

// Reads Size bytes at Offset; empty when the device does not hold them all (a file replaced or
// cut since its index was read).
QByteArray ReadClipartBytes(QIODevice& Device, std::uint32_t Offset, std::uint32_t Size);

// Builds an archive in memory-friendly steps: add every category and image, then Write. Image
// and thumbnail bytes are taken as they are.
class TClipartWriter {
public:
  struct TImage {
    QString Name;
    QByteArray Data;
    QByteArray Thumb;
  };
  struct TCategory {
    QString Name;
    std::vector<TImage> Images;
  };

  std::vector<TCategory> Categories;

  // Writes the archive to Device. Fails (false, with a reason in Error) when a name does not
  // fit, a picture or thumbnail is past the limits, or the archive would pass 4 GiB.
  bool Write(QIODevice& Device, QString* Error = nullptr) const;
};
