#pragma once

// Italian keywords for English words of pictures that have no Italian data. A translation is
// taken only when it is reliable (see data/clipart/translations-it.tsv for the rule): the checked
// list first, then emoji names given in both languages, then single-sense dictionary entries.

#include <QHash>
#include <QString>
#include <QStringList>

class TTranslator {
public:
  // The checked list; "-" entries block a word.
  bool LoadList(const QString& FileName, QString& Error);
  // A FreeDict dictionary in dictd form (".index" beside the ".dict.dz").
  bool LoadDictionary(const QString& IndexFile, const QString& DictFile, QString& Error);
  // An English and an Italian name of the same emoji.
  void AddEmojiPair(const QString& English, const QString& Italian);

  // The Italian keywords of an English word or phrase (lower case), empty when none is reliable.
  QStringList Translate(const QString& English) const;

  int DictionaryWords() const { return int(FDictionary.size()); }

private:
  QHash<QString, QStringList> FChecked;
  QHash<QString, QString> FEmoji; // an empty value marks an ambiguous name
  QHash<QString, QStringList> FDictionary;
};
