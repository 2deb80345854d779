#pragma once

#include <cstdint>

// A colour as the map files store it: red in the low byte, then green, then blue.
using TColor = std::uint32_t;

// "No colour": no fill, no frame, transparent text background.
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

inline constexpr int GetRValue(TColor c) {
  return int(c & 0xFF);
}
inline constexpr int GetGValue(TColor c) {
  return int((c >> 8) & 0xFF);
}
inline constexpr int GetBValue(TColor c) {
  return int((c >> 16) & 0xFF);
}
inline constexpr TColor RGBColor(int r, int g, int b) {
  return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}
