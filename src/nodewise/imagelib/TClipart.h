#pragma once

// The built-in picture library: the categories and pictures of the archive "CLIPART.BIN" beside
// the program, and the loading of any library picture, built-in or personal.
//
// A built-in picture is named by a path "Clipart\<category>\<file name>" (the prefix is the
// localised name of the clip-art folder; "/" is accepted as well as "\", and every part is
// compared without regard to case). Any other name is a file on disk; personal pictures are
// absolute paths under the user's picture folder, each with a cache of its thumbnail in the
// folder "thumbs" beside it.
//
// The index is read once (Load) and kept; picture bytes are read from the archive each time they
// are needed, through a file kept open since Load, so an archive replaced on disk meanwhile does
// not mix old index and new data. A missing, foreign or damaged archive gives no categories, and
// built-in paths are then looked for on disk under the program folder.
//
// Once loaded, the const functions may be called from several threads at once (maps load their
// pictures wherever they are read); Load and the thumbnail functions belong to the thread of the
// window.

#include "format/ClipartArchive.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

class TPicture;
class TCairoImage;

// The side of the thumbnails cached beside personal pictures: twice the strip's 24 pixels, so
// that they stay sharp on high-resolution screens.
constexpr int PersonalThumbRes = 48;

// A PNG or SVG picture as a bitmap, drawn at its natural size or, with a Fit size
// given, scaled to fit it. Null for an empty picture.
QImage CairoImageToBitmap(const TCairoImage& Image, QSize Fit = QSize());

class TClipart {
public:
  // ClipDirName is the localised name of the clip-art folder ("Clipart"); ProgramDir the folder
  // built-in paths are looked for in when the archive has no such picture.
  explicit TClipart(const QString& ClipDirName = QStringLiteral("Clipart"),
                    const QString& ProgramDir = QString());
  ~TClipart();
  TClipart(const TClipart&) = delete;
  TClipart& operator=(const TClipart&) = delete;

  // Reads the archive's index. On failure the library has no categories; false is returned.
  bool Load(const QString& ArchiveFileName);
  // The category names of the archive in their readable form for a language ("en" ...); the
  // file holds one section per language of "archive name=shown name" lines. Names without an
  // entry show as they are.
  void LoadCategoryCaptions(const QString& FileName, const QString& Language);
  QString CategoryCaption(const QString& CatName) const;

  // "CLIPART\": the upper-cased folder name and a backslash, the prefix of built-in paths.
  const QString& ClipDir() const { return FClipDir; }
  // "Clipart\<category>\<name>" for a picture of the archive.
  QString BuiltInPath(const QString& CatName, const QString& ImageName) const;

  int Count() const { return int(FIndex.size()); }
  const QString& CategoryName(int Index) const { return FIndex[Index].Name; }
  // The category's index (compared without case, the last of equal names), -1 when none.
  int FindCategory(const QString& CatName) const;
  // The pictures of a category, or nothing.
  const std::vector<TClipartEntry>* GetCatList(const QString& CatName) const;
  // The record of a built-in path, or nothing (not a built-in path, or no such picture).
  std::optional<TClipartRecord> FindRecord(const QString& FileName) const;
  // Splits a built-in path into category and file name; false for any other path.
  bool SplitBuiltInPath(const QString& FileName, QString& CatName, QString& ImageName) const;

  // A built-in path: whether the archive has the picture (or, without an archive, whether the
  // file is under the program folder); any other path: whether the disk file exists.
  bool FileExists(const QString& FileName) const;
  // An absolute path of an existing file: a picture of the user's own.
  bool IsPersonal(const QString& aImageName) const;

  // The picture's file bytes, from the archive or the disk; empty when it cannot be read.
  QByteArray ReadImageBytes(const QString& FileName) const;

  // Loads a bitmap, GIF, JPEG or metafile picture; false when there is nothing to show.
  bool LoadVCLFile(TPicture& Picture, const QString& ImageName) const;
  // Loads a PNG or SVG picture; false when there is nothing to show.
  bool LoadCairoFile(TCairoImage& Image, const QString& ImageName) const;
  // The picture as a bitmap: PNG and SVG pictures drawn at their natural size, or, with a Fit
  // size given, scaled to fit it (vector pictures are drawn sharp at that size). Null when it
  // cannot be loaded.
  QImage LoadImage(const QString& ImageName, QSize Fit = QSize()) const;

  // The strip's thumbnail: a built-in picture's from the archive; a personal picture's from its
  // cache file "thumbs/<file name>.BMP", made (and the folder made) when missing or marked for
  // refresh. Null when the picture cannot be loaded.
  QImage LoadThumbFile(const QString& ImageName);
  // The cache file of a personal picture's thumbnail.
  static QString ThumbFileName(const QString& ImageName);

  void AddThumbToRefresh(const QString& ThumbPath);
  bool IsThumbToRefresh(const QString& ThumbPath) const;
  void ThumbRefreshed(const QString& ThumbPath);
  const QStringList& ThumbsToRefresh() const { return FThumbsToRefresh; }

private:
  QString DiskPath(const QString& FileName) const;
  QByteArray ReadArchive(std::uint32_t Offset, std::uint32_t Size) const;

  QString FClipDirName;
  QString FClipDir;
  QString FProgramDir;
  TClipartIndex FIndex;
  // Upper-cased names to positions; equal names keep the last, as a search from the end would.
  QHash<QString, int> FCategoryByName;
  std::vector<QHash<QString, int>> FImageByName;
  QHash<QString, QString> FCaptions;
  QStringList FThumbsToRefresh;
  mutable std::mutex FFileLock;
  std::unique_ptr<QFile> FFile;
};
