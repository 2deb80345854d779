#pragma once

// The keyword search of the picture strip, without the strip: which pictures to offer for a word
// typed into the search field or for the titles of the selected nodes.

#include "TKeyList.h"

#include <QStringList>

class TCategories;
class TClipart;

// The most pictures one keyword list adds to the strip.
constexpr int StripMaxImages = 100;

// The words a node title gives a search, as the map's selected-node keywords do: accented vowels
// folded, upper-cased, split at everything that is not an ASCII letter or digit.
QStringList TitleSearchWords(const QString& Title);

// The pictures to show, best first, each list's results after the previous list's: for search
// source 0 Words holds the typed text as one word; for search source 1 the title words, less
// every word of IgnoredWords (compared upper-cased). Pictures that no longer exist are left out.
QStringList SearchImages(const TCategories& Categories, const TClipart& Clipart,
                         const QStringList& Words, const QStringList& IgnoredWords,
                         const TSearchOptions& Options, int MaxElem = StripMaxImages);
