#pragma once

#include "TCanvas.h"
#include "TColor.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

typedef struct _cairo cairo_t;                 // NOLINT(bugprone-reserved-identifier)
typedef struct _cairo_surface cairo_surface_t; // NOLINT(bugprone-reserved-identifier)

class TCairoCanvas;
class TCairoImage;

// The pen of a TCairoCanvas. Every setter also sets the pen of the canvas drawn on, so that what
// the platform draws (text, pictures, plain mode) follows the same pen.
class TCairoPen {
public:
  explicit TCairoPen(TCairoCanvas* owner);

  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  int Mode() const { return FMode; }
  void SetMode(int value);
  int Style() const { return FStyle; }
  void SetStyle(int value);
  int Width() const { return FWidth; }
  void SetWidth(int value);

  // Sets line width, dashes and colour of the cairo context.
  void Apply();
  // The same on another context whose unit is 1/Scale of a pixel.
  void ApplyTo(cairo_t* cr, double Scale) const;

private:
  TColor FColor = clBlack;
  int FMode = pmCopy;
  int FStyle = psSolid;
  int FWidth = 1;
  TCairoCanvas* FOwner;
  cairo_t* cr;
};

// The brush of a TCairoCanvas, mirrored onto the brush of the canvas drawn on.
class TCairoBrush {
public:
  explicit TCairoBrush(TCairoCanvas* owner);

  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  int Style() const { return FStyle; }
  void SetStyle(int value);

private:
  TColor FColor = clWhite;
  int FStyle = bsSolid;
  TCairoCanvas* FOwner;
  cairo_t* cr;
};

// The surface every map, node, title and thumbnail is painted on, in one of two modes:
//
// - cairo mode: shapes are drawn anti-aliased by cairo into an off-screen bitmap the size of the
//   target's clip rectangle, painted white first; text and raster pictures are drawn into the same
//   bitmap by a canvas over it (Canvas()). When the surface goes, the bitmap is copied onto the
//   target at (0, 0).
// - plain mode: every call goes straight to the target canvas (printers, PDF files, exports).
//
// Coordinates are pixels. Rectangle, Ellipse and RoundRect corners follow TCanvas: X2 and Y2 lie
// just outside the shape. A QRect covers exactly its pixels.
//
// Two-pass output (printing): paint once in cairo mode with a bitmap B made by NewCairoBitmap as
// destBmp; everything lands in B and reaches the target when the surface goes. Then paint the same
// content again in plain mode with the same B: shapes, text and raster pictures are drawn by the
// target itself, and the PNG and SVG pictures, which only cairo draws, are copied from B at their
// rectangles. B must not be copied or touched by anyone else while a surface draws into it.
class TCairoCanvas {
public:
  TCairoCanvas(TCanvas* aCanvas, bool aUseCairo, QImage* aDestBmp = nullptr);
  ~TCairoCanvas();
  TCairoCanvas(const TCairoCanvas&) = delete;
  TCairoCanvas& operator=(const TCairoCanvas&) = delete;

  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  // Corners are quarter circles of radius X3 / 2 in cairo mode; plain mode draws corner ellipses
  // of X3 by Y3.
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  // Fills with the brush, no outline.
  void FillRect(const QRect& rect);
  // FillRect of each rectangle, in one go.
  void FillRects(const std::vector<QRect>& rects);
  void Polygon(const std::vector<QPoint>& points);

  // Always drawn by Canvas() with its font, pen and brush.
  void Draw(int X, int Y, const QImage& graphic);
  void StretchDraw(const QRect& rect, const QImage& graphic);
  void TextOut(int X, int Y, const QString& text);
  int TextWidth(const QString& text) const;
  int TextHeight(const QString& text) const;

  // PNG and SVG pictures: at their natural size with the top left corner at (X, Y), or stretched
  // over every pixel of rect. Empty images draw nothing.
  void DrawImage(int X, int Y, const TCairoImage* image);
  void StretchDrawImage(const QRect& rect, const TCairoImage* image);

  // Copies the off-screen bitmap onto the target at (0, 0); nothing in plain mode.
  void Repaint();

  // Thin decorations (frames, crosses, handles): while set, lines and rectangle outlines of an odd
  // pen width go through the centres of pixels, so that a one-pixel line covers one row of
  // pixels instead of two grey half rows. A horizontal or vertical line still covers the pixels
  // it covered, from its first point up to its last; rectangles keep the pixels X1 to X2 - 1.
  // The map's own shapes keep their geometry: set it only around decorations.
  void SetCrisp(bool Value) { FCrisp = Value; }
  bool Crisp() const { return FCrisp; }

  // Set while a view is painted for a screen (never for an export or a print): what is too small
  // to be seen there as it is drawn (words a few pixels high, shapes of a few pixels) may be
  // drawn in a cheaper way that looks the same from afar.
  void SetScreen(bool Value) { FScreen = Value; }
  bool Screen() const { return FScreen; }

  TCairoPen& Pen() { return *FPen; }
  TCairoBrush& Brush() { return *FBrush; }

  // The font of the canvas drawn on.
  QFont Font() const { return Canvas()->Font(); }
  void SetFont(const QFont& font) { Canvas()->SetFont(font); }
  TColor FontColor() const { return Canvas()->FontColor(); }
  void SetFontColor(TColor color) { Canvas()->SetFontColor(color); }

  // The clip rectangle of the canvas drawn on.
  QRect ClipRect() const { return Canvas()->ClipRect(); }
  // The canvas drawn on: the bitmap's canvas in cairo mode, the target in plain mode.
  TCanvas* Canvas() const { return FUseCairo ? FBitmapCanvas.get() : FCanvas; }
  // The cairo context (null in plain mode); its user unit is 1/Scale() of a pixel.
  cairo_t* Cairo() const { return cr; }
  int Scale() const { return FScale; }
  bool UseCairo() const { return FUseCairo; }
  // The off-screen bitmap (null in plain mode).
  QImage* Bitmap() const { return FBitmap; }

private:
  friend class TCairoPen;
  friend class TCairoBrush;

  bool PenClear() const { return FPen->Style() == psClear; }
  // Half a pixel for outlines of an odd pen width in crisp mode, else 0.
  double CrispOffset() const;
  bool BrushClear() const { return FBrush->Style() == bsClear; }
  // Fills the current path with the brush and strokes it with the pen, as far as each is asked
  // for and not clear; the path is used up.
  void FillAndStroke(bool fill, bool stroke);
  void FillAndStrokeOn(cairo_t* c, double S, bool fill, bool stroke);
  // On a screen: draws the shape from a picture of it made earlier (see TCairoCanvas.cpp);
  // false when it is to be drawn as usual.
  bool DrawFromSprite(int Kind, const std::vector<QPoint>& Points, int Radius);
  // cairo and the bitmap's painter share the pixels: each must see what the other drew.
  void BeginPlatformDraw();
  void EndPlatformDraw();

  TCanvas* FCanvas;
  QImage* FBitmap = nullptr;
  QImage* FDestBmp;
  bool FOwnBitmap = false;
  std::unique_ptr<TCanvas> FBitmapCanvas;
  cairo_surface_t* FSurface = nullptr;
  cairo_t* cr = nullptr;
  int FScale = 1;
  bool FUseCairo;
  bool FCrisp = false;
  bool FScreen = false;
  double FDashPhase = 0; // pixels into the dash pattern where the next outline starts
  QPoint FPenPos;        // where the next line starts
  std::unique_ptr<TCairoPen> FPen;
  std::unique_ptr<TCairoBrush> FBrush;
};

// A bitmap for two-pass output: 24-bit colour, white, width by height pixels.
QImage NewCairoBitmap(int width, int height);
