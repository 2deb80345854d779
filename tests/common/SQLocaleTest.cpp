/*
 * Tests TSQLocale, which looks up translated texts in an SQLite table named localize, keyed by
 * language, country, group and ID. The fixture writes that table from FixtureRows into a temporary
 * directory and opens it. It then fixes the locale at en-GB and the current language at it-IT. The
 * tests vary the current language or group and check several things: the four-step fallback, the
 * short lookup forms, title and hint shaping, group lists, and refusal of unusable databases. Some
 * tests also cover the free functions SplitLocaleCode, ReadLocaleFile and ChooseUiLanguage. A
 * lookup that finds nothing returns lang/country:group/id=#NOT_FOUND#.
 */
#include "TestSupport.h"

#include <TSQLocale.h>

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>

namespace {

// One row of the localize table; a null Country is stored as SQL NULL and marks a row for the
// language as a whole.
struct TFixtureRow {
  const char* Lang;
  const char* Country; // nullptr: the language as a whole
  const char* Group;
  const char* ID;
  const char* Text;
};

// Rows chosen so that each fallback step is the only one that can answer some lookup.
const TFixtureRow FixtureRows[] = {
    {"it", "IT", "Map", "7", "Mappa (Italia)"},
    {"it", "CH", "Map", "7", "Mappa (Svizzera)"},
    {"it", nullptr, "Map", "8", "Solo la lingua"},
    {"en", "GB", "Map", "9", "Only in the locale"},
    {"en", nullptr, "Map", "10", "Locale language only"},
    {"it", nullptr, "Map", "11", "Prima riga\\nseconda riga"},
    {"it", nullptr, "Map", "12", ""},
    {"it", nullptr, "Map", "ID", "the key ID itself"},
    {"it", nullptr, "Map", "a\" OR \"1\"=\"1", "a key with quotes"},
    {"it", nullptr, "Map", "it's", "a key with an apostrophe"},
    {"it", nullptr, "Hint", "5", "&Salva la MAPPA Corrente"},
    {"it", nullptr, "Hint", "6", "èlite"},
    {"it", nullptr, "Hint", "20", "Preferenze"},
    {"it", nullptr, "HintInfo", "20", "Apre la finestra DELLE preferenze"},
    {"it", nullptr, "Hint", "21", "Solo Suggerimento"},
    {"it", nullptr, "Editor", "1", "  [[Titolo]]Il suggerimento  "},
    {"it", nullptr, "Editor", "2", "Nessun titolo"},
    {"it", nullptr, "Editor", "3", "[[senza fine"},
    {"it", nullptr, "Editor", "4", "[[]]solo il testo"},
    {"it", nullptr, "Skin", "zeta", "Zeta"},
    {"it", nullptr, "Skin", "alfa", "Alfa"},
    {"en", nullptr, "Skin", "beta", "Beta (English only)"},
    {"it", nullptr, "Skin", "vuoto", "   "},
    {"it", nullptr, "Skin", "alfa", "Alfa again"},
};

// Writes a database with the localize table and the given rows.
QString MakeDatabase(const QString& path, const TFixtureRow* rows, size_t count) {
  // CREATE TABLE and BEGIN run in one exec, so every insert below goes into a single transaction
  // that the COMMIT closes.
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db,
                         "CREATE TABLE localize (LangID TEXT, CountryID TEXT, GroupID TEXT, "
                         "ID TEXT, Description TEXT); BEGIN",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  // One prepared statement serves every row; SQLITE_STATIC is enough because the bound strings are
  // literals that outlive the statement.
  sqlite3_prepare_v2(db, "INSERT INTO localize VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
  for (size_t i = 0; i < count; ++i) {
    const TFixtureRow& r = rows[i];
    sqlite3_bind_text(insert, 1, r.Lang, -1, SQLITE_STATIC);
    // A missing country binds SQL NULL, not an empty text.
    if (r.Country)
      sqlite3_bind_text(insert, 2, r.Country, -1, SQLITE_STATIC);
    else
      sqlite3_bind_null(insert, 2);
    sqlite3_bind_text(insert, 3, r.Group, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, r.ID, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, r.Text, -1, SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    // Reset lets the same statement run again, and each pass rebinds all five columns.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

// Each test gets a new database in its own temporary directory, so nothing a test does to Loc or
// the file carries over to the next.
class SQLocale : public ::testing::Test {
protected:
  void SetUp() override {
    // InitLocalize2 leaves the locale as it was, so the setters below fix it at en-GB and set the
    // current language to it-IT.
    DbPath = MakeDatabase(Dir.File("locale.db"), FixtureRows, std::size(FixtureRows));
    // The locale English (Britain); the current language asked for changes per test.
    ASSERT_TRUE(Loc.InitLocalize2(DbPath, "it-IT")) << Loc.DatabaseError().toStdString();
    Loc.SetLocaleLang("en");
    Loc.SetLocaleCountry("GB");
    Loc.SetLang("it");
    Loc.SetCountry("IT");
  }
  nwtest::TTempDir Dir;
  QString DbPath;
  TSQLocale Loc;
};

TEST_F(SQLocale, LooksUpInTheFourStepsOfTheFallbackOrder) {
  struct TCase {
    const char* Name;
    const char* Lang;
    const char* Country;
    const char* ID;
    const char* Expected;
  };
  // Fallback traced: for it/CH/8 there is no it-CH row, so step 2 takes the it row without
  // country. For fr/FR/9 there are no French rows, so step 3 tries the locale en-GB. For fr/FR/10,
  // step 4 takes the locale language en without country.
  const TCase cases[] = {
      {"language and country", "it", "IT", "7", "Mappa (Italia)"},
      {"another country of the language", "it", "CH", "7", "Mappa (Svizzera)"},
      {"step 2: the language without a country", "it", "CH", "8", "Solo la lingua"},
      {"the country row is not a language row", "it", "", "7", "it/:Map/7=#NOT_FOUND#"},
      {"step 3: the locale's language and country", "fr", "FR", "9", "Only in the locale"},
      {"step 4: the locale's language alone", "fr", "FR", "10", "Locale language only"},
      {"an empty text is a found text", "it", "IT", "12", ""},
      {"nothing anywhere", "fr", "FR", "99", "fr/FR:Map/99=#NOT_FOUND#"},
      {"a line break", "it", "IT", "11", "Prima riga\nseconda riga"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The stored text of ID 11 holds a backslash followed by n, and GetString returns it as a real
    // line break.
    EXPECT_EQ(Loc.GetString(c.Lang, c.Country, "Map", c.ID), QString::fromUtf8(c.Expected));
  }
}

TEST_F(SQLocale, ShortFormsUseTheCurrentLanguageCountryAndGroup) {
  // The one-argument form takes its group from SetGroup. The two-argument form and TLocKey name
  // the group themselves. All three use the current language and country.
  Loc.SetGroup("Map");
  EXPECT_EQ(Loc.GetString("7"), "Mappa (Italia)");
  EXPECT_EQ(Loc.GetString("Hint", "21"), "Solo Suggerimento");
  EXPECT_EQ(Loc.GetString(TLocKey{"Map", "8"}), "Solo la lingua");
  // Changing only the current country selects the other Map/7 row, and the locale code stays
  // en-GB.
  Loc.SetCountry("CH");
  EXPECT_EQ(Loc.GetString("7"), "Mappa (Svizzera)");
  EXPECT_EQ(Loc.GetLocaleCode(), "en-GB");
  EXPECT_EQ(Loc.GetCurrentCode(), "it-CH");
}

TEST_F(SQLocale, ValuesWithQuotesAreLookedUpAsTheyStand) {
  // Built by pasting values into the statement, each of these would change what it selects.
  EXPECT_EQ(Loc.GetString("it", "IT", "Map", "a\" OR \"1\"=\"1"), "a key with quotes");
  // An apostrophe in the key is matched literally as well.
  EXPECT_EQ(Loc.GetString("it", "IT", "Map", "it's"), "a key with an apostrophe");
  // A key that would match other rows if pasted into the statement finds nothing, and it comes
  // back unchanged inside the not-found text.
  EXPECT_EQ(Loc.GetString("it", "IT", "Map", "x\" OR ID <> \""),
            "it/IT:Map/x\" OR ID <> \"=#NOT_FOUND#");
  EXPECT_EQ(Loc.GetString("it\" OR \"\"=\"", "IT", "Map", "7"),
            "it\" OR \"\"=\"/IT:Map/7=#NOT_FOUND#")
      << "no row of the locale's language has key 7 either";
  // In SQL a double-quoted "ID" names the column: the key ID must find only its own row.
  EXPECT_EQ(Loc.GetString("it", "IT", "Map", "ID"), "the key ID itself");
  // The group name GroupID, which is also a column name, matches no row.
  EXPECT_EQ(Loc.GetString("it", "IT", "GroupID", "7"), "it/IT:GroupID/7=#NOT_FOUND#");
  // A key holding a statement end and a DROP is only looked up; the next check shows the table is
  // still there.
  EXPECT_EQ(Loc.GetString("it", "IT", "Map", "1'; DROP TABLE localize; --"),
            "it/IT:Map/1'; DROP TABLE localize; --=#NOT_FOUND#");
  EXPECT_EQ(Loc.GetString("it", "IT", "Map", "7"), "Mappa (Italia)") << "the table is still there";
  QStringList ids;
  // The group filter of LoadLocalizedStrings is matched literally too, so the list stays empty.
  Loc.LoadLocalizedStrings(ids, "it", "IT", "Map\" OR \"\"=\"");
  EXPECT_TRUE(ids.isEmpty());
}

TEST_F(SQLocale, ATwoLetterCodeAsksForTheLanguageWithoutCountry) {
  // Re-initialising with a bare language code clears the current country and the group.
  ASSERT_TRUE(Loc.InitLocalize2(DbPath, "it"));
  EXPECT_EQ(Loc.CurrLang(), "it");
  EXPECT_EQ(Loc.CurrCountry(), "");
  EXPECT_EQ(Loc.CurrGroup(), "");
  EXPECT_EQ(Loc.LocLang(), "en") << "InitLocalize2 leaves the locale alone";
  // The only rows of Map/7 have a country: step 1 already asks for none.
  EXPECT_EQ(Loc.GetString("Map", "7"), "it/:Map/7=#NOT_FOUND#");
  EXPECT_EQ(Loc.GetString("Map", "8"), "Solo la lingua");
}

TEST_F(SQLocale, TitlesLoseAcceleratorsAndHintsTheirCapitals) {
  // GetTitle drops the & accelerator and keeps the case. GetHint also drops it, and gives the
  // first letter upper case and the rest lower case.
  EXPECT_EQ(Loc.GetTitle("Hint", "5"), "Salva la MAPPA Corrente");
  EXPECT_EQ(Loc.GetHint("Hint", "5"), "Salva la mappa corrente");
  // The first letter è is not ASCII and stays lower case.
  EXPECT_EQ(Loc.GetHint("Hint", "6"), "èlite") << "only ASCII letters are raised";
  Loc.SetGroup("Hint");
  // The one-argument GetHint reads from the group set just before.
  EXPECT_EQ(Loc.GetHint("5"), "Salva la mappa corrente");
}

TEST_F(SQLocale, HintDataSplitsATitleInDoubleBrackets) {
  struct TCase {
    const char* Name;
    const char* ID;
    THintText Expected;
  };
  // A text starting with [[ and holding ]] splits into title and hint, both trimmed. Without ]],
  // the whole text is the hint. The form [[]] gives an empty title.
  const TCase cases[] = {
      {"title and hint, trimmed", "1", {"Titolo", "Il suggerimento"}},
      {"hint only", "2", {"", "Nessun titolo"}},
      {"no closing brackets", "3", {"", "[[senza fine"}},
      {"empty title", "4", {"", "solo il testo"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Loc.SetHintData("Editor", c.ID), c.Expected);
  }
}

TEST_F(SQLocale, HintInfoGivesATitleOnlyWhenTheLongerTextExists) {
  // SetHintInfo reads Hint/ID as the title and HintInfo/ID as the text, both fully lower-cased.
  // When there is no HintInfo row, the Hint text becomes the text and the title is empty.
  EXPECT_EQ(Loc.SetHintInfo("20"), (THintText{"preferenze", "apre la finestra delle preferenze"}));
  EXPECT_EQ(Loc.SetHintInfo("21"), (THintText{"", "solo suggerimento"}));
}

TEST_F(SQLocale, GroupListsFollowTheStoredOrderAndFallBackPerKey) {
  QStringList strings;
  // Keys come in stored row order, zeta before alfa. The repeated alfa appears once, with its
  // first text. Beta comes from the en fallback, and the blank vuoto text is kept in this form.
  Loc.LoadLocalizedStrings(strings, "it", "IT", "Skin");
  EXPECT_EQ(strings,
            QStringList({"zeta=Zeta", "alfa=Alfa", "beta=Beta (English only)", "vuoto=   "}));
  // GetSectionValues replaces the old list contents with the values alone and leaves out the
  // whitespace-only vuoto.
  QStringList values{"stale"};
  Loc.GetSectionValues(values, "it", "IT", "Skin");
  EXPECT_EQ(values, QStringList({"Zeta", "Alfa", "Beta (English only)"}));
}

TEST(SQLocaleDatabase, AMissingOrForeignFileIsReportedAndNeverCreated) {
  nwtest::TTempDir dir;
  const QString missing = dir.File("missing.db");
  const QString garbage = dir.Write("garbage.db", QByteArray(4096, 'x'));
  const QString noTable = dir.File("notable.db");
  {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(noTable).constData(), &db);
    sqlite3_exec(db, "CREATE TABLE other (x TEXT)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // The three paths fail for three different reasons: no file, a file that is not SQLite, and a
  // database without the localize table.
  for (const QString& path : {missing, garbage, noTable}) {
    SCOPED_TRACE(path.toStdString());
    TSQLocale loc;
    // After a failed open, lookups still answer with the not-found text, HasLanguage is false, and
    // section lists come back emptied.
    EXPECT_FALSE(loc.InitLocalize2(path, "it-IT"));
    EXPECT_FALSE(loc.IsOpen());
    EXPECT_TRUE(loc.DatabaseError().contains(path)) << loc.DatabaseError().toStdString();
    EXPECT_EQ(loc.GetString("Map", "1"), "it/IT:Map/1=#NOT_FOUND#");
    EXPECT_FALSE(loc.HasLanguage("it"));
    QStringList list{"x"};
    loc.GetSectionValues(list, "it", "IT", "Map");
    EXPECT_TRUE(list.isEmpty());
  }
  // A failed open must not have created the missing file.
  EXPECT_FALSE(QFile::exists(missing));
}

TEST(SQLocaleCodes, SplitLocaleCodeTakesFixedPositions) {
  struct TCase {
    const char* Code;
    TLangCountry Expected;
  };
  // The language is the first two characters and the country is characters four and five, whatever
  // the separator. Shorter codes leave parts empty, so "i" gives nothing and fr-F has no country.
  // Characters after the fifth are ignored.
  const TCase cases[] = {
      {"it-IT", {"it", "IT"}}, {"en_GB", {"en", "GB"}}, {"it", {"it", ""}},        {"i", {"", ""}},
      {"", {"", ""}},          {"fr-F", {"fr", ""}},    {"de-DE-x", {"de", "DE"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(SplitLocaleCode(c.Code), c.Expected);
  }
}

TEST(SQLocaleCodes, ReadLocaleFileTakesTheCodeOfTheLocaleElement) {
  struct TCase {
    const char* Name;
    const char* Xml; // nullptr: no file
    std::optional<TLangCountry> Expected;
  };
  // A code counts only inside a locale element under a localization root, with blanks trimmed and
  // CDATA read; every other case returns false.
  const TCase cases[] = {
      {"text", "<localization><locale>en-GB</locale></localization>", TLangCountry{"en", "GB"}},
      {"CDATA and blanks",
       "<?xml version=\"1.0\"?>\n<localization>\n  <other/>\n  <locale> <![CDATA[fr_FR]]> "
       "</locale>\n</localization>",
       TLangCountry{"fr", "FR"}},
      {"language only", "<localization><locale>de</locale></localization>", TLangCountry{"de", ""}},
      {"no locale element", "<localization><language>en-GB</language></localization>", {}},
      {"empty code", "<localization><locale/></localization>", {}},
      {"another root", "<settings><locale>en-GB</locale></settings>", {}},
      {"not XML", "en-GB", {}},
      {"missing file", nullptr, {}},
  };
  nwtest::TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString path = c.Xml ? dir.Write("locale.xml", c.Xml) : dir.File("none.xml");
    // A failing read must leave both outputs untouched, so the starting values xx and YY are
    // checked afterwards.
    QString lang = "xx", country = "YY";
    EXPECT_EQ(ReadLocaleFile(path, lang, country), c.Expected.has_value());
    const TLangCountry expected = c.Expected.value_or(TLangCountry{"xx", "YY"});
    EXPECT_EQ(lang, expected.Lang);
    EXPECT_EQ(country, expected.Country);
  }
}

TEST_F(SQLocale, InitLocalizeTakesTheLocaleFileOrKeepsThePreviousLanguage) {
  const QString file =
      Dir.Write("locale.xml", "<localization><locale>en-GB</locale></localization>");
  Loc.SetGroup("Map");
  // A locale file sets both the locale and the current language, and InitLocalize clears the group
  // set just before.
  ASSERT_TRUE(Loc.InitLocalize(DbPath, file));
  EXPECT_EQ(Loc.GetLocaleCode(), "en-GB");
  EXPECT_EQ(Loc.GetCurrentCode(), "en-GB");
  EXPECT_EQ(Loc.CurrGroup(), "");

  Loc.SetLang("it");
  Loc.SetCountry("CH");
  ASSERT_TRUE(Loc.InitLocalize(DbPath, Dir.File("missing.xml")));
  EXPECT_EQ(Loc.GetCurrentCode(), "it-CH") << "a missing file keeps the current language";
  EXPECT_EQ(Loc.GetLocaleCode(), "it-CH") << "and makes it the locale";
}

TEST_F(SQLocale, TheUserInterfaceSpeaksTheDesktopLanguageWhenTheDatabaseHasIt) {
  // A desktop locale whose language has rows is used with its own country, even en-US, which has
  // no rows of its own. fr-FR, the C locale and a TSQLocale that never opened all give it-IT.
  EXPECT_EQ(ChooseUiLanguage(Loc, QLocale("en_GB")), (TLangCountry{"en", "GB"}));
  EXPECT_EQ(ChooseUiLanguage(Loc, QLocale("en_US")), (TLangCountry{"en", "US"}));
  EXPECT_EQ(ChooseUiLanguage(Loc, QLocale("it_CH")), (TLangCountry{"it", "CH"}));
  EXPECT_EQ(ChooseUiLanguage(Loc, QLocale("fr_FR")), (TLangCountry{"it", "IT"}));
  EXPECT_EQ(ChooseUiLanguage(Loc, QLocale::c()), (TLangCountry{"it", "IT"}));
  TSQLocale closed;
  EXPECT_EQ(ChooseUiLanguage(closed, QLocale("en_GB")), (TLangCountry{"it", "IT"}));
}

} // namespace
