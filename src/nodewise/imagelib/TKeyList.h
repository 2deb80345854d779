#pragma once

// Keyword lists: ini files that map keywords to library pictures.
//
//   [GATTO]
//   0=CLIPART\ANIMALI\GATTO.SVG|0|-1
//
// One section per keyword, keys numbered from 0 across the whole file, each value an image path,
// its Border flag and its MainKey flag ("-1" true, "0" false). A keyword is held upper-cased; an
// image path is held as written, because personal pictures live on a case-sensitive file system
// (paths are still compared without regard to case, as the files were written on one that is
// not).
//
// A list file is outside input: lines that do not fit are skipped, nothing in it can make the
// reader allocate more than the file's own size, and a list is built aside and handed over whole.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Which images of a key a search takes.
enum TmkMainKey {
  mkMainKeyOnly = 0,   // images whose MainKey is true
  mkAlternateOnly = 1, // images whose MainKey is false
  mkAll = 2,
};

struct TImg {
  QString name;         // image path
  bool MainKey = false; // this keyword is the image's own name
  bool Border = false;  // the image is a frame to write inside
};

class TKey {
public:
  QString KeyWord;
  std::vector<TImg> Images;

  // Copies OrigKey's keyword and those of its images that pass the filter.
  void Assign(const TKey& OrigKey, TmkMainKey FilterKey);

  // The keyword as searches compare it (see FoldKeyword).
  const QString& Folded() const { return FFolded; }
  void SetKeyWord(const QString& Value);

private:
  QString FFolded;
};

// How a search runs: where its words come from and whether shortened words are tried.
struct TSearchOptions {
  // 0: a word typed into the search field (exact, then contained);
  // 1: the words of node titles (exact only).
  int SearchSource = 0;
  // Words of five letters or more are also tried as prefixes, one letter shorter each round,
  // down to four letters.
  bool WideSearch = false;
};

// The keyword form searches compare: Italian accented vowels folded onto plain ones, whatever the
// letter case they come in, then upper-cased and trimmed.
QString FoldKeyword(const QString& Text);

class TKeyList {
public:
  QString IniFileName;
  bool Modified = false;

  const std::vector<TKey>& Keys() const { return FKeys; }
  // Counts changes of the keys and images, so that what others derive from a list can tell it
  // is out of date.
  std::uint64_t Generation() const { return FGeneration; }

  // Reads a keyword list file into a new list whose IniFileName is FileName. A missing file
  // gives an empty list; a read error keeps what was read before it. Modified is false.
  static TKeyList Load(const QString& FileName);
  // Parses the text of a list file (UTF-8, or Windows-1252 when it is not valid UTF-8).
  void ParseText(const QByteArray& Bytes);

  // Adds Image under KeyWord (upper-cased and trimmed), making the key when there is none.
  void Insert(const QString& KeyWord, const QString& Image, bool MainKey, bool Border);
  // Removes every image named FileName (without regard to case) and the keys left empty.
  void DeleteFileName(const QString& FileName);

  // Appends to ImgList (cleared first) up to MaxElem image paths for the words, best first:
  // exact keywords, then (typed words) keywords containing the word, then with wide search
  // prefixes of the words; in each pass the images whose own name the keyword is come before
  // the others. Each image path is listed once.
  void GetImageList(const QStringList& KeyWordList, int MaxElem, QStringList& ImgList,
                    const TSearchOptions& Options) const;

  // Writes the list to IniFileName when it is modified and has a name, replacing the file in one
  // step (a crash leaves the old file or the new one, never half of either). Modified is then
  // false. Returns false, leaving Modified set, when the file cannot be written.
  bool SaveIni();
  // The file's text as SaveIni writes it.
  QByteArray IniText() const;

private:
  enum TMatch { mEquals = 0, mContains = 1, mBeginsWith = 2 };
  void Pass(const QStringList& Words, TMatch Mode, int MaxElem, QStringList& ImgList,
            QSet<QString>& Seen) const;
  void AppendMatches(const QStringList& Words, TMatch Mode, TmkMainKey Filter, int MaxElem,
                     QStringList& ImgList, QSet<QString>& Seen) const;

  std::vector<TKey> FKeys;
  std::uint64_t FGeneration = 0;
  QHash<QString, int> FByKeyWord;             // exact keyword -> key
  QHash<QString, std::vector<int>> FByFolded; // folded keyword -> keys, in list order
};
