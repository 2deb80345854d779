// Universal prefixes read out of request texts, and where scanning puts its pauses.

#include "mod_VoicePrefixes.h"

#include <gtest/gtest.h>

// The four marks come in text order: two openings that carry their arguments, then two closings.
// An opening's span covers the tag together with its "=argument", as in "@(VOICE)@=Marco". Text
// that only looks like a tag, such as "mail@(x)", and an unknown name both yield no mark.
TEST(VoicePrefixes, MarksWithTheirArguments) {
  const QString text =
      QStringLiteral(" @(VOICE)@=Marco uno @(SPEED)@=70 due @(SPEED)@/ @(VOICE)@/ ");
  const std::vector<TPrefixMark> m = FindUniversalPrefixes(text);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].Id, upVoice);
  EXPECT_TRUE(m[0].Opening);
  EXPECT_EQ(m[0].Argument, QStringLiteral("Marco"));
  EXPECT_EQ(text.mid(m[0].Start, m[0].Length), QStringLiteral("@(VOICE)@=Marco"));
  EXPECT_EQ(m[1].Argument, QStringLiteral("70"));
  EXPECT_FALSE(m[2].Opening);
  EXPECT_EQ(m[3].Id, upVoice);
  EXPECT_TRUE(FindUniversalPrefixes(QStringLiteral("mail@(x) e @(NOPE)@=1")).empty());
}

TEST(VoicePrefixes, ScanningPausesFollowTheWordsOfScannedRegionsOnly) {
  struct TCase {
    const char* Name;
    QString Text;
    bool ScanAtStart;
    std::vector<int> Expected;
  };
  // A pause sits at the index just after a scanned word. In "uno due tre" the pauses are the
  // spaces at 3 and 7, and "tre" gets none because it ends the text. With SCAN_OFF around b, what
  // is left is 1 (after a) and 33 (after c).
  const std::vector<TCase> cases = {
      {"all scanned", QStringLiteral("uno due tre"), true, {3, 7}},
      {"none", QStringLiteral("uno due tre"), false, {}},
      // "a @(SCAN_ON)@= b c @(SCAN_ON)@/ d": pauses after b and c only
      {"a region", QStringLiteral("a @(SCAN_ON)@= b c @(SCAN_ON)@/ d"), false, {16, 18}},
      {"switched off inside", QStringLiteral("a @(SCAN_OFF)@= b @(SCAN_OFF)@/ c d"), true, {1, 33}},
  };
  for (const TCase& c : cases) {
    // Names the failing case in the report.
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ScanPausePositions(c.Text, c.ScanAtStart), c.Expected);
  }
}
