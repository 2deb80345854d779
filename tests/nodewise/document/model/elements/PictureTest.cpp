// Raster and metafile pictures of nodes keep the bytes they came from.

#include "TPicture.h"

#include "PictureBytes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

QImage TwoColours() {
  QImage image(5, 2, QImage::Format_RGB32);
  image.fill(qRgb(0xFE, 0xFE, 0xFE));
  image.setPixel(0, 0, qRgb(200, 10, 10));
  return image;
}

// The kind follows the given extension and not the bytes: the last case loads BMP bytes under
// ".JPG", gets pkJpeg, and still decodes at 5 by 2. Metafile and unknown bytes are kept with
// HasData true, but they are not decoded and have size 0 by 0.
TEST(Picture, KeepsTheBytesAndExtensionItWasLoadedFrom) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QString extension;
    TPicture::TKind kind;
    bool decoded;
    QSize size;
  } cases[] = {
      {"bitmap", nwtest::PictureBytes(TwoColours(), "BMP"), QStringLiteral(".BMP"),
       TPicture::pkBitmap, true, QSize(5, 2)},
      {"jpeg, short extension", nwtest::PictureBytes(TwoColours(), "JPEG"), QStringLiteral(".jpg"),
       TPicture::pkJpeg, true, QSize(5, 2)},
      {"jpeg, long extension", nwtest::PictureBytes(TwoColours(), "JPEG"), QStringLiteral(".Jpeg"),
       TPicture::pkJpeg, true, QSize(5, 2)},
      {"gif", nwtest::GifBytes(), QStringLiteral(".GIF"), TPicture::pkGif, true, QSize(1, 1)},
      {"metafile kept undrawn", QByteArray("\xD7\xCD\xC6\x9A\0\0metafile", 14),
       QStringLiteral(".WMF"), TPicture::pkMetafile, false, QSize(0, 0)},
      {"unknown kind kept", QByteArray("whatever"), QStringLiteral(".XYZ"), TPicture::pkUnknown,
       false, QSize(0, 0)},
      {"bitmap under a jpeg name still shows", nwtest::PictureBytes(TwoColours(), "BMP"),
       QStringLiteral(".JPG"), TPicture::pkJpeg, true, QSize(5, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stops a case whose helper produced no bytes, so the byte and HasData checks cannot pass on
    // empty input.
    ASSERT_FALSE(c.bytes.isEmpty());
    TPicture p;
    EXPECT_TRUE(p.LoadFromBuffer(c.bytes, c.extension));
    EXPECT_EQ(p.Bytes(), c.bytes);
    EXPECT_EQ(p.Extension(), c.extension);
    EXPECT_EQ(p.Kind(), c.kind);
    EXPECT_TRUE(p.HasData());
    // IsEmpty tells whether an image was decoded. HasData tells whether bytes are held, so the two
    // differ for undrawn kinds.
    EXPECT_EQ(!p.IsEmpty(), c.decoded);
    EXPECT_EQ(QSize(p.Width(), p.Height()), c.size);
  }
}

// Only the first 20 bytes of a BMP are loaded. The load reports failure and no image is decoded,
// but the damaged bytes are still kept.
TEST(Picture, DamagedRasterBytesAreKeptButNotDrawn) {
  QByteArray bytes = nwtest::PictureBytes(TwoColours(), "BMP").left(20);
  TPicture p;
  EXPECT_FALSE(p.LoadFromBuffer(bytes, QStringLiteral(".bmp")));
  EXPECT_TRUE(p.IsEmpty());
  EXPECT_EQ(p.Bytes(), bytes);
}

// After Assign, reloading the source with GIF bytes leaves the copy's bytes, extension and decoded
// width of 5 unchanged.
TEST(Picture, CopiesAreIndependent) {
  TPicture source;
  const QByteArray bmp = nwtest::PictureBytes(TwoColours(), "BMP");
  source.LoadFromBuffer(bmp, QStringLiteral(".BMP"));
  TPicture copy;
  copy.Assign(source);
  source.LoadFromBuffer(nwtest::GifBytes(), QStringLiteral(".GIF"));
  EXPECT_EQ(copy.Bytes(), bmp);
  EXPECT_EQ(copy.Extension(), QStringLiteral(".BMP"));
  EXPECT_EQ(copy.Width(), 5);
}

// Turning transparency on for a bitmap makes the 0xFEFEFE pixels fully transparent, and turning it
// off makes them opaque again. A JPEG keeps the flag but reports clNone as its colour.
TEST(Picture, OnlyBitmapsTakeTheFixedTransparentColour) {
  TPicture bitmap;
  bitmap.LoadFromBuffer(nwtest::PictureBytes(TwoColours(), "BMP"), QStringLiteral(".BMP"));
  bitmap.SetTransparent(true);
  EXPECT_EQ(bitmap.TransparentColor(), 0x00FEFEFEu);
  const QImage drawn = bitmap.DrawableImage();
  EXPECT_EQ(qAlpha(drawn.pixel(1, 1)), 0);
  EXPECT_EQ(drawn.pixel(0, 0), qRgb(200, 10, 10));
  bitmap.SetTransparent(false);
  EXPECT_EQ(bitmap.TransparentColor(), clNone);
  EXPECT_EQ(qAlpha(bitmap.DrawableImage().pixel(1, 1)), 255);

  TPicture jpeg;
  jpeg.LoadFromBuffer(nwtest::PictureBytes(TwoColours(), "JPEG"), QStringLiteral(".JPG"));
  jpeg.SetTransparent(true);
  EXPECT_TRUE(jpeg.Transparent());
  EXPECT_EQ(jpeg.TransparentColor(), clNone);

  // The flag survives loading other bytes.
  bitmap.SetTransparent(true);
  bitmap.LoadFromBuffer(nwtest::PictureBytes(TwoColours(), "BMP"), QStringLiteral(".BMP"));
  EXPECT_EQ(bitmap.TransparentColor(), 0x00FEFEFEu);
}

// SetBitmap stores the image as BMP bytes with a ".BMP" extension. Reloading those bytes gives
// back the red pixel at (0, 0).
TEST(Picture, PicturesFromElsewhereAreKeptAsBitmapFiles) {
  TPicture p;
  p.SetBitmap(TwoColours());
  EXPECT_EQ(p.Extension(), QStringLiteral(".BMP"));
  EXPECT_TRUE(p.IsBitmap());
  TPicture reread;
  EXPECT_TRUE(reread.LoadFromBuffer(p.Bytes(), p.Extension()));
  EXPECT_EQ(reread.Image().pixel(0, 0), qRgb(200, 10, 10));
}

// The kind and the upper-case extension come from the file name "clip.WMF". The unchanged bytes
// are then written to a name with a lower-case extension.
TEST(Picture, FilesRoundTripByteForByte) {
  nwtest::TTempDir dir;
  const QByteArray wmf("\xD7\xCD\xC6\x9A metafile body", 18);
  const QString path = dir.Write(QStringLiteral("clip.WMF"), wmf);
  TPicture p;
  EXPECT_TRUE(p.LoadFromFile(path));
  EXPECT_TRUE(p.IsMetafile());
  EXPECT_EQ(p.Extension(), QStringLiteral(".WMF"));
  const QString out = dir.File(QStringLiteral("out.wmf"));
  EXPECT_TRUE(p.SaveToFile(out));
  EXPECT_EQ(nwtest::ReadAll(out), wmf);

  // A failed load clears the picture: the earlier metafile data is gone and the kind becomes
  // pkNone.
  EXPECT_FALSE(p.LoadFromFile(dir.File(QStringLiteral("missing.bmp"))));
  EXPECT_FALSE(p.HasData());
  EXPECT_EQ(p.Kind(), TPicture::pkNone);
}

} // namespace
