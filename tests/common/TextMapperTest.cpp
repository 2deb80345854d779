// The text position mapper: rewrites of a text and the way positions of the rewritten text lead
// back to the source, over a table of rewrites; batch edits checked against the same edits made
// one at a time.
#include "mod_TextMapper.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

// Failures show texts as text.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// One row of the table: Rewrite runs on a mapper already holding Source, then the remapped text
// and every real position are checked. The rows expect positions to start at 1, and both probes
// outside the text, 0 and length + 1, to read like the nearest end: "abc" left as it is gives {1,
// 1, 2, 3, 3}.
struct TMapperCase {
  const char* Name;
  QString Source;
  std::function<void(TTextMapper&)> Rewrite;
  QString Remapped;
  // GetRealPos of rewritten positions 0, 1, ..., length + 1.
  std::vector<int> RealPos;
};

// Builds the text from UTF-16 code units, so the row with "é" and the emoji gets exactly one and
// two units for them.
QString U(const char16_t* s) {
  return QString::fromUtf16(s);
}

// Built once on the first call and handed out by reference on every later one.
const std::vector<TMapperCase>& MapperCases() {
  // A trace of ReplaceAll("b", "XY") on "abc": the remapped "aXYc" reads back 1, 3, 3, 3 at
  // positions 1 to 4. The X and Y that replace b take the position of the c after them, and b
  // itself keeps no entry.
  static const std::vector<TMapperCase> cases = {
      {"Identity", "abc", [](TTextMapper&) {}, "abc", {1, 1, 2, 3, 3}},
      {"SurroundAttachesToFirstAndLast",
       "abc",
       [](TTextMapper& m) { m.SurroundText("<", ">"); },
       "<abc>",
       {1, 1, 1, 2, 3, 3, 3}},
      {"ReplaceAttachesToTheFollowingCharacter",
       "abc",
       [](TTextMapper& m) { m.ReplaceAll("b", "XY"); },
       "aXYc",
       {1, 1, 3, 3, 3, 3}},
      {"ReplaceAtTheEndAttachesToTheLastCharacterLeft",
       "abc",
       [](TTextMapper& m) { m.ReplaceAll("c", "XY"); },
       "abXY",
       {1, 1, 2, 2, 2, 2}},
      {"ReplaceWithTextHoldingTheOldOneEnds",
       "aaa",
       [](TTextMapper& m) { m.ReplaceAll("a", "aa"); },
       "aaaaaa",
       {2, 2, 2, 3, 3, 3, 3, 3}},
      {"ReplaceAdjacentOccurrences",
       "xaay",
       [](TTextMapper& m) { m.ReplaceAll("a", "<b>"); },
       "x<b><b>y",
       {1, 1, 3, 3, 3, 4, 4, 4, 4, 4}},
      {"ReplaceWithNothingRemoves",
       "a-b-c",
       [](TTextMapper& m) { m.ReplaceAll("-", ""); },
       "abc",
       {1, 1, 3, 5, 5}},
      {"EmptyOldTextChangesNothing",
       "abc",
       [](TTextMapper& m) { m.ReplaceAll("", "X"); },
       "abc",
       {1, 1, 2, 3, 3}},
      {"InsertBeforeAPosition",
       "abcd",
       [](TTextMapper& m) { m.InsertText(3, "<t>"); },
       "ab<t>cd",
       {1, 1, 2, 3, 3, 3, 3, 4, 4}},
      {"InsertInsideARun",
       "abcd",
       [](TTextMapper& m) {
         // The first insert gives "ab<t>cd", where "<t>" sits before c and reads back as 3.
         m.InsertText(3, "<t>");
         // This position is in the remapped text: 5 is the ">", so the "!" lands inside the
         // inserted run and reads back as 3, like the rest of it.
         m.InsertText(5, "!");
       },
       "ab<t!>cd",
       {1, 1, 2, 3, 3, 3, 3, 3, 4, 4}},
      {"InsertAfterTheEnd",
       "abcd",
       [](TTextMapper& m) { m.InsertText(99, "."); },
       "abcd.",
       {1, 1, 2, 3, 4, 4, 4}},
      {"InsertBelowTheStart",
       "abcd",
       [](TTextMapper& m) { m.InsertText(-5, "."); },
       ".abcd",
       {1, 1, 1, 2, 3, 4, 4}},
      {"RemoveInside",
       "abcdef",
       [](TTextMapper& m) { m.RemoveText(2, 3); },
       "aef",
       {1, 1, 5, 6, 6}},
      {"RemoveReachingPastTheEndStopsThere",
       "abcdef",
       [](TTextMapper& m) { m.RemoveText(5, 99); },
       "abcd",
       {1, 1, 2, 3, 4, 4}},
      {"RemoveThenInsertAtTheSamePlace",
       "abcdef",
       [](TTextMapper& m) {
         // Drops c and d, leaving "abef"; the e at remapped position 3 still reads back as 5.
         m.RemoveText(3, 2);
         // The "#" goes where c stood and is attached to e, so it reads back as 5, not 3.
         m.InsertText(3, "#");
       },
       "ab#ef",
       {1, 1, 2, 5, 5, 6, 6}},
      {"ExpandAfterSurround",
       "abc",
       [](TTextMapper& m) {
         m.SurroundText("<", ">");
         // Appends to the source as well as to the remapped text, so d and e read back as 4 and 5,
         // past the "abc" that the ">" belongs to.
         m.ExpandSource("de");
       },
       "<abc>de",
       {1, 1, 1, 2, 3, 3, 4, 5, 5}},
      {"LineBreaksToCrLf",
       "a\rb\nc",
       [](TTextMapper& m) {
         // Pairs are folded first: if lone CRs were turned into LF before this step, each CRLF
         // would become two line breaks.
         m.ReplaceAll("\r\n", "\n");
         m.ReplaceAll("\r", "\n");
         // Each replaced break is attached to the character after it, so the "\r\n" at positions 2
         // and 3 reads back as 3, the b.
         m.ReplaceAll("\n", "\r\n");
       },
       "a\r\nb\r\nc",
       {1, 1, 3, 3, 3, 5, 5, 5, 5}},
      // Positions count UTF-16 code units: "é" is one, the emoji two.
      {"NonAsciiAndSurrogatePairs",
       U(u"é\U0001F600x"),
       [](TTextMapper& m) { m.InsertText(2, "<"); },
       U(u"é<\U0001F600x"),
       {1, 1, 2, 2, 3, 4, 4}},
  };
  return cases;
}

TEST(TextMapper, RewritesMapBackToTheSource) {
  for (const TMapperCase& c : MapperCases()) {
    SCOPED_TRACE(c.Name);
    TTextMapper m;
    m.SetSourceText(c.Source);
    c.Rewrite(m);
    EXPECT_EQ(m.RemappedText(), c.Remapped);
    // The map holds one entry per remapped character; this is checked before probing so the probes
    // never read past a short map.
    ASSERT_EQ(m.TextMap().size(), static_cast<size_t>(m.RemappedText().size()));
    std::vector<int> real;
    // Runs one past each end on purpose, at 0 and at length + 1.
    for (int p = 0; p <= m.RemappedText().size() + 1; ++p)
      real.push_back(m.GetRealPos(p));
    EXPECT_EQ(real, c.RealPos);
  }
}

TEST(TextMapper, RemappedPositionsAndRestartText) {
  TTextMapper m;
  m.SetSourceText("abc");
  m.SurroundText("<", ">");
  EXPECT_EQ(m.GetRemappedPos(1), 1); // the first entry attached to or copied from 1 is "<"
  // The c at 4 is the first entry mapped to 3; the ">" at 5 maps to 3 as well but comes later.
  EXPECT_EQ(m.GetRemappedPos(3), 4);
  // The text from a source position keeps the surround but only the source from there on; past the
  // end only "<>" is left.
  EXPECT_EQ(m.GetRemappedTextFromPos(3), "<c>");
  EXPECT_EQ(m.GetRemappedTextFromPos(1), "<abc>");
  EXPECT_EQ(m.GetRemappedTextFromPos(99), "<>");

  // Loading a source again starts over, so the surround from above is gone.
  m.SetSourceText("abc");
  m.ReplaceAll("b", "XY");
  EXPECT_EQ(m.GetRemappedPos(2), 1) << "a source character replaced away";
  // X, at 2, is the first entry mapped to 3, ahead of c at 4.
  EXPECT_EQ(m.GetRemappedPos(3), 2) << "the replacement is attached to c";
}

TEST(TextMapper, InactivePassesPositionsThrough) {
  TTextMapper m;
  // Switched off before loading: no map is built, and later edits change only the text.
  m.SetActive(false);
  m.SetSourceText("abc");
  EXPECT_TRUE(m.TextMap().empty());
  m.InsertText(2, "XY");
  m.ReplaceAll("c", "zz");
  EXPECT_EQ(m.RemappedText(), "aXYbzz");
  // Setting the remapped text directly is taken only while inactive, as the last check below
  // shows.
  m.SetRemappedText("free");
  EXPECT_EQ(m.RemappedText(), "free");
  EXPECT_EQ(m.GetRealPos(-7), 7);
  EXPECT_EQ(m.GetRemappedPos(42), 42);

  m.SetActive(true);
  m.SetRemappedText("ignored while active");
  EXPECT_EQ(m.RemappedText(), "free");
}

TEST(TextMapper, EmptySourceDoesNotFail) {
  TTextMapper m;
  m.SetSourceText("");
  // With nothing to map, a real position reads back as 0 and a remapped position passes through
  // unchanged.
  EXPECT_EQ(m.GetRealPos(1), 0);
  EXPECT_EQ(m.GetRemappedPos(1), 1);
  // A removal over an empty text changes nothing and does not fail.
  m.RemoveText(1, 5);
  m.SurroundText("<", ">");
  EXPECT_EQ(m.RemappedText(), "<>");
  EXPECT_EQ(m.GetRealPos(2), 0);
}

// Batch edits must give what the same edits give one at a time, including where each inserted
// character is attached.
TEST(TextMapper, ApplyEditsMatchesEditsOneAtATime) {
  // A fixed seed means every run draws the same 300 rounds, so a failing round number can be
  // replayed.
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    QString source;
    // Sources of 0 to 11 characters, drawn from a to e.
    const int length = static_cast<int>(rng() % 12);
    for (int i = 0; i < length; ++i)
      source += QChar(u'a' + static_cast<char16_t>(rng() % 5));
    std::vector<TTextMapper::TEdit> edits;
    // Edits come out in rising order and never overlap. Each one starts at or after the end of the
    // one before; a step of 0 puts an edit right after the previous one, and the count is cut so
    // that an edit ends by length + 1. On each turn the list stops with a chance of one in three.
    int at = 1;
    while (at <= length + 1 && rng() % 3 != 0) {
      at += static_cast<int>(rng() % 3);
      if (at > length + 1)
        break;
      const int count = std::min(static_cast<int>(rng() % 3), length + 1 - at);
      // Text of 0 to 2 "#", so an edit removes, inserts, replaces or does nothing.
      const QString text = QString(static_cast<qsizetype>(rng() % 3), QLatin1Char('#'));
      edits.push_back({at, count, text});
      at += count;
    }
    // Half of the rounds have text around the edits, the others edit up to both ends.
    const bool surround = round % 2 == 0;
    TTextMapper batch;
    batch.SetSourceText(source);
    if (surround)
      batch.SurroundText("[", "]");
    // Copied after the surround, so both mappers start from the same text and map.
    TTextMapper single = batch;
    std::vector<TTextMapper::TEdit> shifted = edits;
    for (auto& e : shifted)
      e.Index += surround ? 1 : 0; // past the "["
    batch.ApplyEdits(shifted);
    int shift = 0;
    // All edit positions refer to the text before any edit. Made one at a time, each later edit
    // moves by the net growth so far: {2, 1, "##"} grows the text by 1, so a following {4, 0, "#"}
    // is made at 5.
    for (const auto& e : shifted) {
      single.RemoveText(e.Index + shift, e.Count);
      single.InsertText(e.Index + shift, e.Text);
      shift += static_cast<int>(e.Text.size()) - e.Count;
    }
    EXPECT_EQ(batch.RemappedText(), single.RemappedText());
    // The whole maps are compared, so each inserted "#" must be attached to the same source
    // character both ways.
    EXPECT_EQ(batch.TextMap(), single.TextMap());
  }
}

TEST(TextMapper, LongTextsAreRewrittenInLinearTime) {
  // A quadratic rewrite of a megabyte of line breaks would take minutes.
  TTextMapper m;
  // 1 << 20 carriage returns, each replaced by two characters, give 2 << 20 in all; the last of
  // them reads back as the last source position.
  m.SetSourceText(QString(1 << 20, QLatin1Char('\r')));
  m.ReplaceAll("\r", "\r\n");
  EXPECT_EQ(m.RemappedText().size(), 2 << 20);
  EXPECT_EQ(m.GetRealPos(2 << 20), 1 << 20);
}

} // namespace
