#pragma once

// Pronunciation lexicons: words and what the voice says instead, per language.
//
// A lexicon is a file "NAME.ldm" (INI; see docs/lexicons.md). TLexiconManager loads the lexicons
// of a folder, keeps their order and which are enabled (the order file), rewrites a text before
// it is spoken (Transform) and maps a position the voice reports in the rewritten text back to
// the text as written (GetOriginalPos). The voice client applies both when a manager is given to
// it (TVoiceClient::LexiconManager).
//
// Positions are 1-based, in UTF-16 code units. A replacement never matches inside another:
// replaced text is masked in a working copy before the next entry is looked for. A position
// inside a replacement maps to the start of the word it replaced.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct TLexiconWord {
  QString Lang;     // language code or prefix ("it", "it-IT"); empty: every language
  QString Orig;     // the word as written, lower case
  QString DestMain; // what is said instead, lower case
};

class TLexicon {
public:
  QString LexName() const { return FLexName; }
  QStringList Codes; // the languages whose words are saved, in order
  bool Modified() const { return FModified; }

  void Assign(const TLexicon& Other);
  // Reads aLexName + ".ldm" (aLexName is the path without the extension); a missing file gives
  // an empty lexicon of that name.
  void Load(const QString& aLexName);
  bool Save();
  QString GetNameLocale(const QString& aCode) const;
  QStringList GetNamesLocale() const { return FNamesLocale; }
  void AddUpdateNameLocale(const QString& aLangCode, const QString& aNameLocale);
  void DeleteNameLocale(const QString& aLangCode);
  const TLexiconWord* GetWord(const QString& aLanguage, const QString& aWord) const;
  const std::vector<TLexiconWord>& GetWords() const { return FWords; }
  void AddUpdateWord(const QString& aLangCode, const QString& aOrig, const QString& aDest);
  void DeleteWord(const QString& aLangCode, const QString& aOrig);

private:
  void SortWordsByLength();

  bool FModified = false;
  QString FLexName;
  QString FLexFile;
  QStringList FNamesLocale; // "code=name"
  std::vector<TLexiconWord> FWords;
};

class TLexiconManager {
public:
  TLexiconManager();
  ~TLexiconManager();

  // The user's own lexicon folder ("Lexicons" in the program's application data folder) and its
  // order file; the map editor gives its voice client a manager loaded from there. The folder is
  // not made: with none, no lexicon applies.
  static QString UserLexiconFolder();
  static QString UserOrderFile();

  bool Enabled = true;
  QString ActionsFile;
  TLexicon& CorrectLex() { return *FCorrectLex; }

  void Clear();
  void Assign(const TLexiconManager& Other);
  TLexicon* LoadLexiconFromFile(const QString& aLexName);
  // Every ".ldm" of the folder but "correct" (which is kept apart and applied last), in the
  // folder's order; the order file says which apply, in what order.
  void LoadLexiconsFromFolder(const QString& aFolder, const QString& aOrderFile);
  void EnableLexicon(const QString& aLexName, bool aEnabled);
  // The text as the voice is to say it; the positions of the replacements are kept for
  // GetOriginalPos.
  QString Transform(const QString& aLanguage, const QString& aText);
  int GetOriginalPos(int aPos) const;
  bool Save();

  int LexiconCount() const { return int(FLexicons.size()); }
  TLexicon* GetLexiconFromIndex(int Index) const;
  TLexicon* GetLexiconFromName(const QString& aName) const;
  TLexicon* GetLexiconFromLocaleName(const QString& aLangCode, const QString& aLexName) const;
  void GetLexiconNamesInLocale(const QString& aLangCode, QStringList& aList,
                               const QString& NoneAlias, bool ExcludeUserDict);
  // Lines "name=1" (enabled) or "name=0", in the order the lexicons apply.
  QStringList GetOrder() const { return FOrder; }
  void SetOrder(const QStringList& aOrder);
  bool GetUserDictionary() const;
  void SetUserDictionary(bool aUser);
  QString GetSingleDictionary(const QString& aLangCode) const;
  void SetSingleDictionary(const QString& aLangCode, const QString& aLexName);

private:
  struct TReplacement {
    int Start; // 1-based, in the output text
    int Last;  // last position of the said form
    int Delta; // length change
  };
  void ApplyLexicon(const TLexicon& Lex, const QString& aLanguage, QString& Work, QString& Out);
  void ReplaceWord(const TLexiconWord& W, QString& Work, QString& Out);
  static bool IsWholeWordAt(const QString& Text, const QString& Word, int Index);
  int OrderIndex(const QString& aName) const;

  std::unique_ptr<TLexicon> FCorrectLex;
  std::vector<std::unique_ptr<TLexicon>> FLexicons;
  QStringList FOrder;
  QString FOrderFile;
  bool FOrderMod = false;
  QString FNoneAlias;
  std::vector<TReplacement> FReplacements;
};
