#pragma once

// The map controller: what the pointer, the wheel and the keys do to the map a window shows. It
// owns the canvas's modes (hand mode, linking), the pointer state (last position, buttons, the
// mouse event the map reported), the auto-scroll of a drag at the edge, the wheel's zoom steps
// and what a quick insertion does to the map. It is no widget: the canvas hands it the input
// (TCanvasInput), and it asks the window that shows the map (TMapView) for everything on screen.
//
// Contract.
// - Every input call works on the view's current map and does nothing without one.
// - The link source (LinkSource) is a node of the current map or null; the window forgets it
//   (ForgetLinkSource) before a map goes.
// - Mode changes are told to the view (HandModeChanged, LinkModeChanged), which shows them
//   (buttons, cursor) and turns off modes of its own that exclude them.

#include "MapTypes.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>

class TArrow;
class TMap;
class TMapObj;

// What a canvas hands over: its input, in canvas pixels.
class TCanvasInput {
public:
  virtual ~TCanvasInput() = default;
  virtual void CanvasMouseDown(Qt::MouseButton Button, std::uint32_t Shift, int X, int Y) = 0;
  virtual void CanvasMouseMove(std::uint32_t Shift, int X, int Y) = 0;
  virtual void CanvasMouseUp(Qt::MouseButton Button, std::uint32_t Shift, int X, int Y) = 0;
  virtual void CanvasDoubleClick(int X, int Y) = 0;
  virtual void CanvasWheel(int Delta) = 0;
  // True when the key was used.
  virtual bool CanvasKeyDown(int Key, Qt::KeyboardModifiers Modifiers, const QString& Text) = 0;
  virtual void CanvasResized() = 0;
};

// What the controller asks of the window that shows the map.
class TMapView {
public:
  virtual ~TMapView() = default;
  virtual TMap* ViewedMap() const = 0;
  virtual QSize ViewSize() const = 0;
  virtual void Repaint() = 0;
  virtual void UpdateScrollBars() = 0;
  // The selection may have changed: menus and command states follow it.
  virtual void SelectionChanged() = 0;
  // The map was edited (Undo: an undo snapshot is to be taken).
  virtual void AfterChange(bool Undo) = 0;
  virtual void HideQuickEdit() = 0;
  virtual void StartQuickInsert(const QString& Text) = 0;
  // Edits the selected element's title, or writes a new node at the pointer.
  virtual void EditSelection() = 0;
  virtual void ShowPopup(const QPoint& CanvasPos) = 0;
  // A left press selected what it selected (speak mode reads it).
  virtual void ElementPressed() = 0;
  // A press landed on a relation.
  virtual void RelationClicked() = 0;
  // The two nodes to be linked are linked already.
  virtual void AlreadyLinked() = 0;
  // Escape on the map.
  virtual void CloseView() = 0;
  virtual void FocusView() = 0;
  virtual void HandModeChanged(bool On) = 0;
  virtual void LinkModeChanged(bool On) = 0;
};

class TMapController : public TCanvasInput {
public:
  explicit TMapController(TMapView& View);

  // ---- Modes ----
  bool HandMode() const { return FHandMode; }
  void SetHandMode(bool Value);
  bool LinkMode() const { return FLinkMode; }
  // Linking starts from the selected node (or from the next node pressed).
  void SetLinkMode(bool Down);
  void EndLinking() { SetLinkMode(false); }
  TMapObj* LinkSource() const { return FLinkObj; }
  void SetLinkSource(TMapObj* Obj) { FLinkObj = Obj; }
  void ForgetLinkSource() { FLinkObj = nullptr; }

  // ---- Pointer ----
  // The last pointer position on the canvas (where pastes and drops go).
  QPoint LastPoint() const { return {FLastX, FLastY}; }
  void SetLastPoint(const QPoint& P);
  // Maps follow the canvas size until the user works on them.
  bool FitOnResize() const { return FFitOnResize; }
  void SetFitOnResize(bool Value) { FFitOnResize = Value; }
  // A drag held at an edge of the canvas moves the view (called by the window's timer).
  void AutoScroll();
  // Brings the selection into view when it is outside, by the factors of its size.
  void EnsureVisible(long double VFactor, long double HFactor);
  // Page Up / Page Down: the next or previous node (relation with Ctrl) selected and shown.
  void SelectNext(bool Next, bool Relations, long double VFactor, long double HFactor);

  // ---- Quick insertion ----
  // Where the quick-insert field of this size goes on the canvas: under the selected node (in a
  // cell, on it), on the selected relation, else at the pointer; never outside the canvas.
  QRect QuickInsertPlace(int Width, int Height);
  // The text typed in the field: the selected relation's title, or a new child of the selected
  // node (a cell's own title), or a new node. False when nothing was done.
  bool QuickInsert(const QString& Text);
  // The field last placed writes a relation's title (not a node).
  bool QuickInsertsRelation() const { return FQuickArrow; }

  // ---- TCanvasInput ----
  void CanvasMouseDown(Qt::MouseButton Button, std::uint32_t Shift, int X, int Y) override;
  void CanvasMouseMove(std::uint32_t Shift, int X, int Y) override;
  void CanvasMouseUp(Qt::MouseButton Button, std::uint32_t Shift, int X, int Y) override;
  void CanvasDoubleClick(int X, int Y) override;
  void CanvasWheel(int Delta) override;
  bool CanvasKeyDown(int Key, Qt::KeyboardModifiers Modifiers, const QString& Text) override;
  void CanvasResized() override;

  // A view that only shows the map (the full screen): a press selects and moves but links nothing
  // and opens no menu, and the middle button moves the view without leaving the hand mode it
  // found. Its keys are the view's own (CanvasKeyDown is not for it).
  bool ReadOnly = false;
  // Whether quick insertion is on (the user's option).
  std::function<bool()> QuickInsertAllowed;
  // All maps of the window, for the changes that concern each (hand mode, fit on resize).
  std::function<void(const std::function<void(TMap&)>& Each)> ForEachMap;

private:
  void ReadOnlyMouseDown(TMap& Map, Qt::MouseButton Button, std::uint32_t Shift, int X, int Y);

  TMapView& FView;
  TMapObj* FLinkObj = nullptr;
  bool FLinkMode = false;
  bool FHandMode = false;
  bool FHandMiddle = false; // hand mode held by the middle button
  int FLastX = 0;
  int FLastY = 0;
  std::uint32_t FLastShift = 0;
  TMapEvent FEvent = mevNoEvent; // what the last press landed on
  bool FQuickArrow = false;
  int FWheelRest = 0;
  bool FFitOnResize = false;
};
