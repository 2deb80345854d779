#pragma once

// Reading the universal prefixes of a request text (mod_VoiceCommon.h): each mark with its
// argument, and the parts of the text spoken while scanning (word by word) is on.
//
// A mark is "@(NAME)@=" followed by its argument up to the next blank (the opening form) or
// "@(NAME)@/" (the closing form, whose argument is ignored up to the next blank as well).
// Scanning: "@(SCAN_ON)@=" and "@(SCAN_OFF)@=" switch it on and off up to their closing forms,
// which give back the state before them; regions nest.

#include "mod_VoiceCommon.h"

#include <QString>

#include <vector>

struct TPrefixMark {
  int Start = 0;  // 0-based position of "@"
  int Length = 0; // the mark and its argument
  TUniversalPrefix Id = upEmotion;
  bool Opening = true;
  QString Argument;
};

// Every mark of the text, in order.
std::vector<TPrefixMark> FindUniversalPrefixes(const QString& Text);

// The 0-based positions where a pause between words goes: just after each word spoken while
// scanning is on (before the blank or line break that follows it). Marks are not words.
std::vector<int> ScanPausePositions(const QString& Text, bool ScanAtStart);
