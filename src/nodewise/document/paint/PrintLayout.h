#pragma once

// Where a printed map lies on its sheets: the zoom, the centre and the frame of one picture that
// the sheets cut into pages. Pixels are device pixels of the printable page; map units as
// everywhere in the document.

#include "MapTypes.h"

#include <cstdint>

namespace PrintLayout {

// The sheets of a poster overlap by a fiftieth of the longer side of the printable page, so
// that they can be glued.
int Overlap(int PageW, int PageH);

struct TPrintFrame {
  long double Zoom = 0;
  std::int32_t CenterX = 0; // map point at the middle of the frame
  std::int32_t CenterY = 0;
  int FrameW = 0; // the whole picture: every sheet with its overlaps
  int FrameH = 0;
  int StepX = 0; // a sheet starts this many pixels right of (below) the one before
  int StepY = 0;
};

// A poster of SheetsX by SheetsY pages of PageW by PageH pixels: the map's extent E as large as
// the sheets less their overlaps allow, centred. Sheet (i, j) shows the frame's pixels from
// (i * StepX, j * StepY), PageW by PageH of them.
TPrintFrame PosterFrame(const TArea& E, int PageW, int PageH, int SheetsX, int SheetsY);

// One page: the extent fitted into 95 % of the page less the margins (fractions of the page) and
// centred between the margins. Overlap is taken off the page as a poster of one sheet does, so
// that a sheet and a one-sheet poster agree; the preview passes 0.
TPrintFrame SheetFrame(const TArea& E, int PageW, int PageH, int Overlap, double MrgTop,
                       double MrgLeft, double MrgRight, double MrgBottom);

} // namespace PrintLayout
