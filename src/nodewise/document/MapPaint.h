#pragma once

// Process-wide painting state and the thumbnail list of the map's nodes.

#include "TColor.h"

#include <QImage>

#include <vector>

// Set while the full-screen presentation runs as a slide show: in full-screen view a node or
// relation is then drawn only once it has been visited, so the map is revealed as it is read.
extern bool SlideShowMode;

// The decoration colours of the editing view.
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clLime = 0x00FF00;

// A list of equally sized images, as the structure window shows them: the first five are the
// window's own icons, the rest thumbnails of the nodes (TMap::CreateDynImages).
struct TImageList {
  int Width = 16;
  int Height = 16;
  std::vector<QImage> Images;

  int Count() const { return int(Images.size()); }
};
