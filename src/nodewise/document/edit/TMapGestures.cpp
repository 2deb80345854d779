// What the map does with the mouse gestures of its view: select, drag, resize with the handles,
// re-attach a relation end, rubber-band selection, pan; and the moving and resizing behind them.

#include "TMap.h"

#include "MapGeometry.h"

#include <algorithm>
#include <array>
#include <cstdlib>

using MapGeometry::Mid;
using MapGeometry::RoundExt;
using MapGeometry::Sat;

namespace {

bool NearHandle(QPoint Handle, std::int32_t X, std::int32_t Y) {
  return std::abs(std::int64_t(Handle.x()) - X) <= TMap::HandleReach &&
         std::abs(std::int64_t(Handle.y()) - Y) <= TMap::HandleReach;
}

// Makes dragEnd (0 start, 1 end) of the relation the node under the map point, unless that node
// is the relation's other node or is already joined to it by another relation.
void ReattachArrowEnd(TMap& map, TArrow* arrow, int dragEnd, std::int32_t mapX, std::int32_t mapY) {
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

// ---- Handles ----

std::array<QPoint, 4> TMap::SelectionHandles() const {
  const TArea f = ScreenSelection();
  const int l = f.x1 - HandleOffset, t = f.y1 - HandleOffset;
  const int r = f.x2 + HandleOffset, b = f.y2 + HandleOffset;
  return {QPoint(l, t), QPoint(r, t), QPoint(r, b), QPoint(l, b)};
}

std::array<QPoint, 2> TMap::ArrowHandles(const TArrow& Arrow) const {
  QPoint p, q;
  Arrow.EndsAsDrawn(p, q);
  return {TArrow::PointTowards(p, q, ArrowHandleInset),
          TArrow::PointTowards(q, p, ArrowHandleInset)};
}

// ---- Mouse ----

bool TMap::ScreenMouseDown(std::int32_t X, std::int32_t Y, std::uint32_t Shift,
                           TMapEvent& MapEvent) {
  MapEvent = mevNoEvent;
  Selecting = slPressed;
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
    HandDispX = Sat(std::int64_t(X) + RoundExt(CenterX * ZoomFactor));
    HandDispY = Sat(std::int64_t(Y) + RoundExt(CenterY * ZoomFactor));
    return false;
  }

  // What was hit is judged by the content as it is now, whatever was painted last.
  UpdateDisplayInfo();
  const bool shift = (Shift & ssShift) != 0;
  ArrowUnder = ArrowSearch(X, Y);
  if (ArrowUnder) {
    if (!shift) {
      // A relation shows its handles only while it is the one selected element.
      if (ViewMode == vmEditor && !SelExists && GetSelectedArrow() == ArrowUnder) {
        const std::array<QPoint, 2> handles = ArrowHandles(*ArrowUnder);
        for (int i = 1; i <= 2; ++i)
          if (NearHandle(handles[i - 1], X, Y)) {
            ArrGrabbing = i;
            break;
          }
      }
      if (ArrGrabbing == 0)
        ResetSelection();
      if (ArrowUnder->Selected)
        return true;
    }
    ToggleArrowSelection(ArrowUnder);
    MapEvent = mevArrClicked;
    return true;
  }

  if (ViewMode == vmEditor && SelExists) {
    const std::array<QPoint, 4> handles = SelectionHandles();
    for (int i = 1; i <= 4; ++i)
      if (NearHandle(handles[i - 1], X, Y)) {
        ObjGrabbing = i;
        break;
      }
    if (ObjGrabbing != 0) {
      StartSel = Selection;
      return true;
    }
  }

  ObjUnder = ObjectSearch(dx, dy);
  if (ObjUnder) {
    const bool hasLinkMark = !ObjUnder->Links.empty() || ObjUnder->HasDeep;
    if ((Shift & ssLeft) && ShowLinks && hasLinkMark && ObjUnder->LinkContainsPoint(X, Y)) {
      ToggleObjSelection(ObjUnder);
      MapEvent = mevLinkClicked;
    } else if (shift) {
      ToggleObjSelection(ObjUnder);
      MapEvent = mevObjClicked;
    } else {
      if (!ObjUnder->Selected) {
        ResetSelection();
        ObjUnder->Selected = true;
        UpdateSelection();
      }
      if (ViewMode == vmEditor && CanStartDrag())
        StartDragging(dx, dy);
    }
  } else {
    SetPointer(dx, dy);
    ResetSelection();
  }
  return true;
}

bool TMap::ScreenMouseMove(std::int32_t X, std::int32_t Y, std::uint32_t Shift) {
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
  if ((Pointing && Selecting == slPressed) || Selecting == slRubberBand) {
    Selecting = slRubberBand;
    SelExists = false;
    Pointing = false;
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

  if (Dragging) {
    if (ux != DragStartX || uy != DragStartY)
      SaveUndoSituation();
    Dragging = false;
    repaint = true;
  }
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
  if (Selecting == slRubberBand) {
    Selecting = slNone;
    SelectBlock(LastDownX, LastDownY, ux, uy);
    if (!SelExists)
      SetPointer(ux, uy);
    repaint = true;
  }
  return repaint;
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
        o->DispX = X - o->AreaInfo.Area.x1;
        o->DispY = Y - o->AreaInfo.Area.y1;
      }
  }
  DragStartX = X;
  DragStartY = Y;
  Dragging = true;
}

void TMap::DragSelection(std::int32_t X, std::int32_t Y) {
  for (auto& o : Situation->Objects)
    if (o->Selected)
      o->MoveTopLeftTo(Sat(std::int64_t(X) - o->DispX), Sat(std::int64_t(Y) - o->DispY));
  UpdateSelection();
}

void TMap::MoveSelection(std::int32_t DispX, std::int32_t DispY) {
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
  const std::int64_t startW = std::int64_t(StartSel.x2) - StartSel.x1;
  const std::int64_t startH = std::int64_t(StartSel.y2) - StartSel.y1;
  // A flat box has no proportions to keep: it is treated as square (a zero width too, which
  // would otherwise make every height infinite).
  const long double r =
      (startH == 0 || startW == 0) ? 1.0L : static_cast<long double>(startW) / startH;
  const std::int32_t cx = Mid(StartSel.x1, StartSel.x2);
  const std::int32_t cy = Mid(StartSel.y1, StartSel.y2);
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
  auto freeSides = [&](std::int64_t& W, std::int64_t& H) {
    W = std::max<std::int64_t>(W, MinResizeSide);
    H = std::max<std::int64_t>(H, MinResizeSide);
    if (ctrl)
      W = H = std::min(W, H);
  };

  if (alt) {
    std::int64_t W = 2 * (left ? std::int64_t(cx) - DestSel.x1 : std::int64_t(DestSel.x2) - cx);
    std::int64_t H = 2 * (top ? std::int64_t(cy) - DestSel.y1 : std::int64_t(DestSel.y2) - cy);
    if (shift) {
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
    DestSel = TArea{Sat(cx - W / 2), Sat(cy - H / 2), Sat(cx + W / 2), Sat(cy + H / 2)};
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
  if (left)
    DestSel.x1 = Sat(DestSel.x2 - W);
  else
    DestSel.x2 = Sat(DestSel.x1 + W);
  if (top)
    DestSel.y1 = Sat(DestSel.y2 - H);
  else
    DestSel.y2 = Sat(DestSel.y1 + H);
}

void TMap::ResizeSelection(bool save) {
  for (auto& o : Situation->Objects)
    if (o->Selected)
      o->Resize(StartSel, Selection);
  UpdateSelection();
  if (save)
    SaveUndoSituation();
}
