/*
 * Turns canvas input into actions on the map a TMapView shows, keeping the state between calls:
 * hand and link modes, the link source node, the last pointer position and buttons, the event the
 * last press reported, a remainder of wheel deltas and the fit-on-resize flag. A press records the
 * pointer and event that later moves, releases and AutoScroll use. Linking spans two left presses.
 * QuickInsertPlace must run before QuickInsert, since it decides whether the text goes to a
 * relation. Every method but QuickInsertPlace asks the view for its map and does nothing without
 * one.
 */
#include "MapController.h"

#include "TArrow.h"
#include "TMap.h"
#include "TMapObj.h"

#include <algorithm>
#include <cmath>

namespace {

// How far the view travels per tick of auto-scroll, in canvas pixels.
constexpr int AutoScrollPixels = 24;
// The edge band of the canvas in which a drag scrolls the view, in pixels.
constexpr int AutoScrollBand = 10;

} // namespace

TMapController::TMapController(TMapView& View) : FView(View) {}

// ---- Modes ----

void TMapController::SetHandMode(bool Value) {
  FHandMode = Value;
  // With ForEachMap set, hand mode goes to every map of the window; otherwise only the viewed map
  // gets it.
  if (ForEachMap)
    ForEachMap([Value](TMap& Map) { Map.SetHandMode(Value); });
  else if (TMap* map = FView.ViewedMap())
    map->SetHandMode(Value);
  // Hand mode and link mode exclude each other: turning one on turns the other off.
  if (Value)
    SetLinkMode(false);
  FView.HandModeChanged(Value);
}

void TMapController::SetLinkMode(bool Down) {
  FLinkMode = Down;
  FView.LinkModeChanged(Down);
  // Leaving link mode forgets the source node.
  if (!Down) {
    FLinkObj = nullptr;
    return;
  }
  if (FHandMode)
    SetHandMode(false);
  TMap* map = FView.ViewedMap();
  if (!map)
    return;
  // A selected node becomes the source; with none, all selection is cleared and the next left
  // press supplies the source.
  FLinkObj = map->GetSelectedObject();
  if (!FLinkObj) {
    map->ResetObjSelection();
    map->ResetArrowSelection();
    FView.Repaint();
  }
}

void TMapController::SetLastPoint(const QPoint& P) {
  FLastX = P.x();
  FLastY = P.y();
}

// ---- Mouse ----

void TMapController::CanvasMouseDown(Qt::MouseButton Button, std::uint32_t Shift, int X, int Y) {
  FView.HideQuickEdit();
  TMap* map = FView.ViewedMap();
  if (!map)
    return;
  if (ReadOnly) {
    ReadOnlyMouseDown(*map, Button, Shift, X, Y);
    return;
  }
  // Any press on an editable view stops the maps from following the canvas size.
  FFitOnResize = false;
  // The middle button gives a temporary hand mode, which ends with its release in CanvasMouseUp.
  if (Button == Qt::MiddleButton) {
    SetHandMode(true);
    FHandMiddle = true;
  }
  FView.FocusView();

  TMap& m = *map;
  // ScreenMouseDown stores what the press landed on in FEvent; true means the map needs a repaint.
  if (m.ScreenMouseDown(X, Y, Shift, FEvent))
    FView.Repaint();
  FLastX = X;
  FLastY = Y;
  FLastShift = Shift;
  if (FEvent == mevArrClicked)
    FView.RelationClicked();

  if (FEvent == mevLinkClicked) {
    // The links of a node open through the link manager, which is not part of the program yet.
  } else if (Button == Qt::LeftButton) {
    TMapObj* selected = m.GetSelectedObject();
    // Linking works in link mode or with Ctrl. With no source, a press on node A makes A the
    // source; a press on B then adds the arrow A to B, unless it exists; a press on nothing or on
    // A again ends linking.
    if (FLinkMode || (Shift & TMap::ssCtrl)) {
      if (!selected || selected == FLinkObj) {
        EndLinking();
      } else if (!FLinkObj) {
        FLinkObj = selected;
      } else if (m.ArrowExists(FLinkObj, selected)) {
        FView.AlreadyLinked();
        EndLinking();
      } else {
        m.AddNewArrow(FLinkObj, selected);
        SetLinkMode(false);
        FView.AfterChange(true);
      }
    }
    // In every case the node now selected, or null, becomes the source, so a later Ctrl press
    // links from it.
    FLinkObj = selected;
    FView.ElementPressed();
  } else if (Button == Qt::RightButton) {
    // With nothing selected the earlier source is kept; the early return skips the final
    // SelectionChanged, which has already been told.
    if (TMapObj* selected = m.GetSelectedObject())
      FLinkObj = selected;
    FView.SelectionChanged();
    FView.ShowPopup(QPoint(X, Y));
    return;
  }
  FView.SelectionChanged();
}

void TMapController::ReadOnlyMouseDown(TMap& Map, Qt::MouseButton Button, std::uint32_t Shift,
                                       int X, int Y) {
  // The middle button moves the view of this map only, for as long as it is held.
  FHandMiddle = Button == Qt::MiddleButton && !FHandMode;
  if (FHandMiddle)
    Map.SetHandMode(true);
  if (Map.ScreenMouseDown(X, Y, Shift, FEvent))
    FView.Repaint();
  FLastX = X;
  FLastY = Y;
  FLastShift = Shift;
  if (Button == Qt::LeftButton)
    FView.ElementPressed();
  FView.SelectionChanged();
}

void TMapController::CanvasMouseMove(std::uint32_t Shift, int X, int Y) {
  TMap* map = FView.ViewedMap();
  if (!map)
    return;
  if (map->ScreenMouseMove(X, Y, Shift)) {
    FView.Repaint();
    if (FHandMode)
      FView.UpdateScrollBars();
  }
  FLastShift = Shift;
  FLastX = X;
  FLastY = Y;
}

void TMapController::CanvasMouseUp(Qt::MouseButton Button, std::uint32_t Shift, int X, int Y) {
  TMap* map = FView.ViewedMap();
  if (!map)
    return;
  if (map->ScreenMouseUp(X, Y, Shift))
    FView.Repaint();
  // The buttons still held after this release; auto-scroll ends with the left one.
  FLastShift = Shift;
  if (ReadOnly) {
    if (FHandMiddle && Button == Qt::MiddleButton) {
      FHandMiddle = false;
      map->SetHandMode(FHandMode);
    }
    FView.SelectionChanged();
    return;
  }
  // The middle button must be really up. The view position is then set to the map point under the
  // canvas centre; for an 800 by 600 canvas, that is the point under pixel (400, 300).
  if (FHandMiddle && Button == Qt::MiddleButton && !(Shift & TMap::ssMiddle)) {
    FHandMiddle = false;
    SetHandMode(false);
    const QSize size = FView.ViewSize();
    map->UpdateOffset(QRect(QPoint(0, 0), size), 1);
    map->SetViewPosition(map->GetMapX(size.width() / 2), map->GetMapY(size.height() / 2));
    FView.UpdateScrollBars();
    FView.Repaint();
  }
  FView.SelectionChanged();
}

void TMapController::CanvasDoubleClick(int X, int Y) {
  FLastX = X;
  FLastY = Y;
  FView.EditSelection();
}

void TMapController::CanvasWheel(int Delta) {
  TMap* map = FView.ViewedMap();
  if (!map)
    return;
  FView.HideQuickEdit();
  FFitOnResize = false;
  // Touchpads send many small steps; a zoom step is one notch of a wheel.
  FWheelRest += Delta;
  bool changed = false;
  while (FWheelRest >= 120) {
    FWheelRest -= 120;
    // The zoom call comes first so that it runs on every step even after changed is true.
    changed = map->ZoomIn() || changed;
  }
  while (FWheelRest <= -120) {
    FWheelRest += 120;
    changed = map->ZoomOut() || changed;
  }
  if (changed) {
    FView.UpdateScrollBars();
    FView.Repaint();
  }
}

void TMapController::CanvasResized() {
  if (!FView.ViewedMap())
    return;
  // Fitting happens only while the flag holds; any press, wheel or key clears it.
  if (FFitOnResize && ForEachMap) {
    const QRect view(QPoint(0, 0), FView.ViewSize());
    ForEachMap([&view](TMap& Map) { Map.SetBestZoom(view, true); });
  }
  FView.UpdateScrollBars();
}

void TMapController::AutoScroll() {
  TMap* map = FView.ViewedMap();
  // Only during a left-button drag that did not start on a link, and never in hand mode.
  if (!map || FEvent == mevLinkClicked || !(FLastShift & TMap::ssLeft) || FHandMode)
    return;
  const QSize size = FView.ViewSize();
  // The step shrinks as the zoom grows: a factor of 2 gives 12, and a factor above 24 would give
  // 0, so the floor of 1 keeps the view moving.
  const std::int32_t step =
      std::max<std::int32_t>(1, std::int32_t(AutoScrollPixels / map->ZoomFactor));
  bool moved = false;
  // Each edge is tested on its own, so a pointer in a corner moves the view diagonally.
  if (FLastX > size.width() - AutoScrollBand) {
    map->MoveViewPosition(step, 0);
    moved = true;
  }
  if (FLastX < AutoScrollBand) {
    map->MoveViewPosition(-step, 0);
    moved = true;
  }
  if (FLastY > size.height() - AutoScrollBand) {
    map->MoveViewPosition(0, step);
    moved = true;
  }
  if (FLastY < AutoScrollBand) {
    map->MoveViewPosition(0, -step);
    moved = true;
  }
  if (!moved)
    return;
  // The view moved under a pointer that stands still: the drag follows it.
  map->UpdateOffset(QRect(QPoint(0, 0), size), 1);
  map->ScreenMouseMove(FLastX, FLastY, FLastShift);
  FView.UpdateScrollBars();
  FView.Repaint();
}

// ---- Keyboard ----

void TMapController::SelectNext(bool Next, bool Relations, long double VFactor,
                                long double HFactor) {
  TMap* map = FView.ViewedMap();
  if (!map)
    return;
  if (Relations) {
    Next ? map->SelectNextArr() : map->SelectPrevArr();
    // A relation is not a node, so the link source is cleared.
    FLinkObj = nullptr;
  } else {
    FLinkObj = Next ? map->SelectNextObj() : map->SelectPrevObj();
  }
  EnsureVisible(VFactor, HFactor);
  FView.Repaint();
}

bool TMapController::CanvasKeyDown(int Key, Qt::KeyboardModifiers Modifiers, const QString& Text) {
  TMap* map = FView.ViewedMap();
  if (!map)
    return false;
  FView.HideQuickEdit();
  FFitOnResize = false;
  TMap& m = *map;
  const bool ctrl = Modifiers & Qt::ControlModifier;
  const bool shift = Modifiers & Qt::ShiftModifier;
  switch (Key) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    if (!ctrl)
      FView.EditSelection();
    return true;
  case Qt::Key_Escape:
    FView.CloseView();
    return true;
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
    SelectNext(Key == Qt::Key_PageDown, ctrl, 1.0L, 1.0L);
    return true;
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down: {
    const int sign = (Key == Qt::Key_Left || Key == Qt::Key_Up) ? -1 : 1;
    const bool horizontal = Key == Qt::Key_Left || Key == Qt::Key_Right;
    // Without Ctrl the step is 1000; with Ctrl it is 200 across and 100 down. For example, Left
    // gives MoveSelection(-1000, 0) and Ctrl+Down gives (0, 100).
    const int step = ctrl ? (horizontal ? 200 : 100) : 1000;
    m.MoveSelection(horizontal ? sign * step : 0, horizontal ? 0 : sign * step);
    FView.AfterChange(false);
    return true;
  }
  case Qt::Key_Delete:
    m.DeleteSelection();
    FView.AfterChange(false);
    return true;
  case Qt::Key_R:
    if (ctrl && shift) {
      m.MoveSelection(0, 0);
      FView.AfterChange(false);
      return true;
    }
    // A plain R falls through to the quick-insert test below.
    break;
  default:
    break;
  }
  // A character typed on the map starts writing a node.
  if (!ctrl && !(Modifiers & Qt::AltModifier) && !Text.isEmpty() && Text.at(0).isPrint() &&
      QuickInsertAllowed && QuickInsertAllowed()) {
    const TMapObj* cell = m.GetSelectedObjectInTable();
    // A factor of 1.4 for a node outside a table keeps room below it, where QuickInsertPlace puts
    // the field.
    EnsureVisible(cell ? 1.0L : 1.4L, 1.0L);
    FView.StartQuickInsert(Text);
    return true;
  }
  return false;
}

void TMapController::EnsureVisible(long double VFactor, long double HFactor) {
  TMap* map = FView.ViewedMap();
  if (!map)
    return;
  TMap& m = *map;
  const TArea clip = m.GetClipExtent(QRect(QPoint(0, 0), FView.ViewSize()));
  if (const TMapObj* obj = m.GetSelectedObject()) {
    const TArea& a = obj->AreaInfo.Area;
    // The centre and half-extents are scaled by the factors; a node from y 0 to 100 with VFactor
    // 1.4 gives cy 50 and hh 70, so y from -20 to 120 must be in the clip. long double keeps the
    // sums from overflowing.
    const long double cx = (static_cast<long double>(a.x1) + a.x2) / 2;
    const long double cy = (static_cast<long double>(a.y1) + a.y2) / 2;
    const long double hw = (static_cast<long double>(a.x2) - a.x1) * HFactor / 2;
    const long double hh = (static_cast<long double>(a.y2) - a.y1) * VFactor / 2;
    const bool inside =
        cx - hw >= clip.x1 && cx + hw <= clip.x2 && cy - hh >= clip.y1 && cy + hh <= clip.y2;
    // The view is recentred only when the area is not wholly visible, so a visible selection
    // leaves the view in place.
    if (!inside) {
      m.SetZoomCenter(std::int32_t(std::lround(cx)), std::int32_t(std::lround(cy)));
      FView.UpdateScrollBars();
      FView.Repaint();
    }
  } else if (const TArrow* arrow = m.GetSelectedArrow()) {
    const QPoint c = arrow->GetCenter();
    // For a relation only its centre point is tested.
    if (c.x() < clip.x1 || c.x() > clip.x2 || c.y() < clip.y1 || c.y() > clip.y2) {
      m.SetZoomCenter(c.x(), c.y());
      FView.UpdateScrollBars();
      FView.Repaint();
    }
  }
}

// ---- Quick insertion ----

QRect TMapController::QuickInsertPlace(int Width, int Height) {
  // No null check: callers must make sure a map is shown.
  TMap& m = *FView.ViewedMap();
  int cx = 0, top = 0;
  if (TMapObj* obj = m.GetSelectedObject()) {
    EnsureVisible(obj->IsInTable() ? 1.0L : 1.4L, 1.0L);
    // Display information is updated after EnsureVisible, so Display.Area is in screen coordinates
    // after any recentring.
    obj->UpdateDisplayInfo();
    const TArea& d = obj->Display.Area;
    cx = (d.x1 + d.x2) / 2;
    // A titled node outside a table gets the field below it; a cell or an untitled node gets it
    // centred on itself.
    if (!obj->IsInTable() && obj->HasTitle)
      top = d.y2;
    else
      top = (d.y1 + d.y2) / 2 - Height / 2;
    FQuickArrow = false;
  } else if (const TArrow* arrow = m.GetSelectedArrow()) {
    const QPoint c = arrow->GetCenter();
    // The relation's centre, and below it the pointer, are map points turned into screen points.
    cx = m.GetScreenX(c.x());
    top = m.GetScreenY(c.y()) - Height / 2;
    FQuickArrow = true;
  } else {
    cx = m.GetScreenX(m.GetPointerX());
    top = m.GetScreenY(m.GetPointerY()) - Height / 2;
    FQuickArrow = false;
  }
  QRect r(cx - Width / 2, top, Width, Height);
  // Never outside the canvas, where the user could not see what is typed.
  const QSize size = FView.ViewSize();
  // For a canvas 300 wide and a field 200 wide centred at 280, left 180 is clamped to 100; max(0,
  // …) gives left 0 when the field is wider than the canvas.
  r.moveLeft(std::clamp(r.left(), 0, std::max(0, size.width() - Width)));
  r.moveTop(std::clamp(r.top(), 0, std::max(0, size.height() - Height)));
  return r;
}

bool TMapController::QuickInsert(const QString& Text) {
  TMap* map = FView.ViewedMap();
  if (!map)
    return false;
  TMap& m = *map;
  // The choice comes from the last QuickInsertPlace; true is returned even when no relation is
  // selected anymore.
  if (FQuickArrow) {
    if (TArrow* arrow = m.GetSelectedArrow()) {
      arrow->Title = Text.trimmed();
      arrow->UpdateTitleStreamFromText();
      arrow->UpdateTextArea();
      arrow->UpdateDisplayInfo();
      m.SaveUndoSituation();
    }
    return true;
  }
  TMapObj* selected = m.GetSelectedObject();
  TMapObj* target = nullptr;
  // A titled free node gets a new child linked to it; a cell or an untitled node takes the text
  // itself; with nothing selected a new node is made and becomes the link source.
  if (selected && !selected->IsInTable() && selected->HasTitle) {
    TArrow* arrow = nullptr;
    m.AddNewChild(selected, target, arrow);
    m.GiveUserLanguage(target);
  } else if (selected) {
    target = selected;
  } else {
    target = m.AddNewObject();
    m.GiveUserLanguage(target);
    FLinkObj = target;
  }
  // AddNewChild may leave target null, and then nothing is written.
  if (!target)
    return false;
  target->Title = Text.trimmed();
  target->UpdateTitleStreamFromText();
  target->HasTitle = true;
  target->UpdateTextArea(true);
  target->UpdateDisplayInfo();
  m.RaiseObject(target);
  m.UpdateSelection();
  // In a table the cells are arranged again and the next object is selected.
  if (target->IsInTable()) {
    m.ArrangeTableObjects(m.GetTable(target->TableID));
    m.SelectNextObj();
  }
  // One undo snapshot covers the whole insertion.
  m.SaveUndoSituation();
  return true;
}
