#pragma once

// The pictures the archive is built from, gathered from the two sources with their names and
// keywords in Italian and English.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

class TTranslator;

struct TSourcePicture {
  QString SourceId;   // "openmoji:1F408", "openclipart:animals/cat.svg"
  QString SvgPath;    // the file on disk
  QString Category;   // id of categories.tsv
  QString NameIt;     // the picture's own name in Italian; empty when none is reliable
  QString NameEn;     // the picture's own name in English
  QStringList KeysIt; // alternate keywords
  QStringList KeysEn;
  QString Author;
  bool Border = false;
  bool FromOpenMoji = false;
};

struct TCategoryName {
  QString Id, Italian, English;
};

// The recipe under data/clipart.
struct TRecipe {
  std::vector<TCategoryName> Categories;
  QHash<QString, QString> OpenMojiGroups;  // group or group/subgroup -> category id or "-"
  QHash<QString, QString> OpenClipArtDirs; // folder -> category id or "-"
  QSet<QString> Frames;                    // source ids (a trailing "*" matches a prefix)
  QSet<QString> IgnoredTags;               // lower case

  bool Load(const QString& Dir, QString& Error);
  bool IsFrame(const QString& SourceId) const;
  bool HasCategory(const QString& Id) const;
};

// Reads OpenMoji's picture list with Emojibase's Italian and English names and tags. Pictures
// whose group the recipe leaves out, skin-tone variants and missing files are skipped.
bool ReadOpenMoji(const QString& OpenMojiDir, const QString& EmojibaseDir, const TRecipe& Recipe,
                  TTranslator& Translator, std::vector<TSourcePicture>& Out, QString& Error);

// Walks the Open Clip Art folder: one picture per distinct file content (the most specific
// folder wins), names and keywords from each file's metadata, files over MaxBytes left out.
bool ReadOpenClipArt(const QString& Dir, const TRecipe& Recipe, const TTranslator& Translator,
                     qint64 MaxBytes, std::vector<TSourcePicture>& Out, QString& Error);

// Keyword text as the lists hold it: lower case, single spaces, only letters, digits, blanks,
// apostrophes and hyphens.
QString CleanKeyword(const QString& Text);
