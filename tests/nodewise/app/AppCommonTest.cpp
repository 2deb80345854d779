// The editor's small rules: splitting hand-off parameters, paths from the save dialog, languages
// of parameters, and the preferences file.

#include "AppMain.h"
#include "AppTestSupport.h"
#include "FormMaps.h"
#include "FormUserLogin.h"
#include "OptionsFile.h"
#include "ProgramFolders.h"
#include "TIniFile.h"
#include "TestSupport.h"
#include "UserParams.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace apptest;

// Each case gives an input and the exact pieces expected. Keep leaves the separator at the end of
// each piece it closed, as in "a|" and "b". A blank piece is not dropped but joined to the one
// after it, and an empty text gives no pieces.
TEST(SplitStringTest, PiecesFollowTheHandOffRules) {
  struct TCase {
    const char* Name;
    QString Text;
    bool Keep;
    QStringList Pieces;
  } cases[] = {
      {"plain", "a|b|c", false, {"a", "b", "c"}},
      {"keeps blanks inside pieces", " a |b", false, {" a ", "b"}},
      {"a blank piece joins the next", "a| |b", false, {"a", " |b"}},
      {"separators at the ends", "|a|", false, {"|a"}},
      {"only separators", "|||", false, {"|", "|"}},
      {"empty", "", false, {}},
      {"separator kept", "a|b", true, {"a|", "b"}},
      {"a path with the separator splits", "/tmp/x|y.nw|/EN", false, {"/tmp/x", "y.nw", "/EN"}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(SplitString(c.Text, QLatin1Char('|'), c.Keep), c.Pieces) << c.Name;
}

// Only a second drive-qualified path inside a path causes a cut, and what remains starts at that
// drive: "D:\x". A single drive, or a colon elsewhere in a name, leaves the text unchanged.
TEST(FixDoubledDriveTest, OnlyDriveQualifiedPathsAreCut) {
  EXPECT_EQ(FixDoubledDrive(QStringLiteral("C:\\maps\\D:\\x")), QStringLiteral("D:\\x"));
  EXPECT_EQ(FixDoubledDrive(QStringLiteral("C:\\maps\\x.nw")), QStringLiteral("C:\\maps\\x.nw"));
  // A colon is an ordinary character of file names here.
  EXPECT_EQ(FixDoubledDrive(QStringLiteral("/home/me/notes: a:b.nw")),
            QStringLiteral("/home/me/notes: a:b.nw"));
}

// The two letters after the slash are matched without regard to case, so "/It" and "/de" both
// work. One letter, an unknown pair or a missing slash gives an empty string.
TEST(HandOffLanguageTest, TheSecondAndThirdCharactersChoose) {
  EXPECT_EQ(TFormMaps::HandOffLanguage(QStringLiteral("/It")), QStringLiteral("it-IT"));
  EXPECT_EQ(TFormMaps::HandOffLanguage(QStringLiteral("/EN")), QStringLiteral("en-GB"));
  EXPECT_EQ(TFormMaps::HandOffLanguage(QStringLiteral("/de")), QStringLiteral("de-DE"));
  EXPECT_EQ(TFormMaps::HandOffLanguage(QStringLiteral("/E")), QString());
  EXPECT_EQ(TFormMaps::HandOffLanguage(QStringLiteral("/XX")), QString());
  EXPECT_EQ(TFormMaps::HandOffLanguage(QStringLiteral("EN")), QString());
}

// Relative names are joined to the base folder and normalised, so "../b.nw" under /work/here
// becomes /work/b.nw. The options /Q and /EN and the already absolute existing file pass through
// unchanged, and the order is kept.
TEST(AbsoluteMapPathsTest, RelativeMapsAndDocumentsBecomeAbsolute) {
  nwtest::TTempDir dir;
  const QString existing = dir.Write(QStringLiteral("x.nw"), "x");
  const QStringList in{QStringLiteral("a.nw"),
                       QStringLiteral("/Q"),
                       QStringLiteral("doc.rtf"),
                       QStringLiteral("/EN"),
                       existing,
                       QStringLiteral("../b.nw")};
  const QStringList out = AbsoluteMapPaths(in, QStringLiteral("/work/here"));
  EXPECT_EQ(out, (QStringList{QStringLiteral("/work/here/a.nw"), QStringLiteral("/Q"),
                              QStringLiteral("/work/here/doc.rtf"), QStringLiteral("/EN"), existing,
                              QStringLiteral("/work/b.nw")}));
}

// A short slash word counts as an option, and so does the longer /Quiet. Paths with more slashes,
// the full path of an existing file, a plain name and /usr do not.
TEST(OptionItemTest, OptionsAreShortSlashWordsAndPathsStayPaths) {
  nwtest::TTempDir dir;
  const QString quiz = dir.Write(QStringLiteral("quiz.nw"), "x");
  EXPECT_TRUE(IsOptionItem(QStringLiteral("/Q")));
  EXPECT_TRUE(IsOptionItem(QStringLiteral("/q")));
  EXPECT_TRUE(IsOptionItem(QStringLiteral("/EN")));
  EXPECT_TRUE(IsOptionItem(QStringLiteral("/Quiet")));
  EXPECT_FALSE(IsOptionItem(QStringLiteral("/quiz/maps/a.nw")));
  EXPECT_FALSE(IsOptionItem(quiz));
  EXPECT_FALSE(IsOptionItem(QStringLiteral("notes.nw")));
  EXPECT_FALSE(IsOptionItem(QStringLiteral("/usr")));
}

// Empty names, "." and "..", and any name holding a slash or a backslash are refused. Spaces, an
// inner dot and non-ASCII letters are allowed.
TEST(LoginNameTest, NamesThatWouldLeaveTheUsersFolderAreRefused) {
  for (const char* good : {"Anna", "Marco Rossi", "ragazzo.1", "Élodie"})
    EXPECT_TRUE(TFormUserLogin::IsValidUserName(QString::fromUtf8(good))) << good;
  for (const char* bad : {"", ".", "..", "a/b", "..\\x", "../../etc"})
    EXPECT_FALSE(TFormUserLogin::IsValidUserName(QString::fromUtf8(bad))) << bad;
}

class UserParamsFileTest : public ::testing::Test {
protected:
  TUserParams& Options() { return User.Context().Options; }
  // Writes raw bytes as the options file, after creating the Options folder. A failed open ends
  // only this helper, not the calling test body.
  void WriteOptions(const QByteArray& Text) {
    QDir().mkpath(User.Context().User.UserDir + QStringLiteral("/Options"));
    QFile f(User.Context().OptionsFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Text);
  }
  TUserFixture User;
};

TEST_F(UserParamsFileTest, AMissingFileGivesTheDefaults) {
  // A non-default value is planted first, so equality with DefaultUserParams shows that loading
  // with no file resets the options rather than leaving them as they were.
  Options().ObjWidth = 1;
  User.Context().LoadOptions();
  EXPECT_EQ(Options(), DefaultUserParams);
}

TEST_F(UserParamsFileTest, OldValuesAreReadAsTheyWereMeant) {
  QByteArray recent = "[Recent Files]\n";
  for (int i = 0; i < 12; ++i)
    recent += QByteArray::number(i) + "=/maps/m" + QByteArray::number(i) + ".nw\n";
  // In the old encodings, TextLayout 0 means tlInside and Language 3 means fr-FR. Separate Bold
  // and Italic keys combine into one style, and twelve recent files are cut to the first ten, m0
  // to m9.
  WriteOptions("[MapObj]\nTextLayout=0\nObjWidth=9000\n[SpellCheck]\nLanguage=3\n"
               "[TextTitle]\nBold=1\nItalic=1\nSize=20\n" +
               recent);
  User.Context().LoadOptions();
  EXPECT_EQ(Options().MapObj.TextLayout, tlInside);
  EXPECT_EQ(Options().ObjWidth, 9000);
  EXPECT_EQ(Options().SpellCheck.LangCode, QStringLiteral("fr-FR"));
  EXPECT_EQ(Options().TextTitle.Style, fsBold | fsItalic);
  EXPECT_EQ(Options().TextTitle.Size, 20);
  ASSERT_EQ(Options().LastFiles.size(), 10);
  EXPECT_EQ(Options().LastFiles.front(), QStringLiteral("/maps/m0.nw"));
  EXPECT_EQ(Options().LastFiles.back(), QStringLiteral("/maps/m9.nw"));
  // Numeric spell languages map to codes; a value that is already a code, such as de-DE, is kept
  // as it is.
  for (const auto& [value, code] :
       std::initializer_list<std::pair<const char*, const char*>>{{"1", "en-US"},
                                                                  {"2", "en-GB"},
                                                                  {"7", "pt-BR"},
                                                                  {"8", "la-LA"},
                                                                  {"9", "it-IT"},
                                                                  {"de-DE", "de-DE"}})
    EXPECT_EQ(UpgradeSpellLanguage(QLatin1String(value)), QLatin1String(code)) << value;
}

TEST_F(UserParamsFileTest, EveryPreferenceComesBackAndOtherSectionsStay) {
  // This section is written before saving to show that a save keeps sections it does not manage.
  WriteOptions("[Speech_it-IT]\nVoice=Paola\n");
  TUserParams& u = Options();
  u.MapObj.ObjType = otEllipse;
  u.MapObj.BrushColor = clNone;
  u.MapObj.PenColor = 0x123456;
  u.MapObj.ImageFile = QStringLiteral("Clipart\\animali\\gatto.svg");
  u.Arrow.DrawOver = false;
  u.Arrow.PenColor = 0xFF00FF;
  u.TextDeep.FontName = QStringLiteral("DejaVu Sans");
  u.TextDeep.Style = fsUnderline;
  u.TextArrow.Alignment = taRightJustify;
  u.PubStyles[7].Size = 33;
  u.Publish.RtfViewer = 3;
  u.Publish.RTFOtherFileName = QStringLiteral("/usr/bin/libreoffice");
  u.SpellCheck.LangCode = QStringLiteral("en-GB");
  u.InetSearch.WikiGE = true;
  u.Misc.QuickInsert = false;
  u.ChildDist = 15000;
  u.LastFiles = {QStringLiteral("/a b/c.nw"), QStringLiteral("/d.nw")};
  ASSERT_TRUE(User.Context().SaveOptions());
  // u is a reference into the context, so the copy must be taken before u is reset and reloaded.
  const TUserParams saved = u;
  u = DefaultUserParams;
  User.Context().LoadOptions();
  EXPECT_EQ(u, saved);
  TIniFile ini(User.Context().OptionsFile());
  EXPECT_EQ(ini.ReadString(QStringLiteral("Speech_it-IT"), QStringLiteral("Voice"), {}),
            QStringLiteral("Paola"));
  // clNone is stored as its signed 32-bit decimal value, and the two recent files get the keys 0
  // and 1.
  EXPECT_EQ(ini.ReadString(QStringLiteral("MapObj"), QStringLiteral("BrushColor"), {}),
            QString::number(std::int32_t(clNone)));
  EXPECT_EQ(ini.ReadSection(QStringLiteral("Recent Files")),
            (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
}
