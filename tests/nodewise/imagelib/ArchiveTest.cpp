// The clip-art archive: what the writer writes the reader reads back, and a damaged or foreign
// archive gives no categories instead of a crash or a huge allocation.

#include "TCairoImage.h"
#include "TClipart.h"
#include "TPicture.h"
#include "format/ClipartArchive.h"
#include "format/ClipartThumbnail.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <set>

namespace {

// A 20 by 10 picture, twice as wide as it is tall. Drawing it into a 100 by 100 box gives 100 by
// 50, and the SVG loader reports its width as 20.
const QByteArray Svg = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                       "<rect width='20' height='10' fill='#f00'/></svg>";

// Fixture thumbnails are encoded by the same ThumbnailToBmp that the thumbnail test checks, so
// each one stored here is a 24-bit BMP.
QByteArray BmpOf(const QImage& Image) {
  return ThumbnailToBmp(Image);
}

// Each thumbnail is one solid colour, so a single pixel read back tells which thumbnail the
// archive returned.
QImage Plain(int W, int H, QRgb Colour) {
  QImage image(W, H, QImage::Format_RGB888);
  image.fill(Colour);
  return image;
}

// Category names carry an accented letter and curly apostrophes, so the test checks that non-ASCII
// names survive. Each entry is a name, the picture bytes and a thumbnail. sole.bmp gets an empty
// thumbnail, so the reader must make one from the picture itself.
TClipartWriter FixtureWriter() {
  TClipartWriter w;
  w.Categories.push_back(
      {QStringLiteral("Attivit\u00e0"),
       {{QStringLiteral("Gatto.svg"), Svg, BmpOf(Plain(4, 4, qRgb(255, 0, 0)))},
        {QStringLiteral("sole.bmp"), BmpOf(Plain(6, 3, qRgb(0, 0, 255))), QByteArray()}}});
  w.Categories.push_back(
      {QStringLiteral("Citt\u00e0 \u2019e\u2019 case"),
       {{QStringLiteral("casa.svg"), Svg, BmpOf(Plain(4, 4, qRgb(0, 255, 0)))}}});
  return w;
}

// Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros return void and cannot be
// used in a function that returns a value. A failed write still fails the test.
QByteArray FixtureBytes() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(FixtureWriter().Write(buffer));
  return bytes;
}

// Parses only the index, from memory. An empty optional means the bytes were refused, which is
// what every damage case checks.
std::optional<TClipartIndex> IndexOf(const QByteArray& Bytes) {
  QBuffer buffer;
  buffer.setData(Bytes);
  buffer.open(QIODevice::ReadOnly);
  return ReadClipartIndex(buffer);
}

// Overwrites four bytes at At with Value in little-endian order, the byte order the damage cases
// assume for counts and offsets. At plus four must lie inside Bytes.
void PutU32(QByteArray& Bytes, qsizetype At, std::uint32_t Value) {
  qToLittleEndian(Value, Bytes.data() + At);
}

} // namespace

// Decoding each of the 256 byte values gives it back, and the set of codes holding 256 members
// shows that no two bytes share a code. The written archive must then not show picture names as
// plain text.
TEST(ClipartArchive, NameScramblingIsAByteBijectionAndHidesTheNames) {
  std::set<int> seen;
  for (int b = 0; b < 256; ++b) {
    const auto coded = ScrambleByte(std::uint8_t(b));
    seen.insert(coded);
    EXPECT_EQ(UnscrambleByte(coded), b);
  }
  EXPECT_EQ(seen.size(), 256u);
  const QByteArray bytes = FixtureBytes();
  EXPECT_FALSE(bytes.contains("Gatto"));
  EXPECT_FALSE(bytes.contains("casa"));
}

TEST(ClipartArchive, WhatIsWrittenReadsBack) {
  nwtest::TTempDir dir;
  const QString file = dir.Write(QStringLiteral("CLIPART.BIN"), FixtureBytes());
  TClipart clipart;
  ASSERT_TRUE(clipart.Load(file));
  ASSERT_EQ(clipart.Count(), 2);
  EXPECT_EQ(clipart.CategoryName(0), QStringLiteral("Attivit\u00e0"));
  EXPECT_EQ(clipart.CategoryName(1), QStringLiteral("Citt\u00e0 \u2019e\u2019 case"));
  // Category lookup ignores letter case, accented capital included. GetCatList does the same and
  // gives null for an unknown name.
  EXPECT_EQ(clipart.FindCategory(QStringLiteral("ATTIVIT\u00c0")), 0);
  ASSERT_NE(clipart.GetCatList(QStringLiteral("attivit\u00e0")), nullptr);
  EXPECT_EQ(clipart.GetCatList(QStringLiteral("attivit\u00e0"))->size(), 2u);
  EXPECT_EQ(clipart.GetCatList(QStringLiteral("nothing")), nullptr);

  // Built-in paths: either separator, any letter case.
  EXPECT_TRUE(clipart.FileExists(QStringLiteral("Clipart\\Attivit\u00e0\\Gatto.svg")));
  EXPECT_TRUE(clipart.FileExists(QStringLiteral("CLIPART/ATTIVIT\u00c0/GATTO.SVG")));
  EXPECT_FALSE(clipart.FileExists(QStringLiteral("Clipart\\Attivit\u00e0\\cane.svg")));
  // ReadImageBytes returns the stored bytes as they are, here the SVG text itself.
  EXPECT_EQ(
      clipart.ReadImageBytes(QStringLiteral("clipart\\citt\u00e0 \u2019e\u2019 case\\CASA.svg")),
      Svg);

  TCairoImage image;
  ASSERT_TRUE(clipart.LoadCairoFile(image, QStringLiteral("Clipart\\Attivit\u00e0\\Gatto.svg")));
  EXPECT_TRUE(image.IsSVG());
  EXPECT_EQ(image.Width(), 20);
  TPicture picture;
  // LoadVCLFile opens the bitmap entry, 6 pixels wide, and refuses the SVG entry.
  ASSERT_TRUE(clipart.LoadVCLFile(picture, QStringLiteral("Clipart\\Attivit\u00e0\\sole.bmp")));
  EXPECT_EQ(picture.Width(), 6);
  EXPECT_FALSE(clipart.LoadVCLFile(picture, QStringLiteral("Clipart\\Attivit\u00e0\\Gatto.svg")));

  // The archive's thumbnail is shown as it is; a picture without one is reduced from itself.
  const QImage thumb = clipart.LoadThumbFile(QStringLiteral("Clipart\\Attivit\u00e0\\Gatto.svg"));
  // The stored 4 by 4 red thumbnail comes back at its own size, not scaled to PersonalThumbRes.
  ASSERT_EQ(thumb.size(), QSize(4, 4));
  EXPECT_EQ(thumb.pixel(1, 1), qRgb(255, 0, 0));
  const QImage made = clipart.LoadThumbFile(QStringLiteral("Clipart\\Attivit\u00e0\\sole.bmp"));
  // sole.bmp is 6 by 3, so it is centred as a band half the square high. The centre is blue and
  // the middle of the top row is the white margin.
  EXPECT_EQ(made.size(), QSize(PersonalThumbRes, PersonalThumbRes));
  EXPECT_EQ(made.pixel(PersonalThumbRes / 2, PersonalThumbRes / 2), qRgb(0, 0, 255));
  EXPECT_EQ(made.pixel(PersonalThumbRes / 2, 0), qRgb(255, 255, 255));

  const QImage drawn =
      clipart.LoadImage(QStringLiteral("Clipart\\Attivit\u00e0\\Gatto.svg"), QSize(100, 100));
  // The 20 by 10 SVG fitted into 100 by 100 keeps its 2:1 ratio: scaled five times it becomes 100
  // by 50, red at the centre.
  EXPECT_EQ(drawn.size(), QSize(100, 50));
  EXPECT_EQ(drawn.pixel(50, 25), qRgb(255, 0, 0));
}

TEST(ClipartArchive, DamagedOrForeignArchivesAreRefused) {
  const QByteArray good = FixtureBytes();
  ASSERT_TRUE(IndexOf(good));
  // Offsets in the fixture: magic 0, count 4, first name length 8.
  const qsizetype firstImageCount = 8 + 1 + QStringLiteral("Attivit\u00e0").size();
  const qsizetype firstRecord = firstImageCount + 4 + 1 + QStringLiteral("Gatto.svg").size();
  struct Case {
    const char* name;
    std::function<void(QByteArray&)> damage;
  } cases[] = {
      {"empty file", [](QByteArray& b) { b.clear(); }},
      {"foreign magic", [](QByteArray& b) { b[0] = 'P'; }},
      {"huge category count", [](QByteArray& b) { PutU32(b, 4, 0xFFFFFFFF); }},
      {"category count past the file", [](QByteArray& b) { PutU32(b, 4, 3000); }},
      {"huge image count", [&](QByteArray& b) { PutU32(b, firstImageCount, 0x7FFFFFFF); }},
      {"image past the end", [&](QByteArray& b) { PutU32(b, firstRecord, b.size() - 10); }},
      {"image size past the limit",
       [&](QByteArray& b) { PutU32(b, firstRecord + 4, ClipartMaxImageSize + 1); }},
      {"thumbnail offset wraps", [&](QByteArray& b) { PutU32(b, firstRecord + 8, 0xFFFFFFF0); }},
  };
  // Each case damages a fresh copy of the good bytes. Both the bare index reader and TClipart must
  // refuse it, leaving no categories and no reachable picture or thumbnail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(IndexOf(bytes));
    nwtest::TTempDir dir;
    TClipart clipart;
    EXPECT_FALSE(clipart.Load(dir.Write(QStringLiteral("CLIPART.BIN"), bytes)));
    EXPECT_EQ(clipart.Count(), 0);
    EXPECT_FALSE(clipart.FileExists(QStringLiteral("Clipart\\Attivit\u00e0\\Gatto.svg")));
    EXPECT_TRUE(
        clipart.LoadThumbFile(QStringLiteral("Clipart\\Attivit\u00e0\\Gatto.svg")).isNull());
  }
  // The last picture ends the file, so an archive cut anywhere is refused.
  for (qsizetype size = 0; size < good.size(); ++size)
    ASSERT_FALSE(IndexOf(good.left(size))) << "cut at " << size;
}

TEST(ClipartArchive, LoadingAnotherArchiveReplacesTheWholeIndex) {
  nwtest::TTempDir dir;
  TClipart clipart;
  ASSERT_TRUE(clipart.Load(dir.Write(QStringLiteral("good.bin"), FixtureBytes())));
  // The first 40 bytes end inside the first picture's record, so this archive is refused, and the
  // good index loaded before it must not survive.
  EXPECT_FALSE(clipart.Load(dir.Write(QStringLiteral("bad.bin"), FixtureBytes().left(40))));
  EXPECT_EQ(clipart.Count(), 0);
  EXPECT_FALSE(clipart.FileExists(QStringLiteral("Clipart\\Attivit\u00e0\\Gatto.svg")));
}

TEST(ClipartArchive, WithoutAnArchiveBuiltInPathsAreFilesOfTheProgramFolder) {
  nwtest::TTempDir dir;
  QDir(dir.Path()).mkpath(QStringLiteral("Clipart/Animali"));
  dir.Write(QStringLiteral("Clipart/Animali/gatto.svg"), Svg);
  // Built-in paths resolve against the temporary folder here, as the check on the file written
  // above shows.
  TClipart clipart(QStringLiteral("Clipart"), dir.Path());
  // There is no archive file, so Load fails, yet the lookups below still find the picture on disk.
  EXPECT_FALSE(clipart.Load(dir.File(QStringLiteral("CLIPART.BIN"))));
  EXPECT_TRUE(clipart.FileExists(QStringLiteral("Clipart\\Animali\\gatto.svg")));
  EXPECT_FALSE(clipart.FileExists(QStringLiteral("Clipart\\Animali\\cane.svg")));
  TCairoImage image;
  EXPECT_TRUE(clipart.LoadCairoFile(image, QStringLiteral("Clipart\\Animali\\gatto.svg")));
}

TEST(ClipartArchive, WriterRefusesNamesThatDoNotFit) {
  TClipartWriter w;
  // A 256-character name is one more than a one-byte length can hold, so Write fails and fills the
  // error string.
  w.Categories.push_back({QString(256, QLatin1Char('x')), {}});
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QString error;
  EXPECT_FALSE(w.Write(buffer, &error));
  EXPECT_FALSE(error.isEmpty());
}
