// Thumbnails, personal pictures and saving into the library, and the functions the map document
// loads its pictures through.

#include "ClipartSearch.h"
#include "ImageLibraryServices.h"
#include "SaveInLibrary.h"
#include "TCairoImage.h"
#include "TCategories.h"
#include "TClipart.h"
#include "format/ClipartThumbnail.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Encodes a solid-colour picture as PNG bytes, ready to write to disk.
QByteArray PngOf(int W, int H, QRgb Colour) {
  QImage image(W, H, QImage::Format_RGB32);
  image.fill(Colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

} // namespace

// Fitting scales the longer side to the square and centres the shorter one. 200 by 100 into 192
// gives 192 by 96 at top 48, and 100 by 300 gives 64 by 192 at left 64. 300 by 200 into 8 gives
// height 5 and top 1, rounded down. A zero side gives an empty rectangle.
TEST(Thumbnail, KeepsTheAspectRatioAndAveragesBlocks) {
  struct Case {
    const char* name;
    int w, h, side;
    QRect expected;
  } cases[] = {
      {"wide", 200, 100, 192, QRect(0, 48, 192, 96)},
      {"tall", 100, 300, 192, QRect(64, 0, 64, 192)},
      {"square", 50, 50, 192, QRect(0, 0, 192, 192)},
      {"rounded", 300, 200, 8, QRect(0, 1, 8, 5)},
      {"empty picture", 0, 10, 192, QRect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FitInSquare(c.w, c.h, c.side), c.expected);
  }

  // Each 8 x 8 block becomes its channel averages, rounded down.
  QImage square(16, 16, QImage::Format_RGB32);
  square.fill(qRgb(255, 255, 255));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      square.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 101, 3));
  const QImage thumb = ReduceThumbnailSquare(square, 2);
  ASSERT_EQ(thumb.size(), QSize(2, 2));
  EXPECT_EQ(thumb.format(), QImage::Format_RGB888);
  EXPECT_EQ(thumb.pixel(0, 0), qRgb(127, 50, 1));
  EXPECT_EQ(thumb.pixel(1, 1), qRgb(255, 255, 255));
  // 16 does not split into three equal blocks, and the reduction gives a null image.
  EXPECT_TRUE(ReduceThumbnailSquare(square, 3).isNull());

  const QByteArray bmp = ThumbnailToBmp(thumb);
  ASSERT_TRUE(bmp.startsWith("BM"));
  // Byte 28 is the bits-per-pixel field of the BMP info header, which follows the 14-byte file
  // header.
  EXPECT_EQ(quint8(bmp[28]), 24); // bits per pixel
  EXPECT_EQ(QImage::fromData(bmp, "BMP").pixel(0, 0), qRgb(127, 50, 1));
}

TEST(PersonalImages, ThumbnailsAreCachedBesideThePictureAndRebuiltWhenMarked) {
  nwtest::TTempDir dir;
  const QString picture = dir.Write(QStringLiteral("gatto.png"), PngOf(40, 20, qRgb(0, 0, 255)));
  TClipart clipart;
  // An absolute path counts as a personal picture; a bare name does not.
  EXPECT_TRUE(clipart.IsPersonal(picture));
  EXPECT_FALSE(clipart.IsPersonal(QStringLiteral("gatto.png")));
  const QImage first = clipart.LoadThumbFile(picture);
  ASSERT_EQ(first.size(), QSize(PersonalThumbRes, PersonalThumbRes));
  // The cached thumbnail sits in a thumbs folder beside the picture, named after it with .BMP
  // added.
  const QString cache = dir.File(QStringLiteral("thumbs/gatto.png.BMP"));
  ASSERT_TRUE(QFile::exists(cache));
  EXPECT_EQ(TClipart::ThumbFileName(picture), cache);

  // The cache is what shows until the thumbnail is marked for refresh.
  dir.Write(QStringLiteral("gatto.png"), PngOf(40, 20, qRgb(255, 0, 0)));
  const int mid = PersonalThumbRes / 2;
  // The picture is now red, but the cached blue thumbnail still shows.
  EXPECT_EQ(clipart.LoadThumbFile(picture).pixel(mid, mid), qRgb(0, 0, 255));
  clipart.AddThumbToRefresh(cache);
  EXPECT_TRUE(clipart.IsThumbToRefresh(cache));
  // The refresh mark makes this load draw again from the picture, and then the mark is cleared.
  EXPECT_EQ(clipart.LoadThumbFile(picture).pixel(mid, mid), qRgb(255, 0, 0));
  EXPECT_FALSE(clipart.IsThumbToRefresh(cache));

  dir.Write(QStringLiteral("broken.png"), "not a picture");
  // A file that does not decode gives a null thumbnail.
  EXPECT_TRUE(clipart.LoadThumbFile(dir.File(QStringLiteral("broken.png"))).isNull());
}

TEST(SaveInLibrary, NamesThatWouldLeaveTheFolderAreRefused) {
  struct Case {
    const char* name;
    QString category, file;
    bool valid;
  } cases[] = {
      {"plain", "", "gatto", true},
      {"in a category", "Animali", "gatto nero", true},
      {"parent folder", "", "..", false},
      {"path in the name", "", "../../.bashrc", false},
      {"path in the category", "../x", "gatto", false},
      {"backslash", "", "a\\b", false},
      {"empty", "", "  ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString target = SaveInLibraryTarget(QStringLiteral("/home/a/Immagini"), c.category,
                                               c.file, QStringLiteral(".png"));
    // An empty string means the name was refused; each accepted target stays under the library
    // folder.
    EXPECT_EQ(!target.isEmpty(), c.valid);
    if (c.valid) {
      EXPECT_TRUE(target.startsWith(QStringLiteral("/home/a/Immagini/")));
    }
  }
  // Only the last dot splits off the extension, and both parts keep their case.
  const TLibraryImageName n = SplitLibraryImageName(QStringLiteral("C:\\x\\Gatto.Nero.PNG"));
  EXPECT_EQ(n.BaseName, QStringLiteral("Gatto.Nero"));
  EXPECT_EQ(n.Extension, QStringLiteral(".PNG"));
}

TEST(SaveInLibrary, RegisteringReplacesTheKeywordsAndDeletingTakesThePictureOut) {
  nwtest::TTempDir dir;
  const QString target = dir.Write(QStringLiteral("Mio Gatto.png"), PngOf(8, 8, qRgb(9, 9, 9)));
  TClipart clipart;
  TCategories categories;
  categories.LoadKeyList(0, dir.File(QStringLiteral("clipart.ini")));
  categories.LoadKeyList(1, dir.File(QStringLiteral("shared.ini")));
  categories.Insert(1, QStringLiteral("ANIMALE"), target, false, false);

  // Registering trims and upper-cases the keywords, takes the border flag from the fifth argument,
  // and marks the thumbnail for refresh.
  RegisterInLibrary(categories, clipart, target, QStringLiteral("mio gatto"), true,
                    {QStringLiteral("micio"), QStringLiteral("gatto ")});
  EXPECT_EQ(LibraryImageKeywords(categories, target), (QStringList{"MICIO", "GATTO"}));
  EXPECT_TRUE(categories.GetBorder(target));
  EXPECT_TRUE(clipart.IsThumbToRefresh(TClipart::ThumbFileName(target)));

  // Modifying: the old keywords go, the new ones come, the main keyword leads the search.
  RegisterInLibrary(categories, clipart, target, QStringLiteral("mio gatto"), false,
                    {QStringLiteral("felino")});
  EXPECT_EQ(LibraryImageKeywords(categories, target), (QStringList{"FELINO"}));
  EXPECT_FALSE(categories.GetBorder(target));
  // The name given at registration finds the picture, though it is not among the listed keywords.
  EXPECT_EQ(SearchImages(categories, clipart, {QStringLiteral("mio gatto")}, {}, {0, false}),
            QStringList{target});

  // A keyword already in the list, compared after trimming and upper-casing, is refused.
  EXPECT_EQ(AcceptLibraryKeyword({"FELINO", "MICIO"}, QStringLiteral(" micio ")), std::nullopt);
  // Passing 1, the position MICIO holds in the list, accepts the same word and returns it
  // upper-cased.
  EXPECT_EQ(AcceptLibraryKeyword({"FELINO", "MICIO"}, QStringLiteral("micio"), 1),
            QStringLiteral("MICIO"));
  EXPECT_EQ(AcceptLibraryKeyword({}, QStringLiteral("  ")), std::nullopt);

  ASSERT_TRUE(categories.SaveIni());
  clipart.LoadThumbFile(target);
  ASSERT_TRUE(QFile::exists(TClipart::ThumbFileName(target)));
  // A built-in clip-art path is not deleted.
  EXPECT_FALSE(DeletePersonalImage(categories, clipart, QStringLiteral("Clipart\\A\\b.svg")));
  // Deleting removes the file, its cached thumbnail and every keyword reference, so the saved user
  // list ends up empty.
  ASSERT_TRUE(DeletePersonalImage(categories, clipart, target));
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_FALSE(QFile::exists(TClipart::ThumbFileName(target)));
  QStringList refs;
  categories.GetAllFileReferences(target, refs);
  EXPECT_TRUE(refs.isEmpty());
  ASSERT_TRUE(categories.SaveIni());
  EXPECT_TRUE(nwtest::ReadAll(dir.File(QStringLiteral("clipart.ini"))).isEmpty());
}

TEST(SearchImages, TitleWordsLeaveOutIgnoredWordsAndMissingPictures) {
  nwtest::TTempDir dir;
  const QString cat = dir.Write(QStringLiteral("gatto.png"), PngOf(4, 4, qRgb(1, 2, 3)));
  TClipart clipart;
  TCategories categories;
  categories.LoadKeyList(0, dir.File(QStringLiteral("user.ini")));
  categories.Insert(0, QStringLiteral("GATTO"), cat, true, false);
  categories.Insert(0, QStringLiteral("GATTO"), dir.File(QStringLiteral("gone.png")), false, false);
  categories.Insert(0, QStringLiteral("IL"), dir.File(QStringLiteral("gatto.png")), true, false);
  categories.Insert(0, QStringLiteral("CITTA"), cat, false, false);

  // Title words are split at spaces and punctuation, upper-cased and stripped of accents, so città
  // gives CITTA.
  EXPECT_EQ(TitleSearchWords(QStringLiteral("Il gatto, in citt\u00e0!")),
            (QStringList{"IL", "GATTO", "IN", "CITTA"}));
  // IL is ignored and gone.png does not exist, so only the cat reached through GATTO is returned,
  // once.
  EXPECT_EQ(SearchImages(categories, clipart, TitleSearchWords(QStringLiteral("il gatto")),
                         {QStringLiteral("IL")}, {1, false}),
            QStringList{cat});
}

TEST(ImageLibraryServices, TheDocumentSeesTheLibrary) {
  nwtest::TTempDir dir;
  const QString frame = dir.Write(QStringLiteral("cornice.png"), PngOf(30, 20, qRgb(0, 99, 0)));
  TClipart clipart;
  TCategories categories;
  categories.LoadKeyList(0, dir.File(QStringLiteral("user.ini")));
  categories.Insert(0, QStringLiteral("CORNICE"), frame, true, true);
  // The library binds the clip art and the keyword lists, and the document asks it about files,
  // borders and loading.
  const TImageLibrary library = MakeImageLibrary(clipart, categories);
  EXPECT_TRUE(library.FileExists(frame));
  EXPECT_FALSE(library.FileExists(dir.File(QStringLiteral("none.png"))));
  // GetBorder answers from the keyword lists: the frame was inserted with a border, and an unknown
  // file has none.
  EXPECT_TRUE(library.GetBorder(frame));
  EXPECT_FALSE(library.GetBorder(dir.File(QStringLiteral("none.png"))));
  TCairoImage image;
  ASSERT_TRUE(library.LoadCairoFile(image, frame));
  EXPECT_EQ(image.Width(), 30);
}
