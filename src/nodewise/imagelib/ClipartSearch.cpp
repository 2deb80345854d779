/*
 * Builds the picture strip's results: TitleSearchWords turns a title into search words, and
 * SearchImages filters those words, asks the keyword lists and keeps only the pictures the library
 * still finds.
 */
#include "ClipartSearch.h"

#include "Keywords.h"
#include "TCategories.h"
#include "TClipart.h"

QStringList TitleSearchWords(const QString& Title) {
  QStringList words;
  SplitWords(NormalizeKeyword(Title), QLatin1Char(' '), words);
  return words;
}

QStringList SearchImages(const TCategories& Categories, const TClipart& Clipart,
                         const QStringList& Words, const QStringList& IgnoredWords,
                         const TSearchOptions& Options, int MaxElem) {
  QStringList words = Words;
  // Only source 1 drops ignored words; the typed text of source 0 is searched as given.
  if (Options.SearchSource == 1) {
    words.removeIf([&](const QString& w) {
      return IgnoredWords.contains(w.trimmed().toUpper(), Qt::CaseInsensitive);
    });
  }
  QStringList images;
  Categories.GetImageList(words, MaxElem, images, Options);
  images.removeIf([&](const QString& image) { return !Clipart.FileExists(image); });
  return images;
}
