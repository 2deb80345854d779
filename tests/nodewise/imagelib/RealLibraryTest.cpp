// The picture library as built from its sources: searches in Italian and English find fitting
// pictures first, every keyword names a picture of the archive, and frames hold their title.

#include "ClipartSearch.h"
#include "ImageLibraryServices.h"
#include "TCategories.h"
#include "TClipart.h"

#include "TMap.h"
#include "TMapObj.h"
#include "TRichEdit.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class RealLibrary : public ::testing::Test {
public:
  // The archive and both keyword lists are loaded once and shared by every test. If CLIPART.BIN
  // fails to load, the assertion leaves this function before either TCategories is made, so
  // Italian and English stay null.
  static void SetUpTestSuite() {
    const QString dir = QStringLiteral(NW_CLIPART_DIR);
    Clipart = new TClipart(QStringLiteral("Clipart"), dir);
    ASSERT_TRUE(Clipart->Load(dir + QStringLiteral("/CLIPART.BIN")));
    Italian = new TCategories;
    Italian->LoadKeyList(-1, dir + QStringLiteral("/clipart.ini"));
    English = new TCategories;
    English->LoadKeyList(-1, dir + QStringLiteral("/clipart-eng.ini"));
  }
  // Deleting a null pointer does nothing, so teardown also runs after a failed setup.
  static void TearDownTestSuite() {
    delete Clipart;
    delete Italian;
    delete English;
  }

  // Keeps the text after the last backslash of each of the first Count paths, so
  // "Clipart\\Animali\\gatto.svg" gives "gatto.svg". A path without a backslash is kept whole,
  // since lastIndexOf gives -1. A list shorter than Count gives all its names.
  static QStringList FileNames(const QStringList& Paths, int Count) {
    QStringList names;
    for (const QString& p : Paths.mid(0, Count))
      names.append(p.mid(p.lastIndexOf(QLatin1Char('\\')) + 1));
    return names;
  }

  static TClipart* Clipart;
  static TCategories* Italian;
  static TCategories* English;
};

TClipart* RealLibrary::Clipart = nullptr;
TCategories* RealLibrary::Italian = nullptr;
TCategories* RealLibrary::English = nullptr;

} // namespace

// Only "IL" is passed as the second word list, although the title also holds "il".
TEST_F(RealLibrary, ATitleAboutACatEatingAFishOffersCatsAndFishFirst) {
  const QStringList found =
      SearchImages(*Italian, *Clipart, TitleSearchWords(QStringLiteral("Il gatto mangia il pesce")),
                   {QStringLiteral("IL")}, TSearchOptions{1, false});
  ASSERT_GE(found.size(), 10);
  // The pictures whose own name is a word of the title come first, in the title's order.
  EXPECT_EQ(FileNames(found, 2), (QStringList{"gatto.svg", "pesce.svg"}));
  // Then every other picture of a cat or a fish, and nothing the title does not speak of.
  int cats = 0, fish = 0;
  // Each result's keywords are looked up, and each result must carry at least one word of the
  // title: GATTO, PESCE or MANGIA.
  for (const QString& f : found) {
    QStringList keywords;
    Italian->GetAllFileReferences(f, keywords);
    const bool cat = keywords.contains(QStringLiteral("GATTO"));
    const bool isFish = keywords.contains(QStringLiteral("PESCE"));
    EXPECT_TRUE(cat || isFish || keywords.contains(QStringLiteral("MANGIA"))) << f.toStdString();
    cats += cat;
    fish += isFish;
  }
  EXPECT_GE(cats, 5);
  EXPECT_GE(fish, 5);
}

TEST_F(RealLibrary, TypedWordsShowFittingPicturesFirst) {
  struct Case {
    const char* word;
    bool english;
    const char* expected; // part of the first picture's file name
  } cases[] = {
      {"gatto", false, "gatto"},   {"pesce", false, "pesce"}, {"casa", false, "casa"},
      {"albero", false, "albero"}, {"sole", false, "sole"},   {"cat", true, "gatto"},
      {"fish", true, "pesce"},     {"house", true, "casa"},   {"tree", true, "albero"},
      {"sun", true, "sole"},
  };
  // Each word is searched with no second list, in the keyword list of its own language. The
  // English words must lead to the same Italian-named pictures.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const QStringList found =
        SearchImages(c.english ? *English : *Italian, *Clipart, {QString::fromUtf8(c.word)}, {},
                     TSearchOptions{0, true});
    ASSERT_FALSE(found.isEmpty());
    EXPECT_TRUE(FileNames(found, 1).first().contains(QString::fromUtf8(c.expected)))
        << found.first().toStdString();
  }
}

TEST_F(RealLibrary, EveryKeywordNamesAPictureOfTheArchiveWithAThumbnail) {
  for (const TCategories* categories : {Italian, English}) {
    // Each TCategories is loaded from a single ini file, so it holds exactly one key list.
    ASSERT_EQ(categories->KeyLists.size(), 1u);
    const auto& keys = categories->KeyLists[0]->Keys();
    EXPECT_GT(keys.size(), 5000u);
    int images = 0;
    for (const TKey& key : keys) {
      for (const TImg& img : key.Images) {
        ++images;
        ASSERT_TRUE(Clipart->FileExists(img.name)) << img.name.toStdString();
      }
    }
    EXPECT_GT(images, 15000);
  }
  int pictures = 0;
  // front() needs every category to hold at least one picture. The first picture of each category
  // must give a 48 by 48 thumbnail.
  for (int c = 0; c < Clipart->Count(); ++c) {
    const auto& list = *Clipart->GetCatList(Clipart->CategoryName(c));
    pictures += int(list.size());
    const QString path = Clipart->BuiltInPath(Clipart->CategoryName(c), list.front().Name);
    EXPECT_EQ(Clipart->LoadThumbFile(path).size(), QSize(48, 48)) << path.toStdString();
  }
  EXPECT_GT(pictures, 5000);
}

TEST_F(RealLibrary, FramesPutTheTitleInsideTheNode) {
  const QString frame = QStringLiteral("Clipart\\Cornici e fumetti\\fumetto a sinistra.svg");
  const QString cat = QStringLiteral("Clipart\\Animali\\gatto.svg");
  ASSERT_TRUE(Clipart->FileExists(frame));
  EXPECT_TRUE(Italian->GetBorder(frame));
  EXPECT_TRUE(English->GetBorder(frame));
  EXPECT_FALSE(Italian->GetBorder(cat));
  // A bubble with a drawing inside is no frame.
  EXPECT_FALSE(English->GetBorder(QStringLiteral("Clipart\\Cornici e fumetti\\chat icon.svg")));

  TDocumentServices services;
  services.ImageLibrary = MakeImageLibrary(*Clipart, *Italian);
  TRichEdit richEdit;
  // The map gets the image library through its services. The first node only supplies default
  // Params for the nodes made in the loop.
  TMap map(true, &richEdit, services);
  TMapObj* node = map.AddNewObject();
  TObjParamsMask mask;
  mask.Change_ObjType = true;
  mask.Change_ImageFile = true;
  // The mask marks only the type and the image file, so Apply changes just those two fields of
  // each new node.
  TObjParams p = node->Params;
  p.ObjType = otImage;
  // A frame puts the node's title inside the picture, while a plain picture puts the title below
  // it.
  for (const auto& [image, layout] : {std::pair{frame, tlInside}, std::pair{cat, tlBelow}}) {
    SCOPED_TRACE(image.toStdString());
    TMapObj* o = map.AddNewObject();
    p.ImageFile = image;
    o->Apply(p, mask);
    EXPECT_EQ(o->TextLayout(), layout);
    EXPECT_TRUE(o->HasImage()); // loaded from the archive
  }
}

TEST_F(RealLibrary, CategoriesHaveEnglishNames) {
  // This TClipart loads no archive, only the caption table. A name missing from the table comes
  // back unchanged.
  TClipart clipart;
  clipart.LoadCategoryCaptions(QStringLiteral(NW_CLIPART_DIR "/clipart-categories.ini"),
                               QStringLiteral("en"));
  EXPECT_EQ(clipart.CategoryCaption(QStringLiteral("Animali")), QStringLiteral("Animals"));
  EXPECT_EQ(clipart.CategoryCaption(QStringLiteral("Cibo e bevande")),
            QStringLiteral("Food and drink"));
  EXPECT_EQ(clipart.CategoryCaption(QStringLiteral("Unknown")), QStringLiteral("Unknown"));
  // QFileInfo gives 0 for a missing file, so this also checks that the credits file exists.
  EXPECT_TRUE(QFileInfo(QStringLiteral(NW_CLIPART_DIR "/clipart-credits.txt")).size() > 1000);
}
