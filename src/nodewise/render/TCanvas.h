#pragma once

#include "TColor.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

// Pen styles of the canvas.
inline constexpr int psSolid = 0;
inline constexpr int psDash = 1;
inline constexpr int psDot = 2;
inline constexpr int psDashDot = 3;
inline constexpr int psDashDotDot = 4;
inline constexpr int psClear = 5;

// Brush styles.
inline constexpr int bsSolid = 0;
inline constexpr int bsClear = 1;

// Pen modes: how the pen's colour combines with what is already drawn.
inline constexpr int pmBlack = 0;
inline constexpr int pmWhite = 1;
inline constexpr int pmNop = 2;
inline constexpr int pmNot = 3;
inline constexpr int pmCopy = 4;
inline constexpr int pmNotCopy = 5;
inline constexpr int pmMerge = 10;
inline constexpr int pmMask = 12;
inline constexpr int pmXor = 14;
inline constexpr int pmNotXor = 15;

struct TCanvasPen {
  TColor Color = clBlack;
  int Style = psSolid;
  int Width = 1; // pixels; 0 draws one pixel wide as 1 does
  int Mode = pmCopy;
};

struct TCanvasBrush {
  TColor Color = clWhite;
  int Style = bsSolid;
};

// The drawing canvas that the map code paints on when it does not go through cairo: screen
// bitmaps, printers, PDF files, widgets. A thin layer over a QPainter that keeps the pen, brush,
// font and pen position of a classic drawing canvas and their pixel rules:
//
// - Rectangle, Ellipse and RoundRect take corners (X1, Y1) and (X2, Y2) and cover the pixels X1 to
//   X2 - 1 and Y1 to Y2 - 1: the inside is filled with the brush, the outline drawn with the pen.
// - A QRect given to FillRect, StretchDraw, CopyRect covers exactly its pixels in Qt's sense
//   (left() to right(), width() pixels wide).
// - TextOut puts the top left corner of the text at (X, Y) and fills the text's box with the brush
//   first, unless the brush is clear.
//
// Shapes are drawn without anti-aliasing, as the classic canvas did; text is anti-aliased.
class TCanvas {
public:
  // Draws through a painter owned by someone else; the painter must be active.
  explicit TCanvas(QPainter* painter);
  // Opens a painter of its own on the device, closed when the canvas goes.
  explicit TCanvas(QPaintDevice* device);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  QPainter* Painter() const { return FPainter; }

  TCanvasPen& Pen() { return FPen; }
  TCanvasBrush& Brush() { return FBrush; }
  const TCanvasPen& Pen() const { return FPen; }
  const TCanvasBrush& Brush() const { return FBrush; }
  const QFont& Font() const { return FFont; }
  void SetFont(const QFont& font) { FFont = font; }
  TColor FontColor() const { return FFontColor; }
  void SetFontColor(TColor color) { FFontColor = color; }

  QPoint PenPos() const { return FPenPos; }
  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  // Rounded corners are quarter ellipses of X3 by Y3 pixels.
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  void Polygon(const std::vector<QPoint>& points);
  // Fills with the brush only; nothing with a clear brush.
  void FillRect(const QRect& rect);
  // FillRect of each rectangle, in one go.
  void FillRects(const std::vector<QRect>& rects);

  void TextOut(int X, int Y, const QString& text);
  int TextWidth(const QString& text) const;
  int TextHeight(const QString& text) const;

  void Draw(int X, int Y, const QImage& image);
  // Scaled smoothly.
  void StretchDraw(const QRect& rect, const QImage& image);
  // Copies the pixels of source in image onto dest of this canvas, stretched when sizes differ.
  void CopyRect(const QRect& dest, const QImage& image, const QRect& source);

  // The area that can be drawn on: the painter's clip box, or the whole device when it has none.
  QRect ClipRect() const;

  // Called around every drawing call. A canvas that shares its pixels with another renderer (a
  // cairo surface over the same bitmap) uses them to hand the pixels over and back.
  std::function<void()> OnBeforeDraw;
  std::function<void()> OnAfterDraw;

private:
  class TDrawScope;
  void ApplyPen(bool withBrush);

  std::unique_ptr<QPainter> FOwnPainter;
  QPainter* FPainter = nullptr;
  TCanvasPen FPen;
  TCanvasBrush FBrush;
  QFont FFont;
  TColor FFontColor = clBlack;
  QPoint FPenPos;
};

// The colour of a TColor for Qt: clNone is transparent, anything else its low three bytes.
QColor ToQColor(TColor color);
