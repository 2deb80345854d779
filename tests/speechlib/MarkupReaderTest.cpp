// The markup of the speech layer read into segments, over a table of texts.
#include "SpMarkup.h"

#include <QStringList>

#include <gtest/gtest.h>

// Failures show texts as text.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// The order of the two voices matters: the expected segments below number Anna as voice 0 and
// Bruno Rossi as voice 1. Voice 1 is also Read's default voice, so a row that selects Bruno is
// only told apart from no selection where an outer element has changed the voice, as in
// NestedVoices.
std::vector<TSpVoiceToken> Tokens() {
  TSpVoiceToken anna;
  anna.Id = "a";
  anna.Name = "Anna";
  anna.Gender = "Female";
  anna.Language = "it-IT";
  TSpVoiceToken bruno;
  bruno.Id = "b";
  bruno.Name = "Bruno Rossi";
  bruno.Gender = "Male";
  bruno.Language = "it-IT";
  return {anna, bruno};
}

// The segments of a text, one line each: "'text' v r p l" or "silence ms".
QString Read(const QString& Text, int Voice = 1, int Rate = 0) {
  // The token list lives in a named local for the whole loop, so it outlasts every Next call on
  // the reader built over it.
  const std::vector<TSpVoiceToken> tokens = Tokens();
  TSpMarkupReader reader(Text, Voice, Rate, tokens);
  QStringList out;
  // One segment object is refilled by each Next call until Next returns false.
  TSpSegment s;
  while (reader.Next(s)) {
    // A zero length marks a silence. For example, "a<SILENCE MSEC=\"400\"/>b" reads as 'a', then a
    // segment with Length 0 and SilenceMs 400, then 'b'.
    if (s.Length == 0)
      out << QStringLiteral("silence %1").arg(s.SilenceMs);
    else
      out << QStringLiteral("'%1' v%2 r%3 p%4 l%5")
                 .arg(Text.mid(s.Start, s.Length))
                 .arg(s.Voice)
                 .arg(s.Rate)
                 .arg(s.Pitch)
                 .arg(s.Level);
  }
  // A text that yields no segments joins to an empty string, which is what the EmptyText row
  // expects.
  return out.join(QStringLiteral(" | "));
}

// The rows also pin the bounds: in ValuesAreClamped, rate 99 becomes 10, pitch -99 becomes -10 and
// level 150 becomes 100. In SilenceIsBounded, 99999999 ms becomes 60000.
TEST(MarkupReader, Segments) {
  const struct {
    const char* Name;
    const char* Text;
    const char* Segments;
  } rows[] = {
      {"PlainText", "Ciao mondo", "'Ciao mondo' v1 r0 p0 l100"},
      {"EmptyText", "", ""},
      {"Nested", "<PITCH MIDDLE=\"3\">a <RATE SPEED=\"-4\">b</RATE> c</PITCH>d",
       "'a ' v1 r0 p3 l100 | 'b' v1 r-4 p3 l100 | ' c' v1 r0 p3 l100 | 'd' v1 r0 p0 l100"},
      {"AnyCaseAndSingleQuotes", "<rate Speed='5'>x</Rate>y",
       "'x' v1 r5 p0 l100 | 'y' v1 r0 p0 l100"},
      {"Volume", "<VOLUME LEVEL=\"40\">x</VOLUME>", "'x' v1 r0 p0 l40"},
      {"Silence", "a<SILENCE MSEC =\"400\"/>b",
       "'a' v1 r0 p0 l100 | silence 400 | 'b' v1 r0 p0 l100"},
      {"SilenceIsBounded", "<SILENCE MSEC=\"99999999\"/>", "silence 60000"},
      {"NoSilence", "<SILENCE MSEC=\"0\"/><SILENCE MSEC=\"long\"/><SILENCE/>x",
       "'x' v1 r0 p0 l100"},
      {"VoiceByName", "<VOICE REQUIRED=\"NAME=anna\">x</VOICE>y",
       "'x' v0 r0 p0 l100 | 'y' v1 r0 p0 l100"},
      {"NestedVoices",
       "<VOICE REQUIRED=\"NAME=anna\"><VOICE REQUIRED=\"name=Bruno Rossi\">x</VOICE>y</VOICE>",
       "'x' v1 r0 p0 l100 | 'y' v0 r0 p0 l100"},
      {"VoiceByAttributes", "<VOICE REQUIRED=\"Gender=female;Language=it-IT\">x</VOICE>y",
       "'x' v0 r0 p0 l100 | 'y' v1 r0 p0 l100"},
      {"UnknownVoiceKeepsTheVoice", "<VOICE REQUIRED=\"NAME=Nobody\">x</VOICE>",
       "'x' v1 r0 p0 l100"},
      {"ValuesAreClamped", "<RATE SPEED=\"99\"><PITCH MIDDLE=\"-99\"><VOLUME LEVEL=\"150\">x",
       "'x' v1 r10 p-10 l100"},
      {"NotANumberChangesNothingButStillCloses",
       "<RATE SPEED=\"2\"><RATE SPEED=\"fast\">x</RATE>y</RATE>z",
       "'x' v1 r2 p0 l100 | 'y' v1 r2 p0 l100 | 'z' v1 r0 p0 l100"},
      {"EmptyFormLastsToTheEndOfTheEnclosingElement",
       "<PITCH MIDDLE=\"2\">a<RATE SPEED=\"3\"/>b</PITCH>c",
       "'a' v1 r0 p2 l100 | 'b' v1 r3 p2 l100 | 'c' v1 r0 p0 l100"},
      {"UnmatchedCloseIsDropped", "a</RATE>b", "'a' v1 r0 p0 l100 | 'b' v1 r0 p0 l100"},
      {"OtherMarkupIsText", "a < b <b>bold</b> <RATE", "'a < b <b>bold</b> <RATE' v1 r0 p0 l100"},
      {"NameMustBeSetApart", "<RATESPEED=\"3\">x", "'<RATESPEED=\"3\">x' v1 r0 p0 l100"},
      {"QuoteNeverClosed", "<RATE SPEED=\"3<x\">y", "'<RATE SPEED=\"3<x\">y' v1 r0 p0 l100"},
      {"ClosingTagWithAttributes", "</RATE SPEED=\"1\">x", "'</RATE SPEED=\"1\">x' v1 r0 p0 l100"},
  };
  for (const auto& row : rows) {
    // Names the failing row in the gtest output, since every row shares one EXPECT_EQ.
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Read(QString::fromUtf8(row.Text)), QString::fromUtf8(row.Segments));
  }
}

// The rate inside the element replaces the voice's rate rather than adding to it: -2 is reported,
// not 4 + -2.
TEST(MarkupReader, TheVoicesRateIsTheRateOutsideRateElements) {
  EXPECT_EQ(Read("a<RATE SPEED=\"-2\">b</RATE>c", 0, 4),
            "'a' v0 r4 p0 l100 | 'b' v0 r-2 p0 l100 | 'c' v0 r4 p0 l100");
}

// Start and Length index the QString, so a character outside the basic plane counts as two.
TEST(MarkupReader, PositionsCountUtf16CodeUnits) {
  // The first character takes four UTF-8 bytes and two UTF-16 units. With the space and the
  // accented letter, the text before the tag is 4 units long.
  const QString text = QString::fromUtf8("\xF0\x9F\x98\x80 è<SILENCE MSEC=\"5\"/>x");
  const std::vector<TSpVoiceToken> tokens = Tokens();
  TSpMarkupReader reader(text, 0, 0, tokens);
  TSpSegment s;
  ASSERT_TRUE(reader.Next(s));
  EXPECT_EQ(s.Start, 0);
  EXPECT_EQ(s.Length, 4);
  ASSERT_TRUE(reader.Next(s));
  EXPECT_EQ(s.SilenceMs, 5);
  ASSERT_TRUE(reader.Next(s));
  EXPECT_EQ(text.mid(s.Start, s.Length), "x");
  EXPECT_FALSE(reader.Next(s));
}

} // namespace
