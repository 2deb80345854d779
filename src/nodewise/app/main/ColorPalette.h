#pragma once

// The colour palette of the status bar: 32 swatches and one that sets no colour.

#include "TColor.h"

#include <QIcon>
#include <QWidget>

#include <array>
#include <functional>

class TColorPalette : public QWidget {
  Q_OBJECT
public:
  static constexpr int Count = 32;
  static constexpr int Step = 21; // pixels from one swatch to the next
  static constexpr int Left = 4;  // x of the first swatch
  static constexpr int Side = 17; // swatch size
  static const std::array<TColor, Count> Colors;

  explicit TColorPalette(QWidget* Parent = nullptr);

  // Centre of swatch Index (Count is the no-colour swatch), in widget pixels.
  QPoint SwatchCentre(int Index) const;
  // The swatch under a point: 0..Count-1, Count for no colour, -1 for none.
  int SwatchAt(const QPoint& P) const;

  // A left click on a swatch: its colour, or clNone.
  std::function<void(TColor Color)> OnColor;

  QSize sizeHint() const override;

  // The glyph of a colour button: a frame in the colour (Filled false) or a filled square, or a
  // red diagonal for clNone.
  static QIcon ColorGlyph(TColor Color, bool Filled);

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  bool event(QEvent* Event) override;
};
