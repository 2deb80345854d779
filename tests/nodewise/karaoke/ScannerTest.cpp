// Sentences and words of rich texts as the reading finds them: the scanner over the component's
// document, through the front-end that reads with it.

#include "KaraokeTestUtil.h"
#include "TRichViewScanner.h"

#include <gtest/gtest.h>

using namespace kktest;

namespace {

// A half-open range of document positions, Start included and End excluded, so an aliased picture
// spans exactly one position.
struct TSpan {
  int Start;
  int End;
};

// The first string gives blank, tab, no-break space and NUL, which StepsAndCharacterClasses
// expects IsWhiteAt to report as white. The second gives the sentence-ending marks. The styles go
// in so the colour searches can read each run's background. Each test builds its scanner only
// after its document is complete.
TRichViewScanner NewScanner(const TRichEdit& Edit, const TImageAliases& Aliases) {
  return TRichViewScanner(*Edit.Document(), Aliases, QStringLiteral(" \t") + QChar(0xA0) + QChar(0),
                          QStringLiteral(".!?"), &Edit.Styles());
}

// Every sentence from the start, as the scanner walks them.
std::vector<TSpan> Sentences(const TRichEdit& Edit, const TImageAliases& Aliases) {
  // Each round restarts the scanner at p, skips blanks, and then reads either one aliased picture
  // or one sentence. For "Hello. World": start 0 ends at 6 ("Hello."); p = 6 skips the blank to
  // start 7, which ends at 12 ("World"); from 12 nothing valid is left, so the loop stops.
  TRichViewScanner s = NewScanner(Edit, Aliases);
  std::vector<TSpan> out;
  int p = 0;
  while (true) {
    s.SetPosition(p);
    // False when only blanks remain, so "   \n  " yields no sentence at all.
    if (!s.SearchFirstValidChar())
      break;
    const int start = s.Position();
    // An aliased picture is a sentence of its own, one position long; the next round resumes right
    // after it.
    if (s.IsAliasPictureAt(start)) {
      out.push_back({start, start + 1});
      p = start + 1;
      continue;
    }
    s.SearchSentenceEndForward();
    // The span is stored before the progress check, so a search that fails to move still shows up
    // as an empty entry in the result.
    out.push_back({start, s.Position()});
    // Without this guard a search that did not advance would restart at the same p forever.
    if (s.Position() <= start)
      break;
    p = s.Position();
  }
  return out;
}

// The aliases default to none, so every picture reads as blank.
QStringList SentenceTexts(const TRichEdit& Edit, const TImageAliases& Aliases = {}) {
  QStringList texts;
  for (const TSpan& sp : Sentences(Edit, Aliases))
    texts << DocText(Edit, sp.Start, sp.End);
  return texts;
}

// Words are found only from positions that hold a word character. Begin and end are searched from
// there, so the stored text runs from the word's first to its last letter.
QStringList Words(const TRichEdit& Edit) {
  TImageAliases none;
  TRichViewScanner s = NewScanner(Edit, none);
  QStringList words;
  for (int p = 0; p < s.Count(); ++p) {
    if (!s.IsWordCharAt(p))
      continue;
    s.SetPosition(p);
    s.SearchWordBegin();
    const int start = s.Position();
    s.SearchWordEnd();
    words << DocText(Edit, start, s.Position());
    // Jumping p to the word's end keeps each word from being listed again for every later letter;
    // max keeps p from going back. For "word, next": the end is 4, ++p gives 5 (a blank), and 6
    // starts "next".
    p = std::max(p, s.Position());
  }
  return words;
}

// Name goes to SCOPED_TRACE, so a failing row is named in the report. Expected lists the texts
// without the blanks around them.
struct TCase {
  const char* Name;
  QString Text;
  QStringList Expected;
};

} // namespace

TEST(Scanner, SentencesOfPlainTexts) {
  const std::vector<TCase> cases = {
      {"separator then blank",
       QStringLiteral("Hello. World"),
       {QStringLiteral("Hello."), QStringLiteral("World")}},
      {"decimal point", QStringLiteral("Pi is 3.14 today."), {QStringLiteral("Pi is 3.14 today.")}},
      {"paragraph end without separator",
       QStringLiteral("Uno due\nTre quattro."),
       {QStringLiteral("Uno due"), QStringLiteral("Tre quattro.")}},
      {"empty paragraphs between",
       QStringLiteral("Uno.\n\n\n  Due."),
       {QStringLiteral("Uno."), QStringLiteral("Due.")}},
      {"abbreviation",
       QStringLiteral("Il Sig. Rossi è qui. Poi va via."),
       {QStringLiteral("Il Sig. Rossi è qui."), QStringLiteral("Poi va via.")}},
      {"abbreviation before a small letter",
       QStringLiteral("Mele, pere ecc. e poi basta. Fine"),
       {QStringLiteral("Mele, pere ecc. e poi basta."), QStringLiteral("Fine")}},
      {"initial",
       QStringLiteral("J. Smith came. Yes"),
       {QStringLiteral("J. Smith came."), QStringLiteral("Yes")}},
      {"quoted end",
       QStringLiteral("Disse \"sì.\" Poi andò."),
       {QStringLiteral("Disse \"sì.\""), QStringLiteral("Poi andò.")}},
      {"question and exclamation",
       QStringLiteral("Cosa? Niente! Bene."),
       {QStringLiteral("Cosa?"), QStringLiteral("Niente!"), QStringLiteral("Bene.")}},
      {"ellipsis before a small letter",
       QStringLiteral("Aspetta... poi vedi. Ok"),
       {QStringLiteral("Aspetta... poi vedi."), QStringLiteral("Ok")}},
      {"number at the end of a sentence",
       QStringLiteral("Era il 2020. Poi"),
       {QStringLiteral("Era il 2020."), QStringLiteral("Poi")}},
      {"right-to-left text left as is",
       QStringLiteral("שלום עולם. מה שלומך?"),
       {QStringLiteral("שלום עולם."), QStringLiteral("מה שלומך?")}},
      {"only blanks", QStringLiteral("   \n  "), {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh edit for each case, so no text of an earlier case is scanned.
    TRichEdit edit;
    TDocBuilder(edit).Text(c.Text);
    EXPECT_EQ(SentenceTexts(edit), c.Expected);
  }
}

TEST(Scanner, WordsOfPlainTexts) {
  const std::vector<TCase> cases = {
      {"apostrophe inside",
       QStringLiteral("l'uomo è qui, dice."),
       {QStringLiteral("l'uomo"), QStringLiteral("è"), QStringLiteral("qui"),
        QStringLiteral("dice")}},
      {"trailing comma",
       QStringLiteral("word, next"),
       {QStringLiteral("word"), QStringLiteral("next")}},
      {"number with a point",
       QStringLiteral("3.5 euro"),
       {QStringLiteral("3.5"), QStringLiteral("euro")}},
      {"hyphen inside", QStringLiteral("anti-age!"), {QStringLiteral("anti-age")}},
      {"across a paragraph end",
       QStringLiteral("fine\ninizio"),
       {QStringLiteral("fine"), QStringLiteral("inizio")}},
      {"typographic quotes are letters of the word",
       QStringLiteral("“ciao” tu"),
       {QStringLiteral("“ciao”"), QStringLiteral("tu")}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRichEdit edit;
    TDocBuilder(edit).Text(c.Text);
    EXPECT_EQ(Words(edit), c.Expected);
  }
}

// Only the first picture gets an alias. The first sentence therefore ends before it, the picture
// is read alone, and the second picture stays inside its sentence as U+FFFC, the character Qt's
// plain text uses for an image.
TEST(Scanner, PicturesWithAnAliasAreSentencesOfTheirOwnAndOthersAreBlank) {
  TRichEdit edit;
  TDocBuilder b(edit);
  b.Text(QStringLiteral("Il "));
  // The returned image name is the key that AddImageAlias uses below.
  const QString cat = b.Picture();
  b.Text(QStringLiteral(" dorme. Il "));
  b.Picture(); // no alias: nothing is read
  b.Text(QStringLiteral(" mangia."));
  TImageAliases aliases;
  aliases.AddImageAlias(cat, QStringLiteral("gatto"));
  const std::vector<TSpan> s = Sentences(edit, aliases);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(DocText(edit, s[0].Start, s[0].End), QStringLiteral("Il"));
  EXPECT_EQ(s[1].End - s[1].Start, 1); // the picture
  EXPECT_EQ(DocText(edit, s[2].Start, s[2].End), QStringLiteral("dorme."));
  EXPECT_EQ(DocText(edit, s[3].Start, s[3].End),
            QStringLiteral("Il ") + QChar(0xFFFC) + QStringLiteral(" mangia."));

  // Without aliases the first picture is blank too.
  EXPECT_EQ(SentenceTexts(edit).size(), 2);
}

// Cells are read row by row: (0,0), (0,1) empty, (1,0), then (1,1) with its nested table. A cell's
// end closes a sentence even without a full stop, as "B uno" shows.
TEST(Scanner, TablesAreWalkedCellByCellRowByRowAndNestedTablesInTheirCell) {
  TRichEdit edit;
  TDocBuilder b(edit);
  b.Text(QStringLiteral("Prima."));
  // The lambda captures b by reference and passes each cell's cursor explicitly. Nested inserts
  // therefore leave the builder's own cursor after the outer table, where "Dopo." goes.
  b.Table(2, 2, [&](int r, int c, QTextCursor& cell) {
    if (r == 0 && c == 0)
      b.Text(cell, QStringLiteral("A uno."));
    if (r == 1 && c == 0)
      b.Text(cell, QStringLiteral("B uno"));
    if (r == 1 && c == 1)
      b.Table(cell, 1, 2, [&](int, int c2, QTextCursor& inner) {
        b.Text(inner, c2 == 0 ? QStringLiteral("N uno") : QStringLiteral("N due"));
      });
    // cell (0, 1) stays empty
  });
  b.Text(QStringLiteral("Dopo."));
  EXPECT_EQ(SentenceTexts(edit), (QStringList{QStringLiteral("Prima."), QStringLiteral("A uno."),
                                              QStringLiteral("B uno"), QStringLiteral("N uno"),
                                              QStringLiteral("N due"), QStringLiteral("Dopo.")}));

  // Every position is visited once each way, and the ends hold.
  TImageAliases none;
  // Document positions run from 0 to characterCount() - 1, the last paragraph end. A full forward
  // walk therefore takes characterCount() - 1 steps and ends on a line end. The same count
  // backwards shows the walk through the tables is symmetric.
  TRichViewScanner s = NewScanner(edit, none);
  int forward = 0;
  while (s.NextStep())
    ++forward;
  EXPECT_TRUE(s.IsAtEnd());
  EXPECT_TRUE(s.IsLineEnd());
  EXPECT_FALSE(s.NextStep());
  int back = 0;
  while (s.PrevStep())
    ++back;
  EXPECT_EQ(forward, back);
  EXPECT_EQ(forward, edit.Document()->characterCount() - 1);
}

TEST(Scanner, StepsAndCharacterClasses) {
  TRichEdit edit;
  // In "a b" positions are 0 'a', 1 blank, 2 'b' and 3 the paragraph end, where GotoEnd leaves the
  // scanner.
  TDocBuilder(edit).Text(QStringLiteral("a b"));
  TImageAliases none;
  TRichViewScanner s = NewScanner(edit, none);
  s.GotoEnd();
  s.PrevStep(); // on "b", the last character
  EXPECT_TRUE(s.IsChar());
  EXPECT_TRUE(s.NextStep()); // the line end
  EXPECT_FALSE(s.IsChar());
  EXPECT_TRUE(s.IsWhiteSpace());
  EXPECT_FALSE(s.NextStep());

  // Typographic quotes are no separators; ASCII quotes are; NUL is white space.
  TDocBuilder(edit).Text(QStringLiteral("‘x’\"") + QChar(0) + QStringLiteral("y"));
  // The builder cleared and refilled the same edit, so a new scanner is built over the new text.
  // Positions are 0 ‘, 1 x, 2 ’, 3 ", 4 NUL and 5 y.
  TRichViewScanner t = NewScanner(edit, none);
  EXPECT_FALSE(t.IsSeparatorAt(0));
  EXPECT_FALSE(t.IsSeparatorAt(2));
  EXPECT_TRUE(t.IsSeparatorAt(3));
  EXPECT_TRUE(t.IsWhiteAt(4));
}

TEST(Scanner, ColourRunsAreFoundBothWays) {
  TRichEdit edit;
  TDocBuilder b(edit);
  TRichTextStyle yellow;
  yellow.BackColor = 0x00FFFF;
  const int y = edit.AddStyle(yellow);
  b.Text(QStringLiteral("uno "));
  // "uno " takes 0..3 and the yellow run "due tre" 4..10.
  b.Styled(QStringLiteral("due tre"), y); // 4..10
  b.Text(QStringLiteral(" quattro"));
  TImageAliases none;
  TRichViewScanner s = NewScanner(edit, none);
  const std::vector<TColor> colors{0x00FFFF};
  EXPECT_TRUE(s.SearchColorBeginForward(colors));
  EXPECT_EQ(s.Position(), 4);
  // The end of a run is the first position after it: 10 + 1 = 11.
  EXPECT_TRUE(s.SearchColorEndForward(colors));
  EXPECT_EQ(s.Position(), 11);
  EXPECT_TRUE(s.SearchColorBeginBackward(colors));
  EXPECT_EQ(s.Position(), 4);
  s.GotoEnd();
  EXPECT_TRUE(s.SearchColorEndBackward(colors));
  EXPECT_EQ(s.Position(), 11);
}
