/*
 * Implements the map canvas widget. Each Qt mouse, wheel and key event becomes canvas pixel
 * coordinates plus TMap shift bits, and is passed to the TCanvasInput given at construction.
 * Painting draws the current map, if there is one, through a TCanvas that wraps the widget's
 * painter, and then tells OnPainted. A resize reaches the input after Qt's own handling, and the
 * quick-insert field keeps every key after its own editing.
 */
#include "MapCanvas.h"

#include "TCanvas.h"
#include "TMap.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

TMapCanvas::TMapCanvas(TCanvasInput& Input, QWidget* Parent) : QWidget(Parent), FInput(Input) {
  setObjectName(QStringLiteral("PaintBox"));
  // StrongFocus lets both a click and Tab give the canvas the focus, so keys reach CanvasKeyDown;
  // mouse tracking delivers moves with no button held, so the controller's last pointer position
  // stays current.
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // paintEvent is relied on to cover the whole widget (white without a map, the map's paint
  // otherwise), so Qt does not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(120, 90);
}

std::uint32_t TMapCanvas::ShiftState(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers) {
  // One TMap bit per modifier or button, ORed together; for example, Ctrl held with the left
  // button gives ssCtrl | ssLeft.
  std::uint32_t s = 0;
  if (Modifiers & Qt::ShiftModifier)
    s |= TMap::ssShift;
  if (Modifiers & Qt::AltModifier)
    s |= TMap::ssAlt;
  if (Modifiers & Qt::ControlModifier)
    s |= TMap::ssCtrl;
  if (Buttons & Qt::LeftButton)
    s |= TMap::ssLeft;
  if (Buttons & Qt::RightButton)
    s |= TMap::ssRight;
  if (Buttons & Qt::MiddleButton)
    s |= TMap::ssMiddle;
  return s;
}

void TMapCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!FMap) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  {
    TCanvas canvas(&painter);
    FMap->Paint(&canvas, rect(), true);
  }
  if (OnPainted)
    OnPainted();
}

void TMapCanvas::mousePressEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  FInput.CanvasMouseDown(Event->button(), ShiftState(Event->buttons(), Event->modifiers()), p.x(),
                         p.y());
}

void TMapCanvas::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  FInput.CanvasMouseMove(ShiftState(Event->buttons(), Event->modifiers()), p.x(), p.y());
}

void TMapCanvas::mouseReleaseEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  // On a release, buttons() no longer holds the released button, so these bits tell which buttons
  // are still down; the controller checks ssMiddle in them.
  FInput.CanvasMouseUp(Event->button(), ShiftState(Event->buttons(), Event->modifiers()), p.x(),
                       p.y());
}

void TMapCanvas::mouseDoubleClickEvent(QMouseEvent* Event) {
  // Only a left double click edits; for other buttons Qt sends a double-click event in place of
  // the second press, so it is replayed as a press.
  if (Event->button() != Qt::LeftButton) {
    mousePressEvent(Event);
    return;
  }
  const QPoint p = Event->position().toPoint();
  FInput.CanvasDoubleClick(p.x(), p.y());
}

void TMapCanvas::wheelEvent(QWheelEvent* Event) {
  // Zooming is the wheel's only use here; with a modifier held the wheel is left alone.
  if (Event->modifiers() != Qt::NoModifier) {
    Event->ignore();
    return;
  }
  // The vertical delta, 120 per wheel notch; the controller adds up smaller steps.
  FInput.CanvasWheel(Event->angleDelta().y());
  Event->accept();
}

void TMapCanvas::keyPressEvent(QKeyEvent* Event) {
  // Keys the controller does not use go to QWidget's handling, which passes them on to the parent.
  if (!FInput.CanvasKeyDown(Event->key(), Event->modifiers(), Event->text()))
    QWidget::keyPressEvent(Event);
}

void TMapCanvas::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FInput.CanvasResized();
}

bool TMapCanvas::focusNextPrevChild(bool) {
  // Tab belongs to the map (nothing yet), not to focus travel out of the canvas.
  return false;
}

void TQuickEdit::keyPressEvent(QKeyEvent* Event) {
  QLineEdit::keyPressEvent(Event);
  // Accepting after QLineEdit's handling stops even the keys it ignored from propagating to the
  // canvas.
  Event->accept();
}
