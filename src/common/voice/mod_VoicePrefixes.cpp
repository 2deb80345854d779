/*
 * Finds universal prefix marks in a request text and turns the scanning marks into pauses between
 * words; ScanPausePositions steps over exactly the marks FindUniversalPrefixes returns.
 */
#include "mod_VoicePrefixes.h"

namespace {

bool IsBreak(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

} // namespace

// A match takes its argument up to the next space (CR and LF do not end it) or the text's end: in
// "say @(SPEED)@=80 now" the mark starts at 4, Length 12, Argument "80".
std::vector<TPrefixMark> FindUniversalPrefixes(const QString& Text) {
  std::vector<TPrefixMark> marks;
  qsizetype i = Text.indexOf(QStringLiteral("@("));
  while (i >= 0) {
    bool found = false;
    for (int id = 0; id < UniversalPrefixCount && !found; ++id) {
      for (const bool opening : {true, false}) {
        const QString prefix = GetUniversalPrefix(static_cast<TUniversalPrefix>(id), opening);
        if (!QStringView(Text).mid(i).startsWith(prefix))
          continue;
        qsizetype end = Text.indexOf(QLatin1Char(' '), i + prefix.size());
        if (end < 0)
          end = Text.size();
        TPrefixMark m;
        m.Start = int(i);
        m.Length = int(end - i);
        m.Id = static_cast<TUniversalPrefix>(id);
        m.Opening = opening;
        m.Argument = Text.mid(i + prefix.size(), end - i - prefix.size());
        marks.push_back(m);
        i = end;
        found = true;
        break;
      }
    }
    // Searching resumes after a mark, so marks never overlap and come in rising order; an "@("
    // that starts no prefix is passed by one character.
    i = Text.indexOf(QStringLiteral("@("), found ? i : i + 1);
  }
  return marks;
}

std::vector<int> ScanPausePositions(const QString& Text, bool ScanAtStart) {
  const std::vector<TPrefixMark> marks = FindUniversalPrefixes(Text);
  std::vector<int> positions;
  std::vector<bool> saved;
  bool scan = ScanAtStart;
  size_t next = 0; // the next mark
  bool inWord = false;
  for (int i = 0; i < Text.size(); ++i) {
    if (next < marks.size() && marks[next].Start == i) {
      const TPrefixMark& m = marks[next++];
      if (m.Id == upScanON || m.Id == upScanOFF) {
        if (m.Opening) {
          saved.push_back(scan);
          // The stack lets nested regions give back the state around them; a closing form with
          // nothing saved falls back to ScanAtStart.
          scan = m.Id == upScanON;
        } else if (!saved.empty()) {
          scan = saved.back();
          saved.pop_back();
        } else {
          scan = ScanAtStart;
        }
      }
      // The scan state after the mark decides, and a mark ends the word before it.
      if (inWord && scan)
        positions.push_back(i);
      inWord = false;
      i += m.Length - 1;
      continue;
    }
    // With scan on, "ab cd" gives only 2: a word that ends the text has no break after it and so
    // no pause.
    if (IsBreak(Text.at(i))) {
      if (inWord && scan)
        positions.push_back(i);
      inWord = false;
    } else {
      inWord = true;
    }
  }
  return positions;
}
