#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

// cairo and librsvg stay out of the headers of users of this class; the names are the libraries'.
typedef struct _cairo cairo_t;                 // NOLINT(bugprone-reserved-identifier)
typedef struct _cairo_surface cairo_surface_t; // NOLINT(bugprone-reserved-identifier)
typedef struct _RsvgHandle RsvgHandle;         // NOLINT(bugprone-reserved-identifier)

class TCanvas;

// A PNG or SVG picture drawn by cairo: the pictures of nodes and of the clip-art library.
//
// The bytes the picture was loaded from are kept exactly as they came (Buffer()), so that saving
// or copying the picture writes back what was read. At most one of the PNG and the SVG form is
// held at a time.
class TCairoImage {
public:
  TCairoImage();
  ~TCairoImage();
  // Copying shares the other picture's bytes and decoded form (see Assign).
  TCairoImage(const TCairoImage& other);
  TCairoImage& operator=(const TCairoImage& other);

  // Drops what this image holds and takes the other's bytes and decoded picture. Both are
  // shared, never changed in place: loading into either image later leaves the other as it was.
  void Assign(const TCairoImage& other);

  // Loads a ".png" or ".svg" file (extension compared without case). Any other extension, or a
  // missing file, leaves the image empty. Returns HasImage().
  bool LoadFromFile(const QString& fileName);
  // Take a copy of the bytes and decode them. Return HasImage().
  bool LoadSVGFromBuffer(const char* buffer, qsizetype size);
  bool LoadSVGFromBuffer(const QByteArray& buffer);
  bool LoadPNGFromBuffer(const char* buffer, qsizetype size);
  bool LoadPNGFromBuffer(const QByteArray& buffer);

  // Writes the kept source bytes to a new file. A picture that cannot be saved is not worth an
  // error to the user: failure only shows in the result.
  bool SaveToFile(const QString& fileName) const;

  // Releases everything: source bytes, decoded picture, size.
  void FreeImage();

  bool HasImage() const { return SVG != nullptr || PNG != nullptr; }
  bool IsSVG() const { return SVG != nullptr; }
  bool IsPNG() const { return PNG != nullptr; }

  // Natural size in pixels.
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

  // The source bytes as loaded (empty when nothing was loaded).
  const QByteArray& Buffer() const { return FBuffer; }
  qsizetype Size() const { return FBuffer.size(); }

  // Draws the picture onto a context whose user unit is 1/scale of a pixel (the context of a
  // TCairoCanvas), stretched so that it covers every pixel of rect. canvas is the platform canvas
  // of the same paint; cairo does all the drawing, so it may be null.
  void Render(cairo_t* cr, int scale, TCanvas* canvas, const QRect& rect) const;

private:
  bool ParseSVG();
  bool ParsePNG();

  RsvgHandle* SVG = nullptr;
  cairo_surface_t* PNG = nullptr;
  int FWidth = 0;
  int FHeight = 0;
  QByteArray FBuffer;
  // The bytes were given as SVG; an SVG that did not parse keeps its bytes (and is copied as SVG).
  bool FSVGSource = false;
};
