/*
 * Copies and resets the word layout of a rich title. Assign copies the stream, every per-word and
 * per-line vector, the alignment and the measured size but keeps RichEdit. ClearLayout empties the
 * vectors and zeroes the size but keeps the stream and alignment, so the words can be loaded again
 * from the same stream.
 */
#include "TTextDesc.h"

void TTextDesc::Assign(const TTextDesc& Other) {
  TextStream = Other.TextStream;
  ItemText = Other.ItemText;
  ItemStyle = Other.ItemStyle;
  ItemWidth = Other.ItemWidth;
  ItemHeight = Other.ItemHeight;
  ItemAscent = Other.ItemAscent;
  ItemDescent = Other.ItemDescent;
  ItemLineNo = Other.ItemLineNo;
  ItemNL = Other.ItemNL;
  ItemX = Other.ItemX;
  ItemY = Other.ItemY;
  LineW = Other.LineW;
  LineH = Other.LineH;
  LineA = Other.LineA;
  LineD = Other.LineD;
  Alignment = Other.Alignment;
  TextW = Other.TextW;
  TextH = Other.TextH;
}

void TTextDesc::ClearLayout() {
  ItemText.clear();
  ItemStyle.clear();
  ItemWidth.clear();
  ItemHeight.clear();
  ItemAscent.clear();
  ItemDescent.clear();
  ItemLineNo.clear();
  ItemNL.clear();
  ItemX.clear();
  ItemY.clear();
  LineW.clear();
  LineH.clear();
  LineA.clear();
  LineD.clear();
  TextW = 0;
  TextH = 0;
}

// LoadStream and Format: see TTextLayout.cpp.
