// Pronunciation lexicons: files, order, the rewriting of a text and positions mapped back.

#include "TestSupport.h"
#include "mod_LexiconManager.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Fails the calling test through ASSERT_TRUE if the file cannot be opened.
void WriteFile(const QString& Path, const QByteArray& Text) {
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Text);
}

} // namespace

TEST(Lexicon, TransformReplacesWholeWordsLongestFirstAndMapsPositionsBack) {
  nwtest::TTempDir dir;
  // Besides valid it-IT entries, the file holds an en entry for dr and a line with only two
  // fields. Neither may disturb the Italian results.
  WriteFile(QDir(dir.Path()).filePath(QStringLiteral("abbr.ldm")),
            "[Name]\nit-IT=Abbreviazioni\n[Words]\n1=it|dr|doctor\n2=it|ab|X\n3=it|abc|YY\n"
            "4=it|re|rere\n5=en|dr|drive\nbroken=it|only\n");
  // The order file lists abbr with 1, the same form the later test reads back as enabled.
  WriteFile(QDir(dir.Path()).filePath(QStringLiteral("order.ini")), "[Lexicons]\nabbr=1\n");
  TLexiconManager m;
  m.LoadLexiconsFromFolder(dir.Path(), QDir(dir.Path()).filePath(QStringLiteral("order.ini")));
  ASSERT_EQ(m.LexiconCount(), 1);
  // Looking up ABBR finds the lexicon loaded from abbr.ldm, so name lookup ignores case.
  EXPECT_EQ(m.GetLexiconFromName(QStringLiteral("ABBR"))->GetNameLocale(QStringLiteral("it-IT")),
            QStringLiteral("Abbreviazioni"));

  struct TCase {
    const char* Name;
    QString In;
    QString Out;
  };
  // Replacement text comes out in lower case, as yy and x show. The replacement for re contains
  // re, but the output is not scanned again.
  const std::vector<TCase> cases = {
      {"whole word", QStringLiteral("Il dr Rossi"), QStringLiteral("Il doctor Rossi")},
      {"not inside a word", QStringLiteral("drive"), QStringLiteral("drive")},
      {"longest first", QStringLiteral("abc ab"), QStringLiteral("yy x")},
      {"said form holding the written one", QStringLiteral("re re"), QStringLiteral("rere rere")},
      {"case ignored", QStringLiteral("DR"), QStringLiteral("doctor")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(m.Transform(QStringLiteral("it-IT"), c.In), c.Out);
  }

  m.Transform(QStringLiteral("it-IT"), QStringLiteral("Il dr Rossi"));
  EXPECT_EQ(m.GetOriginalPos(6), 4);  // inside "doctor": the start of "dr"
  // doctor is four characters longer than dr, so output position 11, the o of Rossi, maps back to
  // 7.
  EXPECT_EQ(m.GetOriginalPos(11), 7); // "Rossi", 4 characters back
  EXPECT_EQ(m.GetOriginalPos(2), 2);

  // Disabling the one lexicon, or the whole manager, leaves the text as it was.
  m.EnableLexicon(QStringLiteral("abbr"), false);
  EXPECT_EQ(m.Transform(QStringLiteral("it-IT"), QStringLiteral("Il dr Rossi")),
            QStringLiteral("Il dr Rossi"));
  m.EnableLexicon(QStringLiteral("abbr"), true);
  m.Enabled = false;
  EXPECT_EQ(m.Transform(QStringLiteral("it-IT"), QStringLiteral("Il dr Rossi")),
            QStringLiteral("Il dr Rossi"));
  // After a pass that changed nothing, positions map to themselves.
  EXPECT_EQ(m.GetOriginalPos(11), 11);
}

TEST(Lexicon, SaveWritesOnlyTheLanguagesListedAndTheOrderFile) {
  nwtest::TTempDir dir;
  const QString base = QDir(dir.Path()).filePath(QStringLiteral("Nomi"));
  TLexicon lex;
  lex.Load(base);
  lex.AddUpdateWord(QStringLiteral("it"), QStringLiteral("Nodewise"), QStringLiteral("nodvais"));
  lex.AddUpdateWord(QStringLiteral("en"), QStringLiteral("Nodewise"), QStringLiteral("nodwaiz"));
  // Codes limits which languages are written, so the en word is dropped.
  lex.Codes = QStringList{QStringLiteral("it")};
  ASSERT_TRUE(lex.Save());
  TLexicon again;
  // Reloaded under a differently cased name, it holds the one Italian word.
  again.Load(QDir(dir.Path()).filePath(QStringLiteral("nomi")));
  ASSERT_EQ(again.GetWords().size(), 1u);
  EXPECT_EQ(again.GetWords()[0].DestMain, QStringLiteral("nodvais"));

  TLexicon empty;
  empty.Load(QDir(dir.Path()).filePath(QStringLiteral("vuoto")));
  empty.AddUpdateWord(QStringLiteral("it"), QStringLiteral("a"), QStringLiteral("b"));
  ASSERT_TRUE(empty.Save()); // no codes: no words
  TLexicon read;
  read.Load(QDir(dir.Path()).filePath(QStringLiteral("vuoto")));
  EXPECT_TRUE(read.GetWords().empty());

  TLexiconManager m;
  const QString order = QDir(dir.Path()).filePath(QStringLiteral("order.ini"));
  m.LoadLexiconsFromFolder(dir.Path(), order);
  // Turning the user dictionary on puts user=1 at the head of the order, and Save writes the order
  // file that m2 then reads.
  m.SetUserDictionary(true);
  EXPECT_TRUE(m.GetOrder().first().startsWith(QStringLiteral("user=1")));
  ASSERT_TRUE(m.Save());
  TLexiconManager m2;
  m2.LoadLexiconsFromFolder(dir.Path(), order);
  EXPECT_TRUE(m2.GetUserDictionary());
  // The lexicon saved as Nomi is found in the folder and listed in the order, but it was never
  // enabled.
  EXPECT_TRUE(m2.GetOrder().contains(QStringLiteral("nomi=0"))); // listed, not enabled
}
