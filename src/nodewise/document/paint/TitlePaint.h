#pragma once

// The words of a title as painting draws them (see the threading contract in TMap.h for what is
// remembered between paints).

class TCairoCanvas;
class TTextDesc;

// Draws the words of a title whose box has its top-left corner at (L, T) in pixels, at the zoom
// factor z.
void DrawTitleWords(TCairoCanvas& Dest, const TTextDesc& Desc, int L, int T, long double z);
