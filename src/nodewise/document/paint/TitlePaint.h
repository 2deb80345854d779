#pragma once

// The words of a title as painting draws them (see the threading contract in TMap.h for what is
// remembered between paints).

class TCairoCanvas;
class TTextDesc;

// Fills the title's box (W by H pixels at (L, T)) with the background its words share, so that
// nothing behind the title (a relation's line) shows between its words; nothing when the words
// have no background or several different ones.
void FillTitleBackground(TCairoCanvas& Dest, const TTextDesc& Desc, int L, int T, int W, int H);

// Words whose line is lower than this many pixels cannot be read on a screen.
inline constexpr int TinyWordCell = 6;

// Draws the words of a title whose box has its top-left corner at (L, T) in pixels, at the zoom
// factor z. On a screen (Dest.Screen()) a word too small to read (see TinyWordCell) is drawn as
// a bar in a lighter tone of its colour where it would stand; exports and prints always get the
// words themselves.
void DrawTitleWords(TCairoCanvas& Dest, const TTextDesc& Desc, int L, int T, long double z);
