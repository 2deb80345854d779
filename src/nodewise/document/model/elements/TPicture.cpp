/*
 * Keeps a picture's original file bytes and extension next to the decoded QImage, so a save writes
 * back the bytes as they were read. LoadFromBuffer, LoadFromFile and SetBitmap each reset
 * everything through Clear and then fill in bytes, extension, kind and image. The Transparent flag
 * is saved before that reset and reapplied with SetTransparent, because the transparent colour
 * depends on the new kind. DrawableImage builds the image to draw from FImage and that colour.
 */
#include "TPicture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

// Resets every field, FTransparent included, which is why the loaders save that flag first.
void TPicture::Clear() {
  *this = TPicture();
}

TPicture::TKind TPicture::KindOfExtension(const QString& Extension) {
  QString e = Extension.toUpper();
  // "jpg", ".jpg" and ".JPG" all end up as ".JPG".
  if (!e.startsWith(QLatin1Char('.')))
    e.prepend(QLatin1Char('.'));
  if (e == QLatin1String(".BMP"))
    return pkBitmap;
  if (e == QLatin1String(".GIF"))
    return pkGif;
  if (e == QLatin1String(".JPG") || e == QLatin1String(".JPEG"))
    return pkJpeg;
  if (e == QLatin1String(".WMF"))
    return pkMetafile;
  return pkUnknown;
}

bool TPicture::LoadFromBuffer(const QByteArray& Bytes, const QString& Extension) {
  const bool transparent = FTransparent;
  Clear();
  FBytes = Bytes;
  FExtension = Extension;
  // Returns before the kind is set, so the kind stays pkNone and the flag stays false.
  if (Bytes.isEmpty())
    return false;
  FKind = KindOfExtension(Extension);
  bool ok = true;
  const char* format = nullptr;
  switch (FKind) {
  case pkBitmap:
    format = "BMP";
    break;
  case pkGif:
    format = "GIF";
    break;
  case pkJpeg:
    format = "JPEG";
    break;
  default:
    break;
  }
  // Metafile and unknown kinds have no format: the image stays null and the load still counts as a
  // success.
  if (format) {
    // Pictures saved under the wrong extension still show: try the named format, then any.
    if (!FImage.loadFromData(Bytes, format) && !FImage.loadFromData(Bytes))
      ok = false;
  }
  // Reapplied after FKind is set, so that a bitmap gets its key colour.
  SetTransparent(transparent);
  return ok;
}

bool TPicture::LoadFromFile(const QString& FileName) {
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly)) {
    Clear();
    return false;
  }
  const QString suffix = QFileInfo(FileName).suffix();
  // suffix() has no dot, so for example "a.jpeg" is passed as ".jpeg", and a name without a suffix
  // gets an empty extension.
  return LoadFromBuffer(f.readAll(), suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

void TPicture::SetBitmap(const QImage& Image) {
  const bool transparent = FTransparent;
  Clear();
  if (Image.isNull())
    return;
  // The buffer writes into FBytes, which Clear emptied, so the kept bytes are the BMP encoding of
  // Image.
  QBuffer buffer(&FBytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "BMP");
  writer.write(Image);
  buffer.close();
  FExtension = QStringLiteral(".BMP");
  FKind = pkBitmap;
  FImage = Image;
  SetTransparent(transparent);
}

bool TPicture::SaveToFile(const QString& FileName) const {
  QFile f(FileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  return f.write(FBytes) == FBytes.size();
}

void TPicture::SetTransparent(bool Value) {
  FTransparent = Value;
  // Only bitmaps get a key colour; every other kind gets clNone even when the flag is set.
  FTransparentColor = (Value && FKind == pkBitmap) ? TransparentBitmapColor : clNone;
}

QImage TPicture::DrawableImage() const {
  if (FImage.isNull() || FTransparentColor == clNone)
    return FImage;
  // ARGB32 gives the image an alpha channel and lets each scan line be read as QRgb values.
  QImage img = FImage.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = qRgb(GetRValue(FTransparentColor), GetGValue(FTransparentColor),
                        GetBValue(FTransparentColor));
  // Alpha is masked off in the comparison, and each matching pixel becomes 0, which is fully
  // transparent.
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((line[x] & 0x00FFFFFF) == (key & 0x00FFFFFF))
        line[x] = 0;
  }
  return img;
}
