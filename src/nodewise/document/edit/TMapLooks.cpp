// Looks of nodes and relations: the fields of a parameter set that a change of look takes over.

#include "TMap.h"

void TMapObj::Apply(const TObjParams& NewParams, const TObjParamsMask& Mask) {
  TObjParams p = NewParams;
  TObjParamsMask m = Mask;
  const bool inTable = IsInTable();

  // A shape turning into an image: a frame image holds its title, any other shows it below.
  if (Params.ObjType != otImage && m.Change_ObjType && p.ObjType == otImage) {
    const TImageLibrary* library = Map ? &Map->Services().ImageLibrary : nullptr;
    const bool border = library && library->GetBorder && library->GetBorder(p.ImageFile);
    if (border && Params.TextLayout != tlInside) {
      p.TextLayout = tlInside;
      m.Change_TextLayout = true;
    } else if (!border && Params.TextLayout == tlInside) {
      p.TextLayout = tlBelow;
      m.Change_TextLayout = true;
    }
  }

  if (m.Change_ObjType) {
    if (!inTable || p.ObjType == otImage)
      SetObjType(p.ObjType);
    else if (p.ObjType == otTextOnly)
      SetObjType(otRectangle); // a cell is never text only
  }

  if (inTable && m.Change_TextLayout) {
    if ((p.TextLayout == tlBelow || p.TextLayout == tlAbove) && ObjType() != otImage)
      m.Change_TextLayout = false;
    if (m.Change_ObjType && p.ObjType != otImage && p.ObjType != otTextOnly)
      m.Change_TextLayout = false;
  }

  if (m.Change_TextLayout)
    SetTextLayout(p.TextLayout);
  if (m.Change_ImageFile)
    SetImageFileName(p.ImageFile);
  if (m.Change_Transparent)
    SetTransparent(p.Transparent);
  if (m.Change_CustomImg)
    SetCustomImage(p.CustomImg);
  if (m.Change_PenWidth)
    Params.PenWidth = p.PenWidth;

  if (ObjType() == otTextOnly) {
    // A text-only node has no shape to colour: the colours go to its title.
    if (m.Change_BrushColor)
      TitleParams.Background = p.BrushColor;
    if (m.Change_PenColor)
      TitleParams.Foreground = p.PenColor;
  } else {
    if (m.Change_FrameImage)
      Params.FrameImage = p.FrameImage;
    // An image in a cell keeps the cell's frame around it.
    if (inTable && ObjType() == otImage)
      Params.FrameImage = true;
    if (m.Change_BrushColor)
      Params.BrushColor = p.BrushColor;
    if (m.Change_PenColor)
      Params.PenColor = p.PenColor;
  }
  RefitImageArea();
}

void TArrow::Apply(const TArrowParams& NewParams, const TArrowParamsMask& Mask) {
  if (Mask.Change_ArrowType)
    Params.ArrowType = NewParams.ArrowType;
  if (Mask.Change_PenColor)
    Params.PenColor = NewParams.PenColor;
  if (Mask.Change_PenWidth)
    Params.PenWidth = NewParams.PenWidth;
  if (Mask.Change_DrawOver)
    Params.DrawOver = NewParams.DrawOver;
}

void TMap::ApplyToObjSelection(const TObjParams& NewParams, const TObjParamsMask& Mask) {
  if (CountSelectedObjects() == 0)
    return;
  for (auto& o : Situation->Objects)
    if (o->Selected)
      o->Apply(NewParams, Mask);
  ArrangeAllTables();
  UpdateSelection();
}

void TMap::ApplyToArrowSelection(const TArrowParams& NewParams, const TArrowParamsMask& Mask) {
  for (auto& a : Situation->Arrows)
    if (a->Selected)
      a->Apply(NewParams, Mask);
}

// ---- Looks and stacking the user gives, each one whole edit with its undo state ----

bool TMap::SetSelectionNodeLooks(const TObjParams& Params, const TObjParamsMask& Mask) {
  if (CountSelectedObjects() == 0)
    return false;
  ApplyToObjSelection(Params, Mask);
  // A shape or a text place changes a cell's size: its table follows.
  ArrangeAllTables();
  SaveUndoSituation();
  return true;
}

bool TMap::SetSelectionRelationLooks(const TArrowParams& Params, const TArrowParamsMask& Mask) {
  if (CountSelectedArrows() == 0)
    return false;
  ApplyToArrowSelection(Params, Mask);
  SaveUndoSituation();
  return true;
}

bool TMap::SetSelectionPenWidth(int Width) {
  if (CountSelectedObjects() == 0 && CountSelectedArrows() == 0)
    return false;
  TObjParams p;
  p.PenWidth = Width;
  TObjParamsMask mask;
  mask.Change_PenWidth = true;
  ApplyToObjSelection(p, mask);
  TArrowParams a;
  a.PenWidth = Width;
  TArrowParamsMask amask;
  amask.Change_PenWidth = true;
  ApplyToArrowSelection(a, amask);
  SaveUndoSituation();
  return true;
}

bool TMap::StackSelection(bool OnTop) {
  if (CountSelectedObjects() > 0) {
    OnTop ? RaiseSelection() : LowerSelection();
  } else if (CountSelectedArrows() > 0) {
    TArrowParams a;
    a.DrawOver = OnTop;
    TArrowParamsMask mask;
    mask.Change_DrawOver = true;
    ApplyToArrowSelection(a, mask);
  } else {
    return false;
  }
  SaveUndoSituation();
  return true;
}
