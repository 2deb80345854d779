#pragma once

// The canvas of the main window: paints the current map through TMap::Paint and hands mouse,
// wheel and key input to the map controller (TCanvasInput, MapController.h). It holds the keyboard
// focus while the user works on the map (the quick-insert field takes it while it is open).

#include "MapController.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>

class TMap;

class TMapCanvas : public QWidget {
  Q_OBJECT
public:
  explicit TMapCanvas(TCanvasInput& Input, QWidget* Parent = nullptr);

  // The map painted; null paints an empty canvas.
  void SetMap(TMap* Map) { FMap = Map; }
  TMap* Map() const { return FMap; }

  // Told after every paint (command states follow the map).
  std::function<void()> OnPainted;

  // Shift bits of TMap's mouse events for a Qt event's buttons and modifiers.
  static std::uint32_t ShiftState(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers);

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool focusNextPrevChild(bool Next) override;

private:
  TCanvasInput& FInput;
  TMap* FMap = nullptr;
};

// The quick-insert field on the canvas. Keys it does not use stay with it: they must not reach
// the canvas beneath, where they would edit or move the map.
class TQuickEdit : public QLineEdit {
  Q_OBJECT
public:
  using QLineEdit::QLineEdit;

protected:
  void keyPressEvent(QKeyEvent* Event) override;
};
