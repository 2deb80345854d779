#pragma once

// The raster or metafile picture of a node (bitmap, GIF, JPEG, WMF); PNG and SVG pictures are
// TCairoImage instead.
//
// A picture keeps the bytes it was loaded from and their file extension, so that saving a map
// writes back exactly what was read, whatever the decoder made of it. Metafiles are kept as bytes
// and decode to nothing until a metafile player is available; they are never dropped.

#include "TColor.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class TPicture {
public:
  enum TKind {
    pkNone,     // nothing loaded
    pkBitmap,   // ".BMP"
    pkGif,      // ".GIF"
    pkJpeg,     // ".JPG", ".JPEG"
    pkMetafile, // ".WMF"
    pkUnknown,  // bytes of an extension we do not know: kept, never drawn
  };

  // The colour drawn as transparent in a bitmap whose Transparent flag is set.
  static constexpr TColor TransparentBitmapColor = 0x00FEFEFE;

  TPicture() = default;
  TPicture(const TPicture&) = default;
  TPicture& operator=(const TPicture&) = default;

  void Assign(const TPicture& Other) { *this = Other; }
  void Clear();

  // Kind of picture a file extension names, compared without case (with or without the dot).
  static TKind KindOfExtension(const QString& Extension);

  // Takes the bytes of a picture file with the given extension (".BMP", ".jpg", ...), kept as
  // they are. Raster kinds are decoded; returns false only when a raster kind does not decode
  // (the bytes are kept all the same). Metafiles and unknown kinds are accepted undecoded.
  bool LoadFromBuffer(const QByteArray& Bytes, const QString& Extension);
  // Reads a file and loads it as above, the extension taken from the file name. A missing or
  // unreadable file clears the picture and returns false.
  bool LoadFromFile(const QString& FileName);
  // A picture that came from elsewhere (clipboard, paint window, import): kept as a BMP file.
  void SetBitmap(const QImage& Image);
  // Writes the kept bytes to a file.
  bool SaveToFile(const QString& FileName) const;

  TKind Kind() const { return FKind; }
  bool IsBitmap() const { return FKind == pkBitmap; }
  bool IsMetafile() const { return FKind == pkMetafile; }
  // Nothing to draw (also true for an undecoded metafile).
  bool IsEmpty() const { return FImage.isNull(); }
  // Bytes are held (what a save writes).
  bool HasData() const { return !FBytes.isEmpty(); }

  const QByteArray& Bytes() const { return FBytes; }
  // The extension the bytes came with, with its dot and letter case as given.
  const QString& Extension() const { return FExtension; }
  // The decoded picture; null for metafiles and pictures that did not decode.
  const QImage& Image() const { return FImage; }
  int Width() const { return FImage.width(); }
  int Height() const { return FImage.height(); }

  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // clNone unless this is a transparent bitmap.
  TColor TransparentColor() const { return FTransparentColor; }
  // The picture as it is drawn: a transparent bitmap has its transparent colour cleared.
  QImage DrawableImage() const;

private:
  QByteArray FBytes;
  QString FExtension;
  TKind FKind = pkNone;
  QImage FImage;
  bool FTransparent = false;
  TColor FTransparentColor = clNone;
};
