/*
 * Gives one path-based access to built-in pictures, held in an archive file with an index, and to
 * pictures on disk. Load reads the index and builds upper-cased lookup tables by category and
 * image name. Paths under the clip folder are split into category and name and resolved through
 * those tables; other paths are read from disk, relative to the program folder. The bytes are then
 * decoded as cairo pictures (PNG, SVG) or through TPicture. Thumbnails come from the archive or
 * from a thumbs sub-folder cache, whose entries AddThumbToRefresh marks for rebuilding.
 * ReadArchive and the swap in Load both take FFileLock.
 */
#include "TClipart.h"

#include "TCairoImage.h"
#include "TPicture.h"
#include "format/ClipartThumbnail.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cairo.h>

namespace {

// The extension runs from the last dot, upper-cased, but only when that dot follows the last
// separator: "a\b.png" gives ".PNG", while "dir.v2\file" gives none.
QString Extension(const QString& Name) {
  const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
  const qsizetype sep =
      std::max(Name.lastIndexOf(QLatin1Char('/')), Name.lastIndexOf(QLatin1Char('\\')));
  return dot > sep ? Name.mid(dot).toUpper() : QString();
}

bool IsCairoExtension(const QString& Ext) {
  // Compared in upper case because Extension always upper-cases.
  return Ext == QLatin1String(".PNG") || Ext == QLatin1String(".SVG");
}

// Draws a cairo picture onto white at the given size.
QImage RenderCairo(const TCairoImage& Image, QSize Size) {
  if (!Image.HasImage() || Size.isEmpty())
    return {};
  // Qt's RGB32 and cairo's RGB24 both use 32 bits per pixel with the top byte unused, so cairo
  // draws directly into the QImage's memory; the white fill shows through transparent parts.
  QImage bitmap(Size, QImage::Format_RGB32);
  bitmap.fill(Qt::white);
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(bitmap.bits(), CAIRO_FORMAT_RGB24, bitmap.width(),
                                          bitmap.height(), int(bitmap.bytesPerLine()));
  cairo_t* cr = cairo_create(surface);
  Image.Render(cr, 1, nullptr, QRect(QPoint(0, 0), Size));
  cairo_destroy(cr);
  // Flushed before destruction so that cairo's drawing is in the bitmap's bytes when the bitmap is
  // returned.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return bitmap;
}

// Pictures bigger than this are not drawn whole (a damaged or hostile file may claim any size).
constexpr int MaxRenderSide = 8192;

} // namespace

TClipart::TClipart(const QString& ClipDirName, const QString& ProgramDir)
    : FClipDirName(ClipDirName), FClipDir(ClipDirName.toUpper() + QLatin1Char('\\')),
      FProgramDir(ProgramDir) {}

TClipart::~TClipart() = default;

bool TClipart::Load(const QString& ArchiveFileName) {
  // A file that cannot be opened, or whose index cannot be read, leaves an empty index and a null
  // FFile, and Load returns false.
  auto file = std::make_unique<QFile>(ArchiveFileName);
  std::optional<TClipartIndex> index;
  if (file->open(QIODevice::ReadOnly))
    index = ReadClipartIndex(*file);

  // Everything is built aside and swapped in whole.
  QHash<QString, int> categories;
  std::vector<QHash<QString, int>> images;
  if (index) {
    for (int c = 0; c < int(index->size()); ++c) {
      // Keys are upper-cased, as lookups are, so case is ignored; a later category or image with
      // an equal name replaces the earlier entry.
      categories.insert((*index)[c].Name.toUpper(), c);
      QHash<QString, int> names;
      const auto& list = (*index)[c].Images;
      names.reserve(qsizetype(list.size()));
      for (int i = 0; i < int(list.size()); ++i)
        names.insert(list[i].Name.toUpper(), i);
      images.push_back(std::move(names));
    }
  }
  // Only the swap is locked, so a ReadArchive running at the same moment works on either the old
  // file or the new one, never on a half-built state.
  std::lock_guard lock(FFileLock);
  FIndex = index ? std::move(*index) : TClipartIndex();
  FCategoryByName = std::move(categories);
  FImageByName = std::move(images);
  FFile = index ? std::move(file) : nullptr;
  return index.has_value();
}

void TClipart::LoadCategoryCaptions(const QString& FileName, const QString& Language) {
  QHash<QString, QString> captions;
  QFile file(FileName);
  if (file.open(QIODevice::ReadOnly)) {
    bool inSection = false;
    // At most 1 MiB is read. A [section] line decides whether the NAME=caption lines that follow
    // belong to Language; lines whose '=' is missing or comes first are skipped.
    const QString text = QString::fromUtf8(file.read(1 << 20));
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
      const QString line = raw.trimmed();
      if (line.startsWith(QLatin1Char('['))) {
        // The brackets are cut off by position: "[eng]" gives "eng".
        inSection = line.mid(1, line.size() - 2).compare(Language, Qt::CaseInsensitive) == 0;
        continue;
      }
      const qsizetype eq = line.indexOf(QLatin1Char('='));
      if (inSection && eq > 0)
        captions.insert(line.left(eq).trimmed().toUpper(), line.mid(eq + 1).trimmed());
    }
  }
  // The captions are replaced whole, so a previous language's captions do not linger, and a
  // missing file clears them.
  FCaptions = std::move(captions);
}

QString TClipart::CategoryCaption(const QString& CatName) const {
  // A category without a caption shows its own name.
  return FCaptions.value(CatName.toUpper(), CatName);
}

QString TClipart::BuiltInPath(const QString& CatName, const QString& ImageName) const {
  // Built with backslashes so that SplitBuiltInPath recognises the path again.
  return FClipDirName + QLatin1Char('\\') + CatName + QLatin1Char('\\') + ImageName;
}

int TClipart::FindCategory(const QString& CatName) const {
  return FCategoryByName.value(CatName.toUpper(), -1);
}

const std::vector<TClipartEntry>* TClipart::GetCatList(const QString& CatName) const {
  const int c = FindCategory(CatName);
  return c < 0 ? nullptr : &FIndex[c].Images;
}

bool TClipart::SplitBuiltInPath(const QString& FileName, QString& CatName,
                                QString& ImageName) const {
  QString path = FileName.trimmed();
  path.replace(QLatin1Char('/'), QLatin1Char('\\'));
  // Slashes are already turned into backslashes and the comparison ignores case, so either
  // separator style and any case match the clip folder.
  if (!path.startsWith(FClipDir, Qt::CaseInsensitive))
    return false;
  path.remove(0, FClipDir.size());
  const qsizetype last = path.lastIndexOf(QLatin1Char('\\'));
  if (last <= 0)
    return false;
  // The category is the folder that holds the file.
  const qsizetype before = path.lastIndexOf(QLatin1Char('\\'), last - 1);
  // With FClipDir CLIP\, "CLIP\ANIMALS\cat.png" leaves "ANIMALS\cat.png": last is 7 and before is
  // -1, giving CatName ANIMALS and ImageName cat.png. In deeper paths only the innermost folder
  // counts.
  CatName = path.mid(before + 1, last - before - 1);
  ImageName = path.mid(last + 1);
  return !CatName.isEmpty() && !ImageName.isEmpty();
}

std::optional<TClipartRecord> TClipart::FindRecord(const QString& FileName) const {
  QString cat, name;
  if (!SplitBuiltInPath(FileName, cat, name))
    return std::nullopt;
  const int c = FindCategory(cat);
  if (c < 0)
    return std::nullopt;
  // FImageByName runs parallel to FIndex, one table per category, so the category number indexes
  // both.
  const int i = FImageByName[c].value(name.toUpper(), -1);
  if (i < 0)
    return std::nullopt;
  return FIndex[c].Images[i].Record;
}

QString TClipart::DiskPath(const QString& FileName) const {
  QString path = FileName.trimmed();
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Relative paths are taken from the program folder; absolute paths, or any path when no program
  // folder is known, are used as they are.
  if (QDir::isAbsolutePath(path) || FProgramDir.isEmpty())
    return path;
  return QDir(FProgramDir).filePath(path);
}

bool TClipart::FileExists(const QString& FileName) const {
  QString cat, name;
  // A path under the clip folder is answered from the index when one is loaded; with no archive
  // loaded, it is looked for on disk.
  if (SplitBuiltInPath(FileName, cat, name) && !FIndex.empty())
    return FindRecord(FileName).has_value();
  if (FileName.trimmed().isEmpty())
    return false;
  return QFileInfo(DiskPath(FileName)).isFile();
}

bool TClipart::IsPersonal(const QString& aImageName) const {
  const QString path = aImageName.trimmed();
  // Only absolute paths of existing files count as personal; a relative path does not, even if the
  // file exists beside the program.
  return path.size() >= 3 && QDir::isAbsolutePath(path) && QFileInfo(path).isFile();
}

QByteArray TClipart::ReadArchive(std::uint32_t Offset, std::uint32_t Size) const {
  std::lock_guard lock(FFileLock);
  if (!FFile)
    return {};
  return ReadClipartBytes(*FFile, Offset, Size);
}

QByteArray TClipart::ReadImageBytes(const QString& FileName) const {
  QString cat, name;
  if (SplitBuiltInPath(FileName, cat, name) && !FIndex.empty()) {
    const auto record = FindRecord(FileName);
    return record ? ReadArchive(record->ImageOffset, record->ImageSize) : QByteArray();
  }
  QFile file(DiskPath(FileName));
  // Disk files larger than ClipartMaxImageSize give empty bytes, which the loaders treat as no
  // picture.
  if (!file.open(QIODevice::ReadOnly) || file.size() > ClipartMaxImageSize)
    return {};
  return file.readAll();
}

bool TClipart::LoadVCLFile(TPicture& Picture, const QString& ImageName) const {
  const QString ext = Extension(ImageName);
  // PNG and SVG are left to LoadCairoFile, and extensions that TPicture does not know are refused
  // before any bytes are read.
  if (ext.isEmpty() || IsCairoExtension(ext) ||
      TPicture::KindOfExtension(ext) == TPicture::pkUnknown)
    return false;
  const QByteArray bytes = ReadImageBytes(ImageName);
  if (bytes.isEmpty())
    return false;
  Picture.LoadFromBuffer(bytes, ext);
  // Success is judged by whether the picture holds data after loading.
  return Picture.HasData();
}

bool TClipart::LoadCairoFile(TCairoImage& Image, const QString& ImageName) const {
  const QString ext = Extension(ImageName);
  if (!IsCairoExtension(ext))
    return false;
  const QByteArray bytes = ReadImageBytes(ImageName);
  if (bytes.isEmpty())
    return false;
  if (ext == QLatin1String(".SVG"))
    return Image.LoadSVGFromBuffer(bytes);
  return Image.LoadPNGFromBuffer(bytes);
}

QImage CairoImageToBitmap(const TCairoImage& Image, QSize Fit) {
  if (!Image.HasImage() || Image.Width() <= 0 || Image.Height() <= 0)
    return {};
  QSize size(Image.Width(), Image.Height());
  // A valid, non-empty Fit scales the natural size to fit inside it with the same proportions:
  // 400x200 into 64x64 gives 64x32.
  if (Fit.isValid() && !Fit.isEmpty())
    size.scale(Fit, Qt::KeepAspectRatio);
  // Each side is then clamped to the range 1 to MaxRenderSide on its own, so a 20000x10 picture
  // renders at 8192x10.
  size = size.boundedTo(QSize(MaxRenderSide, MaxRenderSide)).expandedTo(QSize(1, 1));
  return RenderCairo(Image, size);
}

QImage TClipart::LoadImage(const QString& ImageName, QSize Fit) const {
  const QString ext = Extension(ImageName);
  if (IsCairoExtension(ext)) {
    TCairoImage image;
    if (!LoadCairoFile(image, ImageName))
      return {};
    return CairoImageToBitmap(image, Fit);
  }
  TPicture picture;
  if (!LoadVCLFile(picture, ImageName) || picture.IsEmpty())
    return {};
  QImage bitmap = picture.DrawableImage();
  // Non-cairo pictures are drawn at their own size and then scaled smoothly, while cairo pictures
  // render directly at the fitted size.
  if (Fit.isValid() && !Fit.isEmpty())
    bitmap = bitmap.scaled(Fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return bitmap;
}

QString TClipart::ThumbFileName(const QString& ImageName) {
  // "C:\pics\cat.png" gives "C:/pics/thumbs/cat.png.BMP"; keeping the full file name, extension
  // included, keeps the thumbnails of cat.png and cat.jpg apart.
  const QFileInfo info(QString(ImageName).replace(QLatin1Char('\\'), QLatin1Char('/')));
  return info.dir().filePath(QStringLiteral("thumbs/") + info.fileName() + QStringLiteral(".BMP"));
}

QImage TClipart::LoadThumbFile(const QString& ImageName) {
  // Built-in pictures take their thumbnail from the archive and never use the disk cache.
  if (const auto record = FindRecord(ImageName)) {
    const QByteArray bmp = ReadArchive(record->ThumbOffset, record->ThumbSize);
    QImage thumb = QImage::fromData(bmp, "BMP");
    if (!thumb.isNull())
      return thumb;
    // A picture without a usable thumbnail still shows, reduced from the picture itself.
    return GetThumbnail(LoadImage(ImageName, QSize(8 * PersonalThumbRes, 8 * PersonalThumbRes)),
                        PersonalThumbRes);
  }
  const QString path = DiskPath(ImageName);
  const QString thumbPath = ThumbFileName(path);
  // A cached thumbnail is used unless it is marked for refresh; one that cannot be read is
  // rebuilt.
  if (QFileInfo::exists(thumbPath) && !IsThumbToRefresh(thumbPath)) {
    QImage thumb(thumbPath, "BMP");
    if (!thumb.isNull())
      return thumb;
  }
  // Loaded at eight times the thumbnail side, so GetThumbnail reduces from an image of bounded
  // size rather than from the full picture.
  const QImage picture = LoadImage(path, QSize(8 * PersonalThumbRes, 8 * PersonalThumbRes));
  if (picture.isNull())
    return {};
  const QImage thumb = GetThumbnail(picture, PersonalThumbRes);
  // The cache is a convenience: a folder that cannot be written still shows the thumbnail.
  if (QDir().mkpath(QFileInfo(thumbPath).path())) {
    QSaveFile file(thumbPath);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(ThumbnailToBmp(thumb));
      // QSaveFile writes to a temporary file and replaces the cached thumbnail only on commit, so
      // a failed write leaves the previous file in place.
      file.commit();
    }
  }
  // The mark is cleared once a fresh thumbnail exists in memory, whether or not it reached the
  // cache.
  ThumbRefreshed(thumbPath);
  return thumb;
}

void TClipart::AddThumbToRefresh(const QString& ThumbPath) {
  // Paths are compared without regard to case, so marking the same thumbnail twice keeps one
  // entry.
  if (!IsThumbToRefresh(ThumbPath))
    FThumbsToRefresh.append(ThumbPath);
}

bool TClipart::IsThumbToRefresh(const QString& ThumbPath) const {
  return FThumbsToRefresh.contains(ThumbPath, Qt::CaseInsensitive);
}

void TClipart::ThumbRefreshed(const QString& ThumbPath) {
  FThumbsToRefresh.removeIf(
      [&](const QString& s) { return s.compare(ThumbPath, Qt::CaseInsensitive) == 0; });
}
