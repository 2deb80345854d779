// The rich text front-end without a voice: the sentence at the caret, the text sent, the word
// highlight from reported positions, and the text left exactly as it was after reading.

#include "KaraokeTestUtil.h"
#include "mod_VoiceStyles.h"

#include <gtest/gtest.h>

using namespace kktest;

namespace {

// Members are built in declaration order, so Edit and View exist before FrontEnd is wired to them
// and are destroyed after it.
struct TFixture {
  TRichEdit Edit;
  TRecordingView View;
  TRichViewFrontEnd FrontEnd;
  TFixture() {
    FrontEnd.SetView(&View);
    FrontEnd.SetRichViewEdit(&Edit);
  }
};

} // namespace

TEST(FrontEndContract, PlayModePauseAndParameters) {
  TFixture f;
  TDocBuilder(f.Edit).Text(QStringLiteral("Uno due."));
  int modeChanges = 0, pauseChanges = 0;
  f.FrontEnd.OnModeChange = [&] { ++modeChanges; };
  f.FrontEnd.OnPauseChange = [&] { ++pauseChanges; };
  // Setting the mode it already has fires no event.
  f.FrontEnd.SetPlayMode(false); // unchanged: nothing
  EXPECT_EQ(modeChanges, 0);
  f.FrontEnd.SetPlayMode(true);
  EXPECT_EQ(modeChanges, 1);
  f.FrontEnd.SetPaused(true);
  EXPECT_EQ(pauseChanges, 1);
  f.FrontEnd.SetEnabled(false); // leaves play mode, clears Paused without its event
  EXPECT_FALSE(f.FrontEnd.PlayMode());
  EXPECT_FALSE(f.FrontEnd.Paused());
  // The two mode changes are the switch on and the switch off done by SetEnabled(false).
  EXPECT_EQ(modeChanges, 2);
  EXPECT_EQ(pauseChanges, 1);

  // Parameter names are matched without regard to case. The second call replaces the value "a"
  // with "b" but keeps the first spelling "Voce", and the count stays 1.
  f.FrontEnd.AddParam(QStringLiteral("Voce"), QStringLiteral("a"));
  f.FrontEnd.AddParam(QStringLiteral("voce"), QStringLiteral("b"));
  EXPECT_EQ(f.FrontEnd.GetParamCount(), 1);
  EXPECT_EQ(f.FrontEnd.GetParamValue(QStringLiteral("VOCE")), QStringLiteral("b"));
  EXPECT_EQ(f.FrontEnd.GetParamNameFromIndex(0), QStringLiteral("Voce"));
  // An index out of range gives an empty string rather than failing.
  EXPECT_EQ(f.FrontEnd.GetParamValueFromIndex(-1), QString());
  EXPECT_TRUE(f.FrontEnd.WhiteSpaces().contains(QChar(0)));
}

TEST(FrontEnd, SentenceAtTheCaretAndTheTextFromTheCaretOn) {
  TFixture f;
  TDocBuilder(f.Edit).Text(QStringLiteral("One. Two words. Three."));
  // An anchor equal to the caret means no selection, so reading is not limited to a range.
  f.View.Anchor = f.View.Caret = 9; // in "words"
  f.FrontEnd.SetPlayMode(true);
  ASSERT_TRUE(f.FrontEnd.PlayMode());
  ASSERT_TRUE(f.FrontEnd.SelectCurrSentence(false));
  EXPECT_EQ(DocText(f.Edit, f.FrontEnd.SentStart(), f.FrontEnd.SentEnd()),
            QStringLiteral("Two words."));
  EXPECT_EQ(f.FrontEnd.Cursor(), 5); // reading starts at the caret's word
  EXPECT_EQ(f.FrontEnd.SentenceTail(), QStringLiteral("words."));
  EXPECT_TRUE(f.FrontEnd.SelectNextSentence(false));
  EXPECT_EQ(DocText(f.Edit, f.FrontEnd.SentStart(), f.FrontEnd.SentEnd()),
            QStringLiteral("Three."));
  EXPECT_FALSE(f.FrontEnd.SelectNextSentence(false)); // the last: nothing marked
  EXPECT_FALSE(f.FrontEnd.SentenceSelected());
}

// In "Uno. Due tre. Quattro." position 9 is the "t" of "tre". The first Previous only goes back to
// the start of "Due tre.", and the second reaches "Uno.".
TEST(FrontEnd, PreviousRestartsTheSentenceFromInsideAndGoesBackFromItsStart) {
  TFixture f;
  TDocBuilder(f.Edit).Text(QStringLiteral("Uno. Due tre. Quattro."));
  f.View.Anchor = f.View.Caret = 9; // "tre"
  f.FrontEnd.SetPlayMode(true);
  ASSERT_TRUE(f.FrontEnd.SelectCurrSentence(false));
  ASSERT_TRUE(f.FrontEnd.SelectPrevSentence(false));
  EXPECT_EQ(DocText(f.Edit, f.FrontEnd.SentStart(), f.FrontEnd.SentEnd()),
            QStringLiteral("Due tre."));
  ASSERT_TRUE(f.FrontEnd.SelectPrevSentence(false));
  EXPECT_EQ(DocText(f.Edit, f.FrontEnd.SentStart(), f.FrontEnd.SentEnd()), QStringLiteral("Uno."));
  EXPECT_TRUE(f.FrontEnd.IsFirstSentence());
}

// The picture counts as one character of the document but is read as its alias, so it appears as
// "mela" in FullText.
TEST(FrontEnd, PicturesAreReadByTheirAliasAndPositionsAfterThemLightTheRightWord) {
  TFixture f;
  TDocBuilder b(f.Edit);
  b.Text(QStringLiteral("Una mela "));
  const QString apple = b.Picture();
  b.Text(QStringLiteral(" rossa."));
  f.FrontEnd.AddImageAlias(apple, QStringLiteral("mela"));
  // In a sentence the alias picture stands alone; the whole text is read with it.
  EXPECT_EQ(f.FrontEnd.FullText(), QStringLiteral("Una mela mela rossa."));
  f.FrontEnd.SetPlayMode(true);
  ASSERT_TRUE(f.FrontEnd.SelectNextSentence(false));
  ASSERT_TRUE(f.FrontEnd.SelectNextSentence(false));
  EXPECT_EQ(f.FrontEnd.Sentence(), QStringLiteral("mela"));
  // Positions count from 1 within the sentence text. On the picture's sentence, 1 lights exactly
  // the one picture character even though its alias has four letters.
  f.FrontEnd.SetCursor(1);
  EXPECT_EQ(f.FrontEnd.WordEnd() - f.FrontEnd.WordStart(), 1);
  ASSERT_TRUE(f.FrontEnd.SelectNextSentence(false));
  EXPECT_EQ(f.FrontEnd.Sentence(), QStringLiteral("rossa."));
  f.FrontEnd.SetCursor(3); // inside "rossa": the whole word
  EXPECT_EQ(DocText(f.Edit, f.FrontEnd.WordStart(), f.FrontEnd.WordEnd()), QStringLiteral("rossa"));
}

// Reported positions count from 1 within the sentence. In "Uno due." (8 characters), 0 and
// negative values are before the text and 9 or more are past it, so none of them lights anything.
// Position 5 is the "d" of "due".
TEST(FrontEnd, PositionsOutsideTheSentenceSentAreIgnored) {
  TFixture f;
  TDocBuilder(f.Edit).Text(QStringLiteral("Uno due. Tre."));
  f.FrontEnd.SetPlayMode(true);
  ASSERT_TRUE(f.FrontEnd.SelectCurrSentence(false));
  ASSERT_EQ(f.FrontEnd.Sentence(), QStringLiteral("Uno due."));
  const size_t before = f.View.Shown.size();
  for (const int p : {0, -5, 9, 1000, 1 << 30})
    f.FrontEnd.SetCursor(p);
  EXPECT_EQ(f.View.Shown.size(), before);
  f.FrontEnd.SetCursor(5);
  ASSERT_EQ(f.View.Shown.size(), before + 1);
  EXPECT_EQ(DocText(f.Edit, f.View.Shown.back().Start, f.View.Shown.back().End),
            QStringLiteral("due"));
  // Position 6 is the "u" of "due". The word already lit is not pushed to the view again.
  f.FrontEnd.SetCursor(6); // the same word again: lit once
  EXPECT_EQ(f.View.Shown.size(), before + 1);
}

// In each case the document has no word to read. SetPlayMode(true) turns play mode off again
// within the same call, and only one mode event reaches the handler. The view is left editable.
TEST(FrontEnd, NothingToReadEndsPlayModeAtOnce) {
  struct TCase {
    const char* Name;
    std::function<void(TDocBuilder&)> Build;
  };
  const std::vector<TCase> cases = {
      {"empty", [](TDocBuilder&) {}},
      {"blanks and paragraphs", [](TDocBuilder& b) { b.Text(QStringLiteral("  \n\t\n ")); }},
      {"separators only", [](TDocBuilder& b) { b.Text(QStringLiteral("... !? ,;")); }},
      {"pictures without aliases",
       [](TDocBuilder& b) {
         b.Picture();
         b.Text(QStringLiteral(" "));
         b.Picture();
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFixture f;
    TDocBuilder b(f.Edit);
    c.Build(b);
    int changes = 0;
    f.FrontEnd.OnModeChange = [&] { ++changes; };
    f.FrontEnd.SetPlayMode(true);
    EXPECT_FALSE(f.FrontEnd.PlayMode());
    EXPECT_EQ(changes, 1); // the nested change only
    EXPECT_FALSE(f.View.IsReadOnly);
  }
}

// The run with VoiceStyle and VoiceColor 0x0000FF matches the second style by colour. Its options
// become tags in the order VOICE then SPEED, closed in reverse order. The first style, with no
// options, adds no tags.
TEST(FrontEnd, VoiceStyleTagsSurroundStyledRunsAndPositionsSkipThem) {
  TFixture f;
  TDocBuilder b(f.Edit);
  TRichTextStyle red;
  red.VoiceStyle = true;
  red.VoiceColor = 0x0000FF;
  const int r = f.Edit.AddStyle(red);
  b.Text(QStringLiteral("Dice "));
  b.Styled(QStringLiteral("ciao"), r);
  b.Text(QStringLiteral(" forte."));
  TVoiceStylesProvider styles;
  styles.Add(); // the base style: no options
  TVoiceStyle& other = styles.Add();
  other.Color = 0x0000FF;
  other.Options = {voChangeVoice, voChangeSpeed};
  other.Voice = QStringLiteral("V");
  other.Speed = 70;
  f.FrontEnd.VoiceStylesProvider = &styles;
  const QString text = f.FrontEnd.FullText();
  EXPECT_EQ(text, QStringLiteral(" Dice   @(VOICE)@=V @(SPEED)@=70 ciao @(SPEED)@/ @(VOICE)@/   "
                                 "forte. "));
  f.FrontEnd.SetPlayMode(true);
  ASSERT_TRUE(f.FrontEnd.SelectCurrSentence(false));
  const QString sent = f.FrontEnd.Sentence();
  // indexOf counts from 0, so adding 1 gives the 1-based position of the first letter of "ciao".
  f.FrontEnd.SetCursor(int(sent.indexOf(QStringLiteral("ciao"))) + 1);
  EXPECT_EQ(DocText(f.Edit, f.FrontEnd.WordStart(), f.FrontEnd.WordEnd()), QStringLiteral("ciao"));
  const size_t shown = f.View.Shown.size();
  f.FrontEnd.SetCursor(int(sent.indexOf(QStringLiteral("SPEED"))) + 1); // on a tag
  EXPECT_EQ(f.View.Shown.size(), shown);
}

// Playing must not change the text, its formats, the modified flag, the undo and redo history, the
// selection, or the read-only state.
TEST(FrontEnd, ReadingLeavesTheTextItsFormatsSelectionAndUndoHistoryAsTheyWere) {
  TFixture f;
  TDocBuilder b(f.Edit);
  b.Text(QStringLiteral("Prima frase. Seconda frase con "));
  const QString pic = b.Picture();
  b.Text(QStringLiteral(" e tabella."));
  b.Table(1, 2, [&](int, int c, QTextCursor& cell) {
    b.Text(cell, c == 0 ? QStringLiteral("Cella uno.") : QString());
  });
  f.FrontEnd.AddImageAlias(pic, QStringLiteral("gatto"));
  QTextDocument* doc = f.Edit.Document();
  // A user's edit that can be undone, then saved state.
  QTextCursor(doc).insertText(QStringLiteral("X"));
  doc->setModified(false);
  // The saved stream and the undo and redo counts are taken after the edit, so they include it.
  const QByteArray stream = f.Edit.SaveStream();
  const int undo = doc->availableUndoSteps();
  const int redo = doc->availableRedoSteps();
  f.View.Anchor = 3;
  f.View.Caret = 20;
  f.FrontEnd.SetPlayMode(true);
  ASSERT_TRUE(f.FrontEnd.PlayMode());
  EXPECT_TRUE(f.View.IsReadOnly);
  ASSERT_TRUE(f.FrontEnd.SelectCurrSentence(false));
  // Sentence, SetCursor and SelectNextSentence run only to act on the text during reading; their
  // results are not checked.
  f.FrontEnd.Sentence();
  f.FrontEnd.SetCursor(3);
  f.FrontEnd.SelectNextSentence(false);
  f.FrontEnd.SetPlayMode(false);
  EXPECT_EQ(f.Edit.SaveStream(), stream);
  EXPECT_FALSE(doc->isModified());
  EXPECT_EQ(doc->availableUndoSteps(), undo);
  EXPECT_EQ(doc->availableRedoSteps(), redo);
  EXPECT_EQ(f.View.Anchor, 3);
  EXPECT_EQ(f.View.Caret, 20);
  EXPECT_FALSE(f.View.IsReadOnly);
}

// The selection from 0 to 8 covers "Uno. Due", so the second sentence is cut to "Due" and there is
// no third.
TEST(FrontEnd, ASelectionLimitsTheReading) {
  TFixture f;
  TDocBuilder(f.Edit).Text(QStringLiteral("Uno. Due tre. Quattro."));
  f.View.Anchor = 0;
  f.View.Caret = 8; // "Uno. Due"
  f.FrontEnd.SetPlayMode(true);
  ASSERT_TRUE(f.FrontEnd.RangeControl);
  ASSERT_TRUE(f.FrontEnd.SelectCurrSentence(false));
  ASSERT_TRUE(f.FrontEnd.SelectNextSentence(false));
  EXPECT_EQ(f.FrontEnd.Sentence(), QStringLiteral("Due"));
  EXPECT_FALSE(f.FrontEnd.SelectNextSentence(false));
}

TEST(FrontEnd, KeyEchoGivesTheWordTypedSoFar) {
  TFixture f;
  QChar key;
  QString word;
  f.FrontEnd.OnKeyEcho = [&](QChar k, const QString& w) {
    key = k;
    word = w;
  };
  QTextCursor c(f.Edit.Document());
  // Each key is reported before its character is inserted and before the caret moves, as an editor
  // sees a key press. After the space, the echo gives the space and the word "cat" before it.
  for (const QChar ch : QStringLiteral("cat ")) {
    f.FrontEnd.EditorKeyPress(ch);
    c.insertText(QString(ch));
    f.View.Anchor = f.View.Caret = c.position();
  }
  EXPECT_EQ(key, QLatin1Char(' '));
  EXPECT_EQ(word, QStringLiteral("cat"));
  EXPECT_TRUE(f.FrontEnd.SepAfterWord);
}

// Only text whose background is 0x00FFFF is read. Each such run forms a sentence of its own, even
// "Letto questo", which has no full stop.
TEST(FrontEnd, AColourFilterReadsOnlyTextOfItsColours) {
  TFixture f;
  TDocBuilder b(f.Edit);
  TRichTextStyle yellow;
  yellow.BackColor = 0x00FFFF;
  const int y = f.Edit.AddStyle(yellow);
  b.Text(QStringLiteral("Non letto. "));
  b.Styled(QStringLiteral("Letto questo"), y);
  b.Text(QStringLiteral(" e non questo. "));
  b.Styled(QStringLiteral("Anche qui."), y);
  f.FrontEnd.UseColorFilter = true;
  f.FrontEnd.AddColorFilterValue(0x00FFFF);
  f.FrontEnd.SetPlayMode(true);
  ASSERT_TRUE(f.FrontEnd.PlayMode());
  ASSERT_TRUE(f.FrontEnd.SelectCurrSentence(false));
  EXPECT_EQ(f.FrontEnd.Sentence(), QStringLiteral("Letto questo"));
  ASSERT_TRUE(f.FrontEnd.SelectNextSentence(false));
  EXPECT_EQ(f.FrontEnd.Sentence(), QStringLiteral("Anche qui."));
  EXPECT_FALSE(f.FrontEnd.SelectNextSentence(false));
  f.FrontEnd.SetPlayMode(false);

  // No text of the colour: play mode ends at once.
  f.FrontEnd.ClearColorFilter();
  f.FrontEnd.AddColorFilterValue(0x0000FF);
  f.FrontEnd.SetPlayMode(true);
  EXPECT_FALSE(f.FrontEnd.PlayMode());
}

// "gatto" is as long as "gatoo", so the caret after the replaced word stays at 9.
TEST(FrontEnd, TheWordTypedLastIsReplacedInPlace) {
  TFixture f;
  TDocBuilder(f.Edit).Text(QStringLiteral("Il gatoo "));
  f.View.Anchor = f.View.Caret = 9;
  f.FrontEnd.ReplaceLastTypedWord(QStringLiteral("gatoo"), QStringLiteral("gatto"));
  EXPECT_EQ(f.Edit.PlainText(), QStringLiteral("Il gatto "));
  EXPECT_EQ(f.View.Caret, 9);
  f.View.Anchor = f.View.Caret = 8;
  EXPECT_EQ(f.FrontEnd.GetLastTypedSentence(), QStringLiteral("Il gatt"));
}

// In "Uno due tre. Quattro." the caret at 4 is on "due". The sentence is not counted as first
// while reading stands inside it. Previous moves to position 0, and a second Previous still
// returns true but stays there.
TEST(FrontEnd, PreviousInTheFirstSentenceGoesBackToItsStartAndNoFurther) {
  TFixture f;
  TDocBuilder(f.Edit).Text(QStringLiteral("Uno due tre. Quattro."));
  f.View.Anchor = f.View.Caret = 4; // "due"
  f.FrontEnd.SetPlayMode(true);
  ASSERT_TRUE(f.FrontEnd.SelectCurrSentence(false));
  EXPECT_FALSE(f.FrontEnd.IsFirstSentence());
  ASSERT_TRUE(f.FrontEnd.SelectPrevSentence(false));
  EXPECT_EQ(f.FrontEnd.GetCurrentPosition(), 0);
  EXPECT_EQ(f.FrontEnd.Sentence(), QStringLiteral("Uno due tre."));
  EXPECT_TRUE(f.FrontEnd.IsFirstSentence());
  EXPECT_TRUE(f.FrontEnd.SelectPrevSentence(false)); // nothing before: it stays
  EXPECT_EQ(f.FrontEnd.GetCurrentPosition(), 0);
}
