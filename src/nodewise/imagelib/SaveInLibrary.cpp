/*
 * Helpers behind saving a picture into the personal library: names are split and checked,
 * SaveInLibraryTarget builds the destination, RegisterInLibrary files the keywords in list 0, and
 * DeletePersonalImage takes the picture out again. Keywords are compared trimmed and upper-cased,
 * so case alone never makes two entries different.
 */
#include "SaveInLibrary.h"

#include "TCategories.h"
#include "TClipart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TLibraryImageName SplitLibraryImageName(const QString& ImagePath) {
  QString path = ImagePath;
  // Backslashes become slashes so that either separator ends the folder part; when there is none,
  // lastIndexOf gives -1 and mid(0) keeps the whole name.
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString file = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
  // A leading dot or no dot means no extension: ".hidden" gives base ".hidden" and an empty
  // extension, while "cat.png" gives "cat" and ".png".
  if (dot <= 0)
    return {file, QString()};
  return {file.left(dot), file.mid(dot)};
}

bool IsValidLibraryName(const QString& Name) {
  const QString name = Name.trimmed();
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return false;
  for (QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 ||
        c.unicode() == 0x7F)
      return false;
  }
  return true;
}

QString SaveInLibraryTarget(const QString& PersonalImagesDir, const QString& Category,
                            const QString& Name, const QString& Extension) {
  // An empty category means the folder itself; a non-empty one must pass the same name rules, so
  // it names a single sub-folder.
  if (!IsValidLibraryName(Name) || (!Category.isEmpty() && !IsValidLibraryName(Category)))
    return {};
  QDir dir(PersonalImagesDir);
  const QString folder = Category.isEmpty() ? dir.path() : dir.filePath(Category.trimmed());
  return QDir(folder).filePath(Name.trimmed() + Extension);
}

void RegisterInLibrary(TCategories& Categories, TClipart& Clipart, const QString& Target,
                       const QString& Name, bool Border, const QStringList& Keywords) {
  // Clearing first means that a re-save with changed keywords keeps none of the old ones.
  Categories.DeleteFileName(Target);
  Categories.Insert(0, Name.trimmed().toUpper(), Target, true, Border);
  for (const QString& k : Keywords)
    Categories.Insert(0, k.trimmed().toUpper(), Target, false, Border);
  Clipart.AddThumbToRefresh(TClipart::ThumbFileName(Target));
}

QStringList LibraryImageKeywords(const TCategories& Categories, const QString& ImagePath) {
  QStringList all;
  Categories.GetAllFileReferences(ImagePath, all);
  const QString own = SplitLibraryImageName(ImagePath).BaseName.trimmed().toUpper();
  QStringList keywords;
  for (const QString& k : all) {
    const QString word = k.trimmed().toUpper();
    if (word != own)
      keywords.append(word);
  }
  return keywords;
}

std::optional<QString> AcceptLibraryKeyword(const QStringList& Listed, const QString& Typed,
                                            int ReplacingIndex) {
  const QString word = Typed.trimmed().toUpper();
  if (word.isEmpty())
    return std::nullopt;
  for (int i = 0; i < int(Listed.size()); ++i) {
    if (i != ReplacingIndex && Listed[i].trimmed().toUpper() == word)
      return std::nullopt;
  }
  return word;
}

bool DeletePersonalImage(TCategories& Categories, const TClipart& Clipart,
                         const QString& ImagePath) {
  if (!Clipart.IsPersonal(ImagePath))
    return false;
  // The file goes first; if it cannot be removed, its keywords stay and the library still lists
  // it.
  if (!QFile::remove(ImagePath))
    return false;
  Categories.DeleteFileName(ImagePath);
  // The thumbnail's removal result is ignored, so a missing thumbnail does not count as a failure.
  QFile::remove(TClipart::ThumbFileName(ImagePath));
  return true;
}
