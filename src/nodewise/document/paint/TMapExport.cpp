// Pictures of the whole map (BMP, JPEG) and maps exported with the files their nodes link to.

#include "MapGeometry.h"
#include "TCanvas.h"
#include "TMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <cmath>

namespace {

// cairo draws on image surfaces up to this many pixels each way; a larger picture would come
// out blank.
constexpr long double MaxExportSide = 32767;
// Margin around the map, each side, in pixels.
constexpr int ExportMargin = 70;

// Puts the view back as it was when an export ends, however it ends.
class TViewGuard {
public:
  explicit TViewGuard(TMap& Map)
      : FMap(Map), FZoom(Map.ZoomFactor), FCenterX(Map.CenterX), FCenterY(Map.CenterY),
        FOffsetX(Map.OffsetX), FOffsetY(Map.OffsetY), FShowLinks(Map.ShowLinks) {}
  ~TViewGuard() {
    FMap.SetZoomFactor(FZoom);
    FMap.SetZoomCenter(FCenterX, FCenterY);
    FMap.OffsetX = FOffsetX;
    FMap.OffsetY = FOffsetY;
    FMap.ShowLinks = FShowLinks;
    // The display boxes must match the screen again for whoever reads them next.
    FMap.UpdateDisplayInfo();
  }
  TViewGuard(const TViewGuard&) = delete;
  TViewGuard& operator=(const TViewGuard&) = delete;

private:
  TMap& FMap;
  long double FZoom;
  std::int32_t FCenterX, FCenterY, FOffsetX, FOffsetY;
  bool FShowLinks;
};

// The last component of a stored path, whichever separator the map was written with.
QString StoredFileName(const QString& Path) {
  const qsizetype cut =
      std::max(Path.lastIndexOf(QLatin1Char('\\')), Path.lastIndexOf(QLatin1Char('/')));
  return Path.mid(cut + 1);
}

// A stored path with either separator as a path of this system.
QString LocalPath(const QString& Path) {
  QString p = Path;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return QDir::cleanPath(p);
}

bool WriteImage(const QImage& Image, const QString& FileName, const char* Format, int Quality) {
  QImageWriter writer(FileName, Format);
  if (Quality >= 0)
    writer.setQuality(Quality);
  if (writer.write(Image))
    return true;
  // A half-written picture is worse than none.
  QFile::remove(FileName);
  return false;
}

} // namespace

bool TMap::RenderExportImage(QImage& Image, long double Scale, const QImage* Stamp) {
  if (Situation->Objects.empty() || !(Scale > 0))
    return false;
  TViewGuard guard(*this);

  // Relation ends are kept in pixels of the last display update; a map that was never painted
  // (or was changed since) has them nowhere, and the extent would be wrong.
  UpdateDisplayInfo();
  TArea e;
  GetMaxExtent(e);
  const long double w =
      MapGeometry::RoundExt(MapGeometry::RoundExt(Scale * (static_cast<long double>(e.x2) - e.x1)) /
                            100.0L) +
      2.0L * ExportMargin;
  const long double h =
      MapGeometry::RoundExt(MapGeometry::RoundExt(Scale * (static_cast<long double>(e.y2) - e.y1)) /
                            100.0L) +
      2.0L * ExportMargin;
  if (w < 1 || h < 1 || w > MaxExportSide || h > MaxExportSide)
    return false;
  QImage bitmap(int(w), int(h), QImage::Format_RGB32);
  if (bitmap.isNull())
    return false;
  bitmap.fill(Qt::white);

  SetZoomFactor(Scale / 100);
  SetZoomCenter(MapGeometry::Mid(e.x1, e.x2), MapGeometry::Mid(e.y1, e.y2));
  {
    TCanvas canvas(&bitmap);
    PaintDirect(&canvas, canvas.ClipRect(), true, false);
    if (Stamp && !Stamp->isNull())
      canvas.StretchDraw(QRect(bitmap.width() - Stamp->width(), bitmap.height() - Stamp->height(),
                               Stamp->width(), Stamp->height()),
                         *Stamp);
  }
  Image = std::move(bitmap);
  return true;
}

bool TMap::ExportToBitmap(const QString& FileName, long double Scale, const QImage* Stamp) {
  QImage image;
  if (!RenderExportImage(image, Scale, Stamp))
    return false;
  // 24 bits per pixel: the BMP writer drops the unused byte of the bitmap's pixels.
  return WriteImage(image, FileName, "bmp", -1);
}

bool TMap::ExportToJpeg(const QString& FileName, long double Scale, const QImage* Stamp) {
  QImage image;
  if (!RenderExportImage(image, Scale, Stamp))
    return false;
  // Titles are small text on flat colour; a high quality keeps them legible.
  return WriteImage(image, FileName, "jpeg", 92);
}

bool TMap::ExportMapAttach(const QString& BaseDir, const QString& FileName, long double /*Scale*/,
                           QStringList* AttachList) {
  if (!AttachList)
    return false;
  AttachList->clear();
  bool ok = true;
  for (const auto& obj : Situation->Objects) {
    for (const auto& link : obj->Links) {
      const QString& type = link->lType;
      const bool file = type == QLatin1String("Doc") || type == QLatin1String("Img") ||
                        type == QLatin1String("Aud") || type == QLatin1String("Rec");
      const bool map = type == QLatin1String("Map");
      if (!file && !map)
        continue;
      const QString oldPath = link->URI;
      const QString name = StoredFileName(oldPath);
      // A name taken from a map file must stay inside the target folder.
      if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        ok = false;
        continue;
      }
      // Linked maps are exported by the caller, from AttachList, into the same folder.
      if (map) {
        link->URI = QStringLiteral(".\\") + name;
        AttachList->append(oldPath);
        continue;
      }
      // A file link points into the folder only once its file is there: a link whose file is
      // missing or could not be copied keeps its address.
      const QString source = LocalPath(oldPath);
      const QFileInfo sourceInfo(source);
      if (!sourceInfo.isFile()) {
        ok = false;
        continue;
      }
      const QString target = QDir(BaseDir).filePath(name);
      const QFileInfo targetInfo(target);
      // Exporting into the folder the file already lives in: replacing it would delete it.
      const bool alreadyThere =
          targetInfo.exists() && sourceInfo.canonicalFilePath() == targetInfo.canonicalFilePath();
      if (!alreadyThere) {
        if (targetInfo.exists())
          QFile::remove(target);
        if (!QFile::copy(source, target)) {
          ok = false;
          continue;
        }
      }
      link->URI = QStringLiteral(".\\") + name;
    }
  }
  if (!SaveToFile(FileName, true))
    ok = false;
  return ok;
}
