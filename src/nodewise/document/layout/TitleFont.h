#pragma once

// Fonts of title words. Words are measured once per layout, at the screen resolution of the
// platform canvas (96 dpi), and painting scales the stored measures with the zoom.

#include "MapTypes.h"

#include <QFont>
#include <QString>

#include <cstdint>

// Sizes beyond this (only damaged files have them) are measured at this size.
inline constexpr std::int32_t MaxTitlePointSize = 4000;

// The font of a word: family, bold/italic/underline/strike-out of Style, the size in points
// (clamped to 1 .. MaxTitlePointSize, so that a damaged size cannot make the font invalid).
QFont MakeTitleFont(const TTextParams& Params);

// The measures of one word in map units (pixels at 96 dpi times 100).
struct TWordMetrics {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t Ascent = 0;
  std::int32_t Descent = 0;
};

// Measures Text in the font of Params on the shared off-screen measuring bitmap.
TWordMetrics MeasureTitleWord(const TTextParams& Params, const QString& Text);
