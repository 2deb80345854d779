/*
 * Tests TCairoImage, which holds one PNG or SVG picture along with the exact bytes it was loaded
 * from. They cover loading from buffers and from files, the natural size, drawing through
 * TCairoCanvas, and damaged or oversized input. They also cover saving, Assign and FreeImage.
 * Drawing is checked by sampling single pixels of a scene from PaintScene, where undrawn pixels
 * stay white. A hand-built PNG with computed chunk checksums lets a tiny file claim a huge size.
 */
#include "RenderTestUtil.h"

#include "PictureBytes.h"
#include "TCairoCanvas.h"
#include "TCairoImage.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

// 20 by 10 pixels: left square red, right square blue.
const QByteArray kRedBlueSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
    "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
    "<rect x=\"10\" y=\"0\" width=\"10\" height=\"10\" fill=\"#0000ff\"/></svg>";

// Stretch-draws the image into rect on a scene of the given size, 64 by 64 by default, and returns
// the resulting pixels for colour checks.
QImage RenderAt(const TCairoImage& image, const QRect& rect, QSize size = QSize(64, 64)) {
  return PaintScene(true, size, [&](TCairoCanvas& c) { c.StretchDrawImage(rect, &image); });
}

} // namespace

TEST(TCairoImage, EmptyByDefault) {
  const TCairoImage image;
  EXPECT_FALSE(image.HasImage());
  EXPECT_FALSE(image.IsPNG());
  EXPECT_FALSE(image.IsSVG());
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
  EXPECT_TRUE(image.Buffer().isEmpty());
}

TEST(TCairoImage, PngLoadsWithItsSizeAndKeepsItsBytes) {
  const QByteArray bytes = nwtest::PngBytes(RedBlueImage(8, 4));
  TCairoImage image;
  ASSERT_TRUE(image.LoadPNGFromBuffer(bytes));
  EXPECT_TRUE(image.IsPNG());
  EXPECT_FALSE(image.IsSVG());
  EXPECT_EQ(image.Width(), 8);
  EXPECT_EQ(image.Height(), 4);
  EXPECT_EQ(image.Buffer(), bytes);
  EXPECT_EQ(image.Size(), bytes.size());
}

// The 8 by 4 picture drawn into 16 by 8 is doubled. Its red left half lands on x 10..17 and its
// blue right half on x 18..25. The checks sample both halves, then one pixel beyond each edge.
TEST(TCairoImage, PngStretchesOverEveryPixelOfTheRectangle) {
  TCairoImage image;
  ASSERT_TRUE(image.LoadPNGFromBuffer(nwtest::PngBytes(RedBlueImage(8, 4))));
  const QRect rect(10, 10, 16, 8); // pixels 10..25 by 10..17
  const QImage out = RenderAt(image, rect);
  EXPECT_TRUE(IsRed(out.pixel(10, 10)));
  EXPECT_TRUE(IsRed(out.pixel(15, 17)));
  EXPECT_TRUE(IsBlue(out.pixel(20, 10)));
  EXPECT_TRUE(IsBlue(out.pixel(25, 17)));
  EXPECT_TRUE(IsWhite(out.pixel(9, 12)));
  EXPECT_TRUE(IsWhite(out.pixel(26, 12)));
  EXPECT_TRUE(IsWhite(out.pixel(12, 9)));
  EXPECT_TRUE(IsWhite(out.pixel(12, 18)));
}

// The natural 8 by 4 size placed at (5, 6) covers x 5..12 and y 6..9. The checks sample the first
// and last drawn pixels and the first pixel past each far edge.
TEST(TCairoImage, DrawImageUsesTheNaturalSize) {
  TCairoImage image;
  ASSERT_TRUE(image.LoadPNGFromBuffer(nwtest::PngBytes(RedBlueImage(8, 4))));
  const QImage out =
      PaintScene(true, QSize(32, 32), [&](TCairoCanvas& c) { c.DrawImage(5, 6, &image); });
  EXPECT_TRUE(IsRed(out.pixel(5, 6)));
  EXPECT_TRUE(IsBlue(out.pixel(12, 9)));
  EXPECT_TRUE(IsWhite(out.pixel(13, 6)));
  EXPECT_TRUE(IsWhite(out.pixel(5, 10)));
}

TEST(TCairoImage, SvgLoadsWithItsSizeRendersAndKeepsItsBytes) {
  TCairoImage image;
  ASSERT_TRUE(image.LoadSVGFromBuffer(kRedBlueSvg));
  EXPECT_TRUE(image.IsSVG());
  EXPECT_FALSE(image.IsPNG());
  EXPECT_EQ(image.Width(), 20);
  EXPECT_EQ(image.Height(), 10);
  EXPECT_EQ(image.Buffer(), kRedBlueSvg);

  // The 20 by 10 SVG drawn into 40 by 20 at (4, 8) is doubled. Red covers x 4..23, blue covers x
  // 24..43, and rows 8..27 are drawn, so x 45 and row 29 stay white.
  const QImage out = RenderAt(image, QRect(4, 8, 40, 20));
  EXPECT_TRUE(IsRed(out.pixel(5, 9)));
  EXPECT_TRUE(IsRed(out.pixel(22, 26)));
  EXPECT_TRUE(IsBlue(out.pixel(25, 9)));
  EXPECT_TRUE(IsBlue(out.pixel(42, 26)));
  EXPECT_TRUE(IsWhite(out.pixel(45, 15)));
  EXPECT_TRUE(IsWhite(out.pixel(20, 29)));
}

TEST(TCairoImage, SvgNaturalSizeFromWhateverTheDocumentStates) {
  struct TRow {
    const char* Name;
    const char* Attributes;
    const char* Content;
    int Width, Height;
  };
  // The expected sizes follow from each row. 30.4 becomes 31, and 1in and 0.5in become 96 and 48
  // at 96 dpi. 25.4mm is one inch, so 96, and 50.8mm gives 192. A width of 32 with a 16 by 8
  // viewBox gives a height of 32 * 8 / 16 = 16. With nothing stated, the 17 by 5 rectangle it
  // draws sets the size.
  const TRow rows[] = {
      {"pixels", "width=\"30\" height=\"12\"", "", 30, 12},
      {"unitless fraction rounds up", "width=\"30.4\" height=\"12\"", "", 31, 12},
      {"inches at 96 dpi", "width=\"1in\" height=\"0.5in\"", "", 96, 48},
      {"millimetres", "width=\"25.4mm\" height=\"50.8mm\"", "", 96, 192},
      {"viewBox only", "viewBox=\"0 0 40 25\"", "", 40, 25},
      {"percent with viewBox", "width=\"100%\" height=\"100%\" viewBox=\"0 0 16 9\"", "", 16, 9},
      {"width and viewBox ratio", "width=\"32\" viewBox=\"0 0 16 8\"", "", 32, 16},
      {"nothing stated: what it draws", "",
       "<rect x=\"0\" y=\"0\" width=\"17\" height=\"5\" fill=\"red\"/>", 17, 5},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    // Wraps each row's attributes and content in a bare svg element, so only the row decides the
    // size.
    const QByteArray svg = QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" ") +
                           row.Attributes + ">" + row.Content + "</svg>";
    TCairoImage image;
    ASSERT_TRUE(image.LoadSVGFromBuffer(svg));
    EXPECT_EQ(image.Width(), row.Width);
    EXPECT_EQ(image.Height(), row.Height);
  }
}

TEST(TCairoImage, DamagedPngLeavesTheImageEmpty) {
  const QByteArray good = nwtest::PngBytes(RedBlueImage(8, 4));
  struct TRow {
    const char* Name;
    QByteArray Bytes;
  };
  const TRow rows[] = {
      {"truncated", good.left(good.size() / 2)},
      {"signature only", good.left(8)},
      {"not a png", QByteArray("GIF89a this is something else")},
      {"empty", QByteArray()},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TCairoImage image;
    // A failed PNG load must also drop the previously loaded SVG and its bytes. An unparsable SVG,
    // by contrast, keeps its bytes.
    ASSERT_TRUE(image.LoadSVGFromBuffer(kRedBlueSvg)); // something to lose
    EXPECT_FALSE(image.LoadPNGFromBuffer(row.Bytes));
    EXPECT_FALSE(image.HasImage());
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    EXPECT_TRUE(image.Buffer().isEmpty());
    // And drawing it is harmless.
    EXPECT_EQ(InkIn(RenderAt(image, QRect(0, 0, 32, 32))), 0);
  }
}

namespace {

// Bitwise CRC-32 as carried by PNG chunks. The mask 0u - (crc & 1u) is all ones when the low bit
// is set, so the constant is XORed in only for odd values.
quint32 Crc32(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char ch : bytes) {
    crc ^= quint8(ch);
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Most significant byte first, the order PNG uses for lengths, sizes and checksums.
QByteArray BigEndian(quint32 v) {
  return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

// The length counts only the data. The checksum covers the type and the data but not the length.
QByteArray Chunk(const QByteArray& type, const QByteArray& data) {
  return BigEndian(quint32(data.size())) + type + data + BigEndian(Crc32(type + data));
}

// A valid, all-black, one-bit PNG of side by side pixels: a few kilobytes on disk.
QByteArray HugeBlankPng(quint32 side) {
  // Width and height, both side, followed by the five remaining header bytes.
  const QByteArray header =
      BigEndian(side) + BigEndian(side) + QByteArray("\x01\x00\x00\x00\x00", 5);
  // Each row is one filter byte plus side bits packed into bytes. At side 64 that is 64 * (1 + 8)
  // = 576 zero bytes, and at 12000 it is 12000 * 1501 = 18,012,000. The bytes are all zero, so
  // they compress to very little.
  const QByteArray raw(qsizetype(side) * (1 + (side + 7) / 8), '\0');
  const QByteArray zlib = qCompress(raw, 9).mid(4); // Qt puts the length in front
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", zlib) +
         Chunk("IEND", QByteArray());
}

} // namespace

// The same image object first holds a valid 64 by 64 picture, so the refused load must also clear
// it.
TEST(TCairoImage, PngClaimingAHugeSizeIsRefused) {
  TCairoImage image;
  // The same construction at a small size decodes, so the refusal is about the size.
  ASSERT_TRUE(image.LoadPNGFromBuffer(HugeBlankPng(64)));
  EXPECT_EQ(image.Width(), 64);
  const QByteArray bomb = HugeBlankPng(12000); // 144 million pixels
  // Below 1 << 20 = 1,048,576 bytes, the file is small on disk. The refusal must therefore come
  // from the declared size, not the file length.
  ASSERT_LT(bomb.size(), 1 << 20);
  EXPECT_FALSE(image.LoadPNGFromBuffer(bomb));
  EXPECT_FALSE(image.HasImage());
}

// A picture that cannot be shown is still the user's picture: its bytes stay for saving.
TEST(TCairoImage, UnparsableSvgShowsNothingButKeepsItsBytes) {
  // Cut off inside an unfinished element, so it cannot be parsed.
  const QByteArray broken = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\"><rect";
  TCairoImage image;
  EXPECT_FALSE(image.LoadSVGFromBuffer(broken));
  EXPECT_FALSE(image.HasImage());
  EXPECT_EQ(image.Buffer(), broken);
  TCairoImage copy;
  // Assign copies the kept bytes even when there is no drawable picture.
  copy.Assign(image);
  EXPECT_EQ(copy.Buffer(), broken);
  EXPECT_EQ(InkIn(RenderAt(image, QRect(0, 0, 32, 32))), 0);
}

// The format is picked by extension only, ignoring case. Valid PNG bytes named .gif, or with no
// extension, still fail.
TEST(TCairoImage, LoadFromFileByExtensionWithoutCase) {
  const nwtest::TTempDir dir;
  const QByteArray png = nwtest::PngBytes(RedBlueImage(6, 6));
  struct TRow {
    const char* FileName;
    QByteArray Bytes;
    bool Loads;
    bool Svg;
  };
  const TRow rows[] = {
      {"picture.png", png, true, false},       {"picture.PNG", png, true, false},
      {"vector.svg", kRedBlueSvg, true, true}, {"vector.SvG", kRedBlueSvg, true, true},
      {"picture.gif", png, false, false},      {"picture", png, false, false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.FileName);
    const QString path = dir.Write(QString::fromLatin1(row.FileName), row.Bytes);
    TCairoImage image;
    // Preloading a picture makes each failing row prove that a failed load leaves the image empty.
    ASSERT_TRUE(image.LoadPNGFromBuffer(png)); // loading starts from empty
    EXPECT_EQ(image.LoadFromFile(path), row.Loads);
    EXPECT_EQ(image.HasImage(), row.Loads);
    EXPECT_EQ(image.IsSVG(), row.Svg);
    EXPECT_EQ(image.Buffer(), row.Loads ? row.Bytes : QByteArray());
  }
  TCairoImage missing;
  // A file that does not exist fails and leaves the image empty.
  EXPECT_FALSE(missing.LoadFromFile(dir.File(QStringLiteral("absent.png"))));
  EXPECT_FALSE(missing.HasImage());
}

TEST(TCairoImage, SaveToFileWritesTheLoadedBytesUnchanged) {
  const nwtest::TTempDir dir;
  // Uses the pointer-and-length overloads, picking the loader by the SVG text prefix.
  for (const QByteArray& bytes : {nwtest::PngBytes(RedBlueImage(5, 3)), kRedBlueSvg}) {
    TCairoImage image;
    if (bytes.startsWith("<svg"))
      ASSERT_TRUE(image.LoadSVGFromBuffer(bytes.constData(), bytes.size()));
    else
      ASSERT_TRUE(image.LoadPNGFromBuffer(bytes.constData(), bytes.size()));
    const QString path = dir.File(QStringLiteral("saved.bin"));
    EXPECT_TRUE(image.SaveToFile(path));
    EXPECT_EQ(nwtest::ReadAll(path), bytes);
  }
}

TEST(TCairoImage, SaveToFileFailsQuietly) {
  const nwtest::TTempDir dir;
  TCairoImage image;
  // An empty image returns false and creates no file.
  EXPECT_FALSE(image.SaveToFile(dir.File(QStringLiteral("nothing.png")))); // nothing to save
  EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("nothing.png"))));
  ASSERT_TRUE(image.LoadSVGFromBuffer(kRedBlueSvg));
  // Writing into a folder that does not exist returns false instead of creating it.
  EXPECT_FALSE(image.SaveToFile(dir.File(QStringLiteral("no/such/folder/x.svg"))));
}

TEST(TCairoImage, AssignCopiesThePictureAndItsBytes) {
  const QByteArray png = nwtest::PngBytes(RedBlueImage(8, 4));
  struct TRow {
    const char* Name;
    std::function<void(TCairoImage&)> Load;
    bool Svg;
  };
  const TRow rows[] = {
      {"png", [&](TCairoImage& i) { i.LoadPNGFromBuffer(png); }, false},
      {"svg", [&](TCairoImage& i) { i.LoadSVGFromBuffer(kRedBlueSvg); }, true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TCairoImage source;
    row.Load(source);
    TCairoImage copy;
    // The copy starts out holding a different 2 by 2 PNG, so Assign must replace it completely.
    copy.LoadPNGFromBuffer(nwtest::PngBytes(RedBlueImage(2, 2)));
    copy.Assign(source);
    EXPECT_EQ(copy.IsSVG(), row.Svg);
    EXPECT_EQ(copy.IsPNG(), !row.Svg);
    EXPECT_EQ(copy.Width(), source.Width());
    EXPECT_EQ(copy.Height(), source.Height());
    EXPECT_EQ(copy.Buffer(), source.Buffer());
    // The copy is its own: freeing the source leaves it whole.
    source.FreeImage();
    EXPECT_TRUE(copy.HasImage());
    // Both sources drawn into 20 by 10 have red covering x 0..9, so (2, 2) is red only if the copy
    // still draws.
    EXPECT_TRUE(IsRed(RenderAt(copy, QRect(0, 0, 20, 10)).pixel(2, 2)));
    // Copying an empty image empties.
    copy.Assign(TCairoImage());
    EXPECT_FALSE(copy.HasImage());
    EXPECT_TRUE(copy.Buffer().isEmpty());
  }
  TCairoImage self;
  self.LoadPNGFromBuffer(png);
  // Assigning an image to itself keeps its kind and bytes.
  self.Assign(self);
  EXPECT_TRUE(self.IsPNG());
  EXPECT_EQ(self.Buffer(), png);
}

TEST(TCairoImage, FreeImageForgetsEverything) {
  TCairoImage image;
  ASSERT_TRUE(image.LoadSVGFromBuffer(kRedBlueSvg));
  image.FreeImage();
  EXPECT_FALSE(image.HasImage());
  EXPECT_EQ(image.Width(), 0);
  // Size, the byte count, drops to zero together with the dimensions.
  EXPECT_EQ(image.Size(), 0);
}
