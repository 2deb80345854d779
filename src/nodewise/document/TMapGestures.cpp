// What the map does with the mouse gestures of its view and with the selection and editing
// commands of the main window: select, drag, resize with the handles, re-attach a relation end,
// rubber-band selection, pan; apply looks, add children, split relations, change title fonts.

#include "TMap.h"

#include "MapGeometry.h"
#include "UserParams.h"

#include <QPoint>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numbers>

using MapGeometry::RoundExt;

namespace {

// Saturates a 64-bit value to the 32-bit range; 3000000000 gives INT32_MAX.
std::int32_t Clamp32(std::int64_t v) {
  return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : std::int32_t(v));
}

// The sum is taken in 64 bits so it cannot overflow. The division truncates toward zero, so (-3,
// 0) gives -1.
std::int32_t Middle(std::int32_t a, std::int32_t b) {
  return std::int32_t((std::int64_t(a) + b) / 2);
}

// Compares in screen pixels: a square of half-side HandleReach around the handle.
bool NearHandle(std::int32_t hx, std::int32_t hy, std::int32_t X, std::int32_t Y) {
  return std::abs(std::int64_t(hx) - X) <= TMap::HandleReach &&
         std::abs(std::int64_t(hy) - Y) <= TMap::HandleReach;
}

// Makes dragEnd (0 start, 1 end) of the relation the node under the map point, unless that node
// is the relation's other node or is already joined to it by another relation.
void ReattachArrowEnd(TMap& map, TArrow* arrow, int dragEnd, std::int32_t mapX, std::int32_t mapY) {
  // Nothing under the point, or no relation, leaves the relation as it was. Checking the other
  // relations keeps two relations from joining the same pair.
  TMapObj* target = map.ObjectSearch(mapX, mapY);
  if (!arrow || !target)
    return;
  TMapObj* other = arrow->Obj[1 - dragEnd];
  if (target == other)
    return;
  for (const auto& a : map.Situation->Arrows)
    if (a.get() != arrow && a->Joins(target, other))
      return;
  arrow->Obj[dragEnd] = target;
  arrow->UpdateDisplayInfo();
}

} // namespace

// ---- Mouse ----

bool TMap::ScreenMouseDown(std::int32_t X, std::int32_t Y, std::uint32_t Shift,
                           TMapEvent& MapEvent) {
  // All gesture state is reset on each press. The relation grab point uses the raw mouse position,
  // as the moves and the release do.
  MapEvent = mevNoEvent;
  Selecting = 1;
  Dragging = false;
  ObjGrabbing = 0;
  ArrGrabbing = 0;
  ArrGrabX = GetMapX(X);
  ArrGrabY = GetMapY(Y);
  Pointing = false;
  // The press is taken one pixel up and left of the mouse, as the cursor's hot spot lies there.
  const std::int32_t dx = GetMapX(X - 1);
  const std::int32_t dy = GetMapY(Y - 1);
  LastDownX = dx;
  LastDownY = dy;
  ObjUnder = nullptr;
  ArrowUnder = nullptr;

  if (FHandMode) {
    // Combines the mouse position with the scaled centre, so a move can recover the centre. With X
    // 100 and CenterX*ZoomFactor 500 this is 600; a move to X 150 sets CenterX to 450/ZoomFactor,
    // so the content follows the mouse.
    HandDispX = Clamp32(std::int64_t(X) + RoundExt(CenterX * ZoomFactor));
    HandDispY = Clamp32(std::int64_t(Y) + RoundExt(CenterY * ZoomFactor));
    return false;
  }

  const bool shift = (Shift & ssShift) != 0;
  // Relations are hit-tested before the node handles and the nodes.
  ArrowUnder = ArrowSearch(X, Y);
  if (ArrowUnder) {
    if (!shift) {
      // The relation handles of the last paint exist only while this relation is the one
      // selected element; otherwise the stored positions are those of other handles.
      if (ViewMode == vmEditor && !SelExists && GetSelectedArrow() == ArrowUnder) {
        // Handles 1 and 2 are the relation's ends. ArrGrabbing keeps the handle number, and the
        // release passes ArrGrabbing-1 as the end to re-attach.
        for (int i = 1; i <= 2; ++i)
          if (NearHandle(GrabberX[i - 1], GrabberY[i - 1], X, Y)) {
            ArrGrabbing = i;
            break;
          }
      }
      // A plain click clears the selection unless an end was grabbed. A relation that is still
      // selected then stays selected instead of being toggled off.
      if (ArrGrabbing == 0)
        ResetSelection();
      if (ArrowUnder->Selected)
        return true;
    }
    // Reached with shift, or when the relation is unselected; the toggle then selects it.
    ToggleArrowSelection(ArrowUnder);
    MapEvent = mevArrClicked;
    return true;
  }

  if (ViewMode == vmEditor && SelExists) {
    // Frame handles are 1 top-left, 2 top-right, 3 bottom-right and 4 bottom-left, as GrabResizer
    // reads them.
    for (int i = 1; i <= 4; ++i)
      if (NearHandle(GrabberX[i - 1], GrabberY[i - 1], X, Y)) {
        ObjGrabbing = i;
        break;
      }
    if (ObjGrabbing != 0) {
      // The start frame is frozen, so each move computes from it rather than from the last move.
      StartSel = Selection;
      return true;
    }
  }

  ObjUnder = ObjectSearch(dx, dy);
  if (ObjUnder) {
    const bool hasLinkMark = !ObjUnder->Links.empty() || ObjUnder->HasDeep;
    // A link click needs the left-button flag, ShowLinks, a link mark on the node and the point
    // inside that mark.
    if ((Shift & ssLeft) && ShowLinks && hasLinkMark && ObjUnder->LinkContainsPoint(X, Y)) {
      ToggleObjSelection(ObjUnder);
      MapEvent = mevLinkClicked;
    } else if (shift) {
      ToggleObjSelection(ObjUnder);
      MapEvent = mevObjClicked;
    } else {
      // A click on an unselected node makes it the only selection. A click on a selected one keeps
      // the group, so it can be dragged together.
      if (!ObjUnder->Selected) {
        ResetSelection();
        ObjUnder->Selected = true;
        UpdateSelection();
      }
      if (ViewMode == vmEditor && CanStartDrag())
        StartDragging(dx, dy);
    }
  } else {
    // Empty space: the pointer moves here and the selection is cleared; a later move with Pointing
    // set and Selecting 1 starts a rubber band.
    SetPointer(dx, dy);
    ResetSelection();
  }
  return true;
}

bool TMap::ScreenMouseMove(std::int32_t X, std::int32_t Y, std::uint32_t Shift) {
  // Moves without the left or middle button are ignored.
  if (!(Shift & (ssLeft | ssMiddle)))
    return false;

  if (FHandMode) {
    CenterX = RoundExt((static_cast<long double>(HandDispX) - X) / ZoomFactor);
    CenterY = RoundExt((static_cast<long double>(HandDispY) - Y) / ZoomFactor);
    return true;
  }
  if (ObjGrabbing != 0) {
    // Only the frame follows the mouse; the nodes are resized on release.
    TArea dest = StartSel;
    GrabResizer(X, Y, dest, Shift);
    Selection = dest;
    return true;
  }
  if (ArrGrabbing != 0) {
    ArrGrabX = GetMapX(X);
    ArrGrabY = GetMapY(Y);
    return true;
  }

  if (Dragging) {
    // The grab point was taken one pixel up and left of the press, and the release is compared
    // with it the same way: following that same point keeps the content still until the mouse
    // moves, and a drag brought back to its start changes nothing.
    const std::int32_t gx = GetMapX(X - 1);
    const std::int32_t gy = GetMapY(Y - 1);
    const TMapObj* single = GetSelectedObject();
    if (single && single->IsInTable())
      DragTable(single->TableID, gx, gy);
    else
      DragSelection(gx, gy);
    UpdateSelection();
    return true;
  }
  const std::int32_t mx = GetMapX(X);
  const std::int32_t my = GetMapY(Y);
  // Once the rubber band has begun, Selecting 2 keeps it going. SelExists false hides the frame
  // handles meanwhile.
  if ((Pointing && Selecting == 1) || Selecting == 2) {
    Selecting = 2;
    SelExists = false;
    Pointing = false;
    // Not normalized here; SelectBlock orders the corners.
    Selection = TArea{LastDownX, LastDownY, mx, my};
    return true;
  }
  return false;
}

bool TMap::ScreenMouseUp(std::int32_t X, std::int32_t Y, std::uint32_t Shift) {
  (void)Shift;
  if (FHandMode)
    return false;
  const std::int32_t ux = GetMapX(X - 1);
  const std::int32_t uy = GetMapY(Y - 1);
  bool repaint = false;

  // An undo step is saved only when the release point differs from the press point.
  if (Dragging) {
    if (ux != DragStartX || uy != DragStartY)
      SaveUndoSituation();
    Dragging = false;
    repaint = true;
  }
  // The nodes are resized only on release. A single cell then forces its row and column size, and
  // a multi-node resize rearranges all tables.
  if (ObjGrabbing != 0) {
    ResizeSelection(false);
    TMapObj* single = GetSelectedObject();
    if (single && single->IsInTable()) {
      ForceRowColSize(single);
      ArrangeTableObjects(GetTable(single->TableID));
    } else if (CountSelectedObjects() > 1) {
      ArrangeAllTables();
    }
    ObjGrabbing = 0;
    UpdateSelection();
    SaveUndoSituation();
    repaint = true;
  }
  if (ArrGrabbing != 0) {
    ReattachArrowEnd(*this, ArrowUnder, ArrGrabbing - 1, GetMapX(X), GetMapY(Y));
    ArrGrabbing = 0;
    SaveUndoSituation();
    repaint = true;
  }
  // Ends the rubber band; when it caught nothing, the pointer moves to the release point.
  if (Selecting == 2) {
    Selecting = 0;
    SelectBlock(LastDownX, LastDownY, ux, uy);
    if (!SelExists)
      SetPointer(ux, uy);
    repaint = true;
  }
  return repaint;
}

// ---- Selection ----

void TMap::ResetObjSelection() {
  // Clears SelExists as well; clearing the relations leaves it as it is.
  for (auto& o : Situation->Objects)
    o->Selected = false;
  SelExists = false;
}

void TMap::ResetArrowSelection() {
  for (auto& a : Situation->Arrows)
    a->Selected = false;
}

// Selecting all nodes first drops the relation selection, and SelectAllArrows does the reverse.
void TMap::SelectAllObjects() {
  ResetArrowSelection();
  for (auto& o : Situation->Objects)
    o->Selected = true;
  UpdateSelection();
}

void TMap::SelectAllArrows() {
  ResetObjSelection();
  for (auto& a : Situation->Arrows)
    a->Selected = true;
  UpdateSelection();
}

void TMap::ToggleObjSelection(TMapObj* Obj) {
  if (!Obj)
    return;
  Obj->Selected = !Obj->Selected;
  UpdateSelection();
}

void TMap::ToggleArrowSelection(TArrow* Arrow) {
  if (!Arrow)
    return;
  Arrow->Selected = !Arrow->Selected;
  UpdateSelection();
}

void TMap::SelectBlock(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) {
  // The corners are ordered, so a band dragged up or left works the same; each element's selection
  // is set from IsInsideSelection.
  const TArea block{std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)};
  for (auto& o : Situation->Objects)
    o->Selected = o->IsInsideSelection(block);
  for (auto& a : Situation->Arrows)
    a->Selected = a->IsInsideSelection(block);
  UpdateSelection();
}

namespace {

// The index after stepping from the single selected element (0 when none or several are
// selected), wrapping around the list.
template <typename List> int SteppedIndex(const List& list, int step) {
  // With five elements, the third selected and step +1 gives index 3. Index 4 with step +1 wraps
  // to 0, and index 0 with step -1 wraps to 4. With none or several selected, the result is 0
  // whatever the step.
  const int count = int(list.size());
  int selected = 0;
  int index = 0;
  for (int i = 0; i < count; ++i)
    if (list[i]->Selected) {
      ++selected;
      index = i;
    }
  if (selected != 1)
    return 0;
  index += step;
  if (index < 0)
    return count - 1;
  if (index >= count)
    return 0;
  return index;
}

} // namespace

// Selects only the element `step` places from the selected one in `list` (wrapping round).
template <typename T>
static T* StepSelection(TMap& map, std::vector<std::unique_ptr<T>>& list, int step) {
  // An empty list returns null and leaves the selection alone. ResetSelection clears both nodes
  // and relations before one element is selected.
  if (list.empty())
    return nullptr;
  T* element = list[SteppedIndex(list, step)].get();
  map.ResetSelection();
  element->Selected = true;
  map.UpdateSelection();
  return element;
}

static TMapObj* StepObj(TMap& map, int step) {
  return StepSelection(map, map.Situation->Objects, step);
}

static TArrow* StepArr(TMap& map, int step) {
  return StepSelection(map, map.Situation->Arrows, step);
}

// Index 0 is the top of the stack, so "previous" goes down the list for nodes.
TMapObj* TMap::SelectPrevObj() {
  return StepObj(*this, +1);
}
TMapObj* TMap::SelectNextObj() {
  return StepObj(*this, -1);
}
TArrow* TMap::SelectPrevArr() {
  return StepArr(*this, -1);
}
TArrow* TMap::SelectNextArr() {
  return StepArr(*this, +1);
}

namespace {
// The one selected element of a list, or null when none or several are selected.
template <typename T> T* SingleSelected(const std::vector<std::unique_ptr<T>>& list) {
  // Stops with null at the second selected element.
  T* found = nullptr;
  for (const auto& e : list)
    if (e->Selected) {
      if (found)
        return nullptr;
      found = e.get();
    }
  return found;
}
} // namespace

TMapObj* TMap::GetSelectedObject() const {
  return SingleSelected(Situation->Objects);
}

TArrow* TMap::GetSelectedArrow() const {
  return SingleSelected(Situation->Arrows);
}

TMapObj* TMap::GetSelectedObjectInTable() const {
  TMapObj* obj = GetSelectedObject();
  // Also requires that the cell's table exists.
  return obj && obj->IsInTable() && GetTable(obj->TableID) ? obj : nullptr;
}

int TMap::CountSelectedObjects() const {
  return int(std::count_if(Situation->Objects.begin(), Situation->Objects.end(),
                           [](const auto& o) { return o->Selected; }));
}

int TMap::CountSelectedArrows() const {
  return int(std::count_if(Situation->Arrows.begin(), Situation->Arrows.end(),
                           [](const auto& a) { return a->Selected; }));
}

// Also true when nothing is selected.
bool TMap::OnlyFreeObjectsSelected() const {
  return std::none_of(Situation->Objects.begin(), Situation->Objects.end(),
                      [](const auto& o) { return o->Selected && o->IsInTable(); });
}

// Any number of free nodes may move, or exactly one cell alone; one cell with one free node gives
// false.
bool TMap::CanStartDrag() const {
  int inTable = 0;
  int free = 0;
  for (const auto& o : Situation->Objects)
    if (o->Selected)
      ++(o->IsInTable() ? inTable : free);
  return inTable == 0 || (inTable == 1 && free == 0);
}

// Checks only TableID, not whether the table exists, unlike GetSelectedObjectInTable.
bool TMap::SelTabItemExists() const {
  const TMapObj* obj = GetSelectedObject();
  return obj && obj->TableID >= 0;
}

// ---- Moving and resizing ----

void TMap::StartDragging(std::int32_t X, std::int32_t Y) {
  const TMapObj* single = GetSelectedObject();
  if (single && single->IsInTable()) {
    // A cell drags its whole table.
    StartDragTable(single->TableID, X, Y);
  } else {
    for (auto& o : Situation->Objects)
      if (o->Selected) {
        // Offset from the press point to the top-left. With the press at 120 and x1 at 100, DispX
        // is 20; a move to 150 puts x1 at 130.
        o->DispX = X - o->AreaInfo.Area.x1;
        o->DispY = Y - o->AreaInfo.Area.y1;
      }
  }
  // Kept so the release can tell whether anything moved.
  DragStartX = X;
  DragStartY = Y;
  Dragging = true;
}

void TMap::DragSelection(std::int32_t X, std::int32_t Y) {
  for (auto& o : Situation->Objects)
    if (o->Selected)
      o->MoveTopLeftTo(Clamp32(std::int64_t(X) - o->DispX), Clamp32(std::int64_t(Y) - o->DispY));
  UpdateSelection();
}

void TMap::MoveSelection(std::int32_t DispX, std::int32_t DispY) {
  // Uses the same rule as dragging, and saves an undo step on every call.
  if (!CanStartDrag())
    return;
  const TMapObj* single = GetSelectedObject();
  if (single && single->IsInTable()) {
    MoveTable(single->TableID, DispX, DispY);
  } else {
    for (auto& o : Situation->Objects)
      if (o->Selected && !o->IsInTable())
        o->Move(DispX, DispY);
  }
  UpdateSelection();
  SaveUndoSituation();
}

void TMap::GrabResizer(std::int32_t X, std::int32_t Y, TArea& DestSel, std::uint32_t Shift) const {
  const bool shift = (Shift & ssShift) != 0;
  const bool alt = (Shift & ssAlt) != 0;
  const bool ctrl = (Shift & ssCtrl) != 0;
  // r is the start width over the start height; a 400 by 200 frame gives r = 2.
  const std::int64_t startW = std::int64_t(StartSel.x2) - StartSel.x1;
  const std::int64_t startH = std::int64_t(StartSel.y2) - StartSel.y1;
  // A flat box has no proportions to keep: it is treated as square (a zero width too, which
  // would otherwise make every height infinite).
  const long double r =
      (startH == 0 || startW == 0) ? 1.0L : static_cast<long double>(startW) / startH;
  const std::int32_t cx = Middle(StartSel.x1, StartSel.x2);
  const std::int32_t cy = Middle(StartSel.y1, StartSel.y2);
  const bool left = ObjGrabbing == 1 || ObjGrabbing == 4;
  const bool top = ObjGrabbing == 1 || ObjGrabbing == 2;

  // The dragged edges follow the mouse; the handles lie outside the frame.
  if (left)
    DestSel.x1 = GetMapX(X + HandleOffset);
  else
    DestSel.x2 = GetMapX(X - HandleOffset);
  if (top)
    DestSel.y1 = GetMapY(Y + HandleOffset);
  else
    DestSel.y2 = GetMapY(Y - HandleOffset);

  // Raises a side below MinResizeSide to the minimum and derives the other side from r, so the
  // proportion is kept.
  auto keepMinimum = [&](std::int64_t& W, std::int64_t& H) {
    if (W < MinResizeSide) {
      W = MinResizeSide;
      H = RoundExt(MinResizeSide / r);
    }
    if (H < MinResizeSide) {
      H = MinResizeSide;
      W = RoundExt(MinResizeSide * r);
    }
  };
  // Each side is raised to at least MinResizeSide; with ctrl, both take the smaller side, giving a
  // square.
  auto freeSides = [&](std::int64_t& W, std::int64_t& H) {
    W = std::max<std::int64_t>(W, MinResizeSide);
    H = std::max<std::int64_t>(H, MinResizeSide);
    if (ctrl)
      W = H = std::min(W, H);
  };

  if (alt) {
    // Alt resizes about the start centre: the size is twice the distance from the centre to the
    // dragged edge. With cx 500 and the right edge at 650, W is 300.
    std::int64_t W = 2 * (left ? std::int64_t(cx) - DestSel.x1 : std::int64_t(DestSel.x2) - cx);
    std::int64_t H = 2 * (top ? std::int64_t(cy) - DestSel.y1 : std::int64_t(DestSel.y2) - cy);
    if (shift) {
      // Shift keeps the proportion. When the width implied by the height would pass the dragged
      // edge, the height follows the width instead.
      const std::int64_t half = RoundExt(r * H / 2);
      const bool beyond =
          left ? std::int64_t(cx) - half < DestSel.x1 : std::int64_t(cx) + half > DestSel.x2;
      if (beyond)
        H = RoundExt(W / r);
      else
        W = RoundExt(r * H);
      keepMinimum(W, H);
    } else {
      freeSides(W, H);
    }
    // W/2 truncates, so an odd size loses one unit.
    DestSel =
        TArea{Clamp32(cx - W / 2), Clamp32(cy - H / 2), Clamp32(cx + W / 2), Clamp32(cy + H / 2)};
    return;
  }

  // The corner opposite the handle stays where it is.
  std::int64_t W = std::int64_t(DestSel.x2) - DestSel.x1;
  std::int64_t H = std::int64_t(DestSel.y2) - DestSel.y1;
  if (shift) {
    if (RoundExt(r * H) > W)
      H = RoundExt(W / r);
    else
      W = RoundExt(r * H);
    keepMinimum(W, H);
  } else {
    freeSides(W, H);
  }
  // The frame is rebuilt from the fixed corner.
  if (left)
    DestSel.x1 = Clamp32(DestSel.x2 - W);
  else
    DestSel.x2 = Clamp32(DestSel.x1 + W);
  if (top)
    DestSel.y1 = Clamp32(DestSel.y2 - H);
  else
    DestSel.y2 = Clamp32(DestSel.y1 + H);
}

void TMap::ResizeSelection(bool save) {
  // Each selected node maps its box from the start frame to the current one.
  for (auto& o : Situation->Objects)
    if (o->Selected)
      o->Resize(StartSel, Selection);
  UpdateSelection();
  if (save)
    SaveUndoSituation();
}

// ---- Looks ----

void TMapObj::Apply(const TObjParams& NewParams, const TObjParamsMask& Mask) {
  // Local copies, so the mask can be adjusted without touching the caller's.
  TObjParams p = NewParams;
  TObjParamsMask m = Mask;
  const bool inTable = IsInTable();

  // A shape turning into an image: a frame image holds its title, any other shows it below.
  if (Params.ObjType != otImage && m.Change_ObjType && p.ObjType == otImage) {
    // A missing library or callback counts as an image without a border.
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

  // In a cell, only a change to an image is taken and text-only becomes a rectangle; any other
  // shape type is ignored.
  if (m.Change_ObjType) {
    if (!inTable || p.ObjType == otImage)
      SetObjType(p.ObjType);
    else if (p.ObjType == otTextOnly)
      SetObjType(otRectangle); // a cell is never text only
  }

  // In a cell, below and above are kept only for images; a change to another shape type drops the
  // layout change.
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

  // ObjType() is read after the type change, so the new type decides where the colours go.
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
  // Copies only the masked fields; nothing is refitted or redrawn here.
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
  // An empty selection returns before any table arranging. Relations get neither arranging nor an
  // update.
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

// ---- Structure ----

namespace {

// Directions of the children in half-degrees, measured from straight down toward the right:
// the first eight around the parent, the next eight halfway between them.
constexpr std::int32_t ChildAngles[16] = {0,  90,  630, 180, 540, 270, 450, 360,
                                          45, 675, 135, 585, 225, 495, 315, 405};

} // namespace

void TMap::AddNewChild(TMapObj* Obj, TMapObj*& ObjChild, TArrow*& ChildArrow) {
  ObjChild = nullptr;
  ChildArrow = nullptr;
  if (!Obj)
    return;
  const QPoint c = Obj->GetCenter();
  const TArea& box = Obj->AreaInfo.Area;
  const std::int64_t hw = (std::int64_t(box.x2) - box.x1) / 2;
  const std::int64_t hh = (std::int64_t(box.y2) - box.y1) / 2;
  // ChildCnt grows on each call, so each new child takes the next direction. Children 0 to 7 form
  // ring 1 and 8 to 15 ring 2; from 16 on the directions repeat while the ring keeps growing.
  const std::int32_t n = Obj->ChildCnt;
  Obj->ChildCnt = n + 1;
  const std::int64_t w = UserParams.ObjWidth;
  const std::int64_t h = UserParams.ObjHeight;
  const std::int64_t d = UserParams.ChildDist;

  const std::int32_t ring = n / 8 + 1;
  // The double modulo keeps the index in 0..15 even for a negative count. Child 0 has angle 0: sin
  // 0 and cos 1 put it straight below, with a gap of ChildDist between the parent's bottom and the
  // child's top.
  const long double theta =
      ChildAngles[((n % 16) + 16) % 16] * std::numbers::pi_v<long double> / 360;
  // Each ring beyond the first pushes children out by two thirds of a child's distance plus size;
  // ring 2 gives 2/3.
  const long double outer = (ring - 1) * 2.0L / 3.0L;
  const std::int32_t x =
      Clamp32(c.x() + std::int64_t(RoundExt(std::sin(theta) * (d + hw + w / 2 + outer * (d + w)))));
  const std::int32_t y =
      Clamp32(c.y() + std::int64_t(RoundExt(std::cos(theta) * (d + hh + h / 2 + outer * (d + h)))));

  auto child = std::make_unique<TMapObj>(this);
  child->AreaInfo.Area =
      TArea{Clamp32(x - w / 2), Clamp32(y - h / 2), Clamp32(x + w / 2), Clamp32(y + h / 2)};
  child->AreaInfo.ImageWidth = std::int32_t(w);
  child->AreaInfo.ImageHeight = std::int32_t(h);
  // The text size is zeroed before UpdateTextArea works it out.
  child->AreaInfo.TextWidth = 0;
  child->AreaInfo.TextHeight = 0;
  child->UpdateTextArea(true);
  ObjChild = child.get();
  Situation->Objects.push_back(std::move(child));
  // The new relation runs from the parent to the child.
  ChildArrow = AddNewArrow(Obj, ObjChild);
  UpdateSelection();
  RaiseSelection();
}

void TMapObj::AddNewChild(TMapObj*& ObjChild, TArrow*& ObjArrow) {
  ObjChild = nullptr;
  ObjArrow = nullptr;
  // Without a map, both outputs stay null.
  if (!Map)
    return;
  Map->AddNewChild(this, ObjChild, ObjArrow);
  Map->RaiseObject(ObjChild);
}

void TMap::BreakCurrentArrow() {
  // Needs exactly one selected relation.
  TArrow* arrow = GetSelectedArrow();
  if (!arrow)
    return;
  // Refreshed first so the centre matches the relation's current ends.
  arrow->UpdateDisplayInfo();
  const QPoint m = arrow->GetCenter();

  TMapObj* obj = AddNewObject();
  TArea& box = obj->AreaInfo.Area;
  if (arrow->HasTitle) {
    obj->SetText(arrow->Title, arrow->TitleText, true, QByteArray(), false, arrow->LangCode());
    obj->SetObjType(otTextOnly);
    obj->SetTextLayout(tlInside);
    const std::int32_t w = obj->AreaInfo.TextWidth;
    const std::int32_t h = obj->AreaInfo.TextHeight;
    // Written as left + w so the width stays exactly w: w 5 at m.x 10 gives 8 to 13.
    box = TArea{m.x() - w / 2, m.y() - h / 2, m.x() - w / 2 + w, m.y() - h / 2 + h};
    obj->AreaInfo.ImageWidth = w;
    obj->AreaInfo.ImageHeight = h;
  } else {
    obj->SetObjType(otEllipse);
    obj->SetTextLayout(tlInside);
    obj->Params.BrushColor = arrow->Params.PenColor;
    obj->Params.PenColor = arrow->Params.PenColor;
    constexpr std::int32_t dotSize = 2000;
    box = TArea{m.x() - dotSize / 2, m.y() - dotSize / 2, m.x() + dotSize / 2, m.y() + dotSize / 2};
    obj->AreaInfo.ImageWidth = dotSize;
    obj->AreaInfo.ImageHeight = dotSize;
  }
  obj->UpdateDisplayInfo();
  UpdateSelection();

  // The title has moved to the new node, so the relation loses it. Its end then moves to the new
  // node, and a new relation with the same parameters carries on to the old end.
  arrow->SetText(QString(), QByteArray(), false, arrow->LangCode());
  TMapObj* oldSecond = arrow->Obj[1];
  arrow->Obj[1] = obj;
  arrow->UpdateDisplayInfo();
  if (TArrow* rest = AddNewArrow(obj, oldSecond)) {
    rest->Params = arrow->Params;
    rest->UpdateDisplayInfo();
  }
}

// ---- Title fonts ----

namespace {

// Runs a title restyling over the selected nodes, or else the selected relations, with the
// given component standing in for the map's own during the call.
template <typename ObjStep, typename ArrowStep>
void RestyleSelection(TMap& map, TRichEdit* richEdit, ObjStep objStep, ArrowStep arrowStep) {
  // A non-null editor stands in for the map's own during the call and is restored afterwards.
  TRichEdit* const own = map.RichEdit;
  if (richEdit)
    map.RichEdit = richEdit;
  const bool nodes = map.CountSelectedObjects() > 0;
  const bool arrows = map.CountSelectedArrows() > 0;
  // Nodes take precedence; relations are restyled only when no node is selected.
  if (nodes) {
    for (auto& o : map.Situation->Objects)
      if (o->Selected)
        objStep(*o);
    map.UpdateSelection();
  } else {
    for (auto& a : map.Situation->Arrows)
      if (a->Selected)
        arrowStep(*a);
  }
  map.RichEdit = own;
  // An undo step is saved only when something was selected.
  if (nodes || arrows)
    map.SaveUndoSituation();
}

} // namespace

void TMap::BiggerFont(TRichEdit* aRichEdit) {
  RestyleSelection(
      *this, aRichEdit, [](TMapObj& o) { o.StepTitleFontSize(true); },
      [](TArrow& a) { a.StepTitleFontSize(true); });
}

void TMap::SmallerFont(TRichEdit* aRichEdit) {
  RestyleSelection(
      *this, aRichEdit, [](TMapObj& o) { o.StepTitleFontSize(false); },
      [](TArrow& a) { a.StepTitleFontSize(false); });
}

void TMap::ToggleCase(TRichEdit* aRichEdit) {
  RestyleSelection(
      *this, aRichEdit, [](TMapObj& o) { o.ToggleTitleCase(); },
      [](TArrow& a) { a.ToggleTitleCase(); });
}
