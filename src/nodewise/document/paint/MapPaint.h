#pragma once

// What painting shares beyond one map: the decoration colours, the thumbnail list of the map's
// nodes, and the word measures it remembers per thread (see the threading contract in TMap.h).

#include "TColor.h"

#include <QImage>

#include <vector>

// The fonts installed changed (QGuiApplication::fontDatabaseChanged): every thread forgets the
// widths of drawn words and the line heights of faces it remembered, as a face of the same name
// may now measure otherwise. The window layer connects the signal to it; the document does not
// watch the application itself.
void ForgetTitleFontMeasures();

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
