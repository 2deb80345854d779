/*
 * Pads or cuts language codes to five characters, and steps font sizes up or down through a shared
 * table of size thresholds and increments.
 */
#include "MapTypes.h"

QString NormalizeLangCode(const QString& Code) {
  constexpr int length = 5;
  if (Code.size() >= length)
    return Code.left(length);
  return Code + QString(length - Code.size(), QLatin1Char('_'));
}

namespace {

struct TFontStep {
  std::int32_t Threshold;
  std::int32_t Increment;
};

constexpr TFontStep FontSteps[] = {{0, 1}, {12, 2}, {20, 4}, {36, 12}, {72, 24}};

} // namespace

// Adds the increment of the highest threshold not above Size: 20 becomes 24, 36 becomes 48; 96 and
// above stay.
std::int32_t BiggerFontSize(std::int32_t Size) {
  if (Size >= 96)
    return Size;
  for (int i = int(std::size(FontSteps)) - 1; i >= 0; --i)
    if (FontSteps[i].Threshold <= Size)
      return Size + FontSteps[i].Increment;
  return Size;
}

// Subtracts the increment of the highest threshold below Size: 24 becomes 20, 12 becomes 11.
std::int32_t SmallerFontSize(std::int32_t Size) {
  if (Size <= 8)
    return Size;
  // The first step (threshold 0) never applies here: below 12 a size shrinks by one.
  for (int i = int(std::size(FontSteps)) - 1; i >= 1; --i)
    if (FontSteps[i].Threshold < Size)
      return Size - FontSteps[i].Increment;
  return Size - 1;
}
