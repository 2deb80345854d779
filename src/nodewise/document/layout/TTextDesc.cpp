#include "TTextDesc.h"

void TTextDesc::Assign(const TTextDesc& Other) {
  if (&Other == this)
    return;
  TextStream = Other.TextStream;
  FLayout = Other.FLayout;
  FLoaded = Other.FLoaded;
  Alignment = Other.Alignment;
  TextW = Other.TextW;
  TextH = Other.TextH;
}

void TTextDesc::ClearLayout() {
  FLayout.reset();
  FLoaded = false;
  TextW = 0;
  TextH = 0;
}

TTextLayoutData& TTextDesc::EditLayout() {
  if (!FLayout)
    FLayout = std::make_shared<TTextLayoutData>();
  else if (FLayout.use_count() > 1)
    FLayout = std::make_shared<TTextLayoutData>(*FLayout);
  return *FLayout;
}

// LoadStream and Format: see TTextLayout.cpp.
