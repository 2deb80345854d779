// Keyword lists: reading and writing their files, and the order in which a search offers
// pictures.

#include "TCategories.h"
#include "TKeyList.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Keys in this order; "*" marks an image whose own name the keyword is.
const char* const Fixture = R"([GATTO]
0=c\gatto.svg|0|-1
1=c\micio.svg|0|0
[GATTINI]
2=c\gattini.svg|0|-1
[GATTONE]
3=c\gattone.svg|0|-1
4=c\micio.svg|0|0
[GATE]
5=c\cancello.svg|0|-1
[PESCE]
6=c\pesce.svg|0|-1
7=c\squalo.svg|0|0
[PESCI]
8=c\acquario.svg|0|0
[CITTA]
9=c\citta.svg|0|-1
[CITTÀ]
10=c\piazza.svg|0|0
[FUMETTO]
11=c\fumetto.svg|-1|-1
)";

// Parses the fixture, where each line is number=path|border|main and -1 means true. It clears
// Modified so a test sees only its own changes.
TKeyList FixtureList() {
  TKeyList list;
  list.ParseText(Fixture);
  list.Modified = false;
  return list;
}

QStringList Search(const QStringList& Words, int Source, bool Wide, int Max = 100) {
  QStringList found;
  FixtureList().GetImageList(Words, Max, found, TSearchOptions{Source, Wide});
  for (QString& f : found)
    f.remove(QStringLiteral("c\\"));
  return found;
}

} // namespace

// With source 0, gatto finds GATTO's main image, then its alternate micio, then GATTONE, which
// contains the word; micio is not listed twice. With wide search, gatti matches nothing exactly
// and is contained in GATTINI. Its prefix GATT then reaches GATTO and GATTONE, main images first,
// micio last. GATE shares only three letters and stays out.
TEST(KeyList, RankingFollowsItsPasses) {
  struct Case {
    const char* name;
    QStringList words;
    int source;
    bool wide;
    QStringList expected;
  } cases[] = {
      {"typed: exact main, exact alternate, then keywords containing the word",
       {"gatto"},
       0,
       false,
       {"gatto.svg", "micio.svg", "gattone.svg"}},
      {"title words: exact keywords only", {"gatto"}, 1, false, {"gatto.svg", "micio.svg"}},
      {"main keys of every word before any alternate",
       {"gatto", "pesce"},
       1,
       false,
       {"gatto.svg", "pesce.svg", "micio.svg", "squalo.svg"}},
      {"a picture reached twice is listed once",
       {"gattone", "gatto"},
       1,
       false,
       {"gattone.svg", "gatto.svg", "micio.svg"}},
      {"five letters, wide: exact, contained, then four-letter prefix",
       {"gatti"},
       0,
       true,
       {"gattini.svg", "gatto.svg", "gattone.svg", "micio.svg"}},
      {"three-letter prefixes are never tried", {"gatxy"}, 0, true, {}},
      {"wide search on a title word",
       {"pesca"},
       1,
       true,
       {"pesce.svg", "squalo.svg", "acquario.svg"}},
      {"words under five letters are not shortened", {"gatt"}, 1, true, {}},
      {"accented word finds the plain keyword and the accented one",
       {"citt\u00e0"},
       1,
       false,
       {"citta.svg", "piazza.svg"}},
      {"plain word finds the upper-case accented keyword",
       {"CITTA"},
       1,
       false,
       {"citta.svg", "piazza.svg"}},
      {"blank words are skipped", {"  ", "pesce"}, 1, false, {"pesce.svg", "squalo.svg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Search(c.words, c.source, c.wide), c.expected);
  }
  // With at most three results the list stops after gatto, pesce and micio, so the limit cuts
  // after ranking.
  EXPECT_EQ(Search({"gatto", "pesce"}, 1, false, 3),
            (QStringList{"gatto.svg", "pesce.svg", "micio.svg"}));
}

// Only lines inside a section, with one equals sign and three fields, are kept. Dropped are the
// line before any section, the path holding a second equals sign, two or four fields, and the
// empty section vuoto. Spaces around the parts are trimmed and the keyword is upper-cased.
TEST(KeyList, ReadingSkipsLinesThatDoNotFit) {
  TKeyList list;
  list.ParseText("lost=before|0|0\n"
                 "[ gatto ]\n"
                 "0=/Home/Anna/Immagini/Gatto.png|-1|-1\n"
                 "1=a=b|0|0\n"
                 "2=two|parts\n"
                 "3=four|0|0|0\n"
                 "  4 = Second.svg | 1 | x  \n"
                 "[vuoto]\n"
                 "\r\n");
  ASSERT_EQ(list.Keys().size(), 1u);
  const TKey& key = list.Keys()[0];
  EXPECT_EQ(key.KeyWord, QStringLiteral("GATTO"));
  ASSERT_EQ(key.Images.size(), 2u);
  // Personal pictures live on a case-sensitive file system: the path keeps its case.
  EXPECT_EQ(key.Images[0].name, QStringLiteral("/Home/Anna/Immagini/Gatto.png"));
  EXPECT_TRUE(key.Images[0].Border);
  EXPECT_TRUE(key.Images[0].MainKey);
  EXPECT_EQ(key.Images[1].name, QStringLiteral("Second.svg"));
  EXPECT_FALSE(key.Images[1].Border); // only "-1" is true
  EXPECT_FALSE(key.Images[1].MainKey);
}

TEST(KeyList, FilesInTheWindowsCodePageStillRead) {
  TKeyList list;
  // The bytes \xC0 and \xE0 alone are not valid UTF-8, yet the keyword and path still read as the
  // accented text the checks expect.
  list.ParseText("[CITT\xC0]\n0=citt\xE0.svg|0|-1\n");
  ASSERT_EQ(list.Keys().size(), 1u);
  EXPECT_EQ(list.Keys()[0].KeyWord, QStringLiteral("CITT\u00c0"));
  EXPECT_EQ(list.Keys()[0].Images[0].name, QStringLiteral("citt\u00e0.svg"));
}

TEST(KeyList, DeletingAPictureRemovesEveryReferenceAndEmptySections) {
  nwtest::TTempDir dir;
  TKeyList list = FixtureList();
  list.IniFileName = dir.File(QStringLiteral("clipart.ini"));
  // Matching ignores case, so C\MICIO.SVG leaves both GATTO and GATTONE. Removing gattini empties
  // GATTINI, and the section goes with it.
  list.DeleteFileName(QStringLiteral("C\\MICIO.SVG"));
  list.DeleteFileName(QStringLiteral("c\\gattini.svg"));
  EXPECT_TRUE(list.Modified);
  ASSERT_TRUE(list.SaveIni());
  EXPECT_FALSE(list.Modified);
  const QByteArray text = nwtest::ReadAll(list.IniFileName);
  EXPECT_FALSE(text.contains("micio"));
  EXPECT_FALSE(text.contains("[GATTINI]"));
  // Record numbers are written again from 0 across the file, so gattone, numbered 3 in the
  // fixture, is saved as 1.
  EXPECT_TRUE(text.startsWith("[GATTO]\n0=c\\gatto.svg|0|-1\n[GATTONE]\n1=c\\gattone.svg|0|-1\n"));
  // The written file reads back as the list it came from.
  const TKeyList again = TKeyList::Load(list.IniFileName);
  EXPECT_FALSE(again.Modified);
  // IniText gives the same bytes that were saved.
  EXPECT_EQ(again.IniText(), text);
  // After the rebuild of its indexes the list still finds by keyword.
  QStringList found;
  again.GetImageList({"gattone"}, 10, found, {1, false});
  EXPECT_EQ(found, QStringList{"c\\gattone.svg"});
}

TEST(KeyList, InsertAddsToTheSameKeywordAndAMissingFileIsWrittenOnceUsed) {
  nwtest::TTempDir dir;
  TKeyList list = TKeyList::Load(dir.File(QStringLiteral("new.ini")));
  EXPECT_TRUE(list.Keys().empty());
  // An empty, unmodified list writes no file at all, and SaveIni still reports success.
  ASSERT_TRUE(list.SaveIni()); // nothing to write
  EXPECT_FALSE(QFile::exists(list.IniFileName));
  // The keyword is trimmed and upper-cased, so both calls share one CANE section. The third
  // argument sets the main flag and the fourth the border flag, as the saved -1 and 0 show.
  list.Insert(QStringLiteral("cane "), QStringLiteral("/p/cane.png"), true, false);
  list.Insert(QStringLiteral("CANE"), QStringLiteral("/p/lupo.png"), false, false);
  ASSERT_EQ(list.Keys().size(), 1u);
  EXPECT_EQ(list.Keys()[0].Images.size(), 2u);
  ASSERT_TRUE(list.SaveIni());
  EXPECT_EQ(nwtest::ReadAll(list.IniFileName),
            QByteArray("[CANE]\n0=/p/cane.png|0|-1\n1=/p/lupo.png|0|0\n"));
}

TEST(Categories, ListsAreSearchedInOrderAndBordersFollowChanges) {
  nwtest::TTempDir dir;
  const QString shared = dir.Write(QStringLiteral("shared.ini"), Fixture);
  TCategories categories;
  // A list loaded at -1 is appended. Loading at 0 then puts the user list in front, so its
  // pictures lead the search.
  categories.LoadKeyList(-1, shared);
  categories.LoadKeyList(0, dir.File(QStringLiteral("user.ini"))); // goes before the shared list
  categories.Insert(0, QStringLiteral("gatto"), QStringLiteral("/u/mio gatto.png"), true, true);
  QStringList found;
  categories.GetImageList({"gatto"}, 100, found, {1, false});
  EXPECT_EQ(found, (QStringList{"/u/mio gatto.png", "c\\gatto.svg", "c\\micio.svg"}));

  // Border lookup trims the path and ignores case.
  EXPECT_TRUE(categories.GetBorder(QStringLiteral(" C\\FUMETTO.SVG ")));
  EXPECT_FALSE(categories.GetBorder(QStringLiteral("c\\gatto.svg")));
  EXPECT_TRUE(categories.GetBorder(QStringLiteral("/U/MIO GATTO.PNG")));
  // The first record wins: list 0 comes first.
  categories.Insert(0, QStringLiteral("nuvola"), QStringLiteral("c\\gatto.svg"), false, true);
  // The bordered record for gatto.svg now sits in list 0, which is read before the shared record
  // without a border.
  EXPECT_TRUE(categories.GetBorder(QStringLiteral("c\\gatto.svg")));
  // The delete ignores case and takes the bordered record away, so the border is gone.
  categories.DeleteFileName(QStringLiteral("c\\GATTO.svg"));
  EXPECT_FALSE(categories.GetBorder(QStringLiteral("c\\gatto.svg")));
  // A record added straight to one list, not through TCategories, still shows in border lookups.
  categories.KeyLists[1]->Insert(QStringLiteral("x"), QStringLiteral("c\\new.svg"), true, true);
  EXPECT_TRUE(categories.GetBorder(QStringLiteral("c\\new.svg")));

  QStringList refs;
  categories.GetAllFileReferences(QStringLiteral("C\\MICIO.SVG"), refs);
  // Keywords come in the order they appear in the lists: GATTO, then GATTONE.
  EXPECT_EQ(refs, (QStringList{"GATTO", "GATTONE"}));
  // This puts GATTONE into list 0, which is read first, so GATTONE now leads.
  categories.Insert(0, QStringLiteral("gattone"), QStringLiteral("c\\micio.svg"), false, false);
  refs.clear();
  categories.GetAllFileReferences(QStringLiteral("c\\micio.svg"), refs);
  EXPECT_EQ(refs, (QStringList{"GATTONE", "GATTO"})); // once each, though two lists hold one

  // Freeing list 0 leaves the shared list as the only one, now at index 0.
  categories.FreeKeyList(0);
  ASSERT_EQ(categories.KeyLists.size(), 1u);
  EXPECT_EQ(categories.KeyLists[0]->IniFileName, shared);
}
