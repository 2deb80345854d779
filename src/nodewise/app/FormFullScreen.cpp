/*
 * A full-screen modal dialog that shows one of the editor's maps at a time, paints it over the
 * whole window through a TCanvas, and passes mouse, wheel and key input to that map. It keeps a
 * reference to the caller's map vector and only an index into it, so the vector must outlive the
 * dialog, and Map() checks the index again on every use. Hand mode belongs to the dialog and is
 * given to each map as it is shown. A middle-button drag turns hand mode on for the map only until
 * that button is released.
 */
#include "FormFullScreen.h"

#include "MapCanvas.h"
#include "TCanvas.h"
#include "TMap.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

TFormFullScreen::TFormFullScreen(const std::vector<std::unique_ptr<TMap>>& Maps, int Index,
                                 bool HandMode, QWidget* Parent)
    : QDialog(Parent), FMaps(Maps), FIndex(Index), FHandMode(HandMode) {
  setObjectName(QStringLiteral("TFormFullScreen"));
  // Qt does not erase the background before painting, so paintEvent alone draws the window, with a
  // white fill when there is no map.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setWindowFlag(Qt::FramelessWindowHint);
  setCursor(FHandMode ? Qt::OpenHandCursor : Qt::ArrowCursor);
  setWindowState(Qt::WindowFullScreen);
}

TMap* TFormFullScreen::Map() const {
  // Gives nullptr for an index out of range, including any index into an empty vector, and every
  // handler checks for that.
  return FIndex >= 0 && FIndex < int(FMaps.size()) ? FMaps[size_t(FIndex)].get() : nullptr;
}

void TFormFullScreen::ShowMap(int Index) {
  // Indexes outside the list are ignored, so Page Up on the first map or Page Down on the last
  // leaves the view as it is.
  if (Index < 0 || Index >= int(FMaps.size()))
    return;
  FIndex = Index;
  if (TMap* map = Map()) {
    map->SetHandMode(FHandMode);
    // Each map shown is fitted to the window and given the dialog's hand mode, because it keeps
    // whatever zoom and mode it had before.
    map->SetBestZoom(rect(), true);
  }
  update();
}

void TFormFullScreen::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // The first map is fitted here rather than in the constructor, so rect() is measured once the
  // dialog is shown.
  ShowMap(FIndex);
}

void TFormFullScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  TMap* map = Map();
  if (!map) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  TCanvas canvas(&painter);
  map->Paint(&canvas, rect(), true);
}

void TFormFullScreen::mousePressEvent(QMouseEvent* Event) {
  TMap* map = Map();
  if (!map)
    return;
  // FPanning records that hand mode was switched on for this press only, so the release can switch
  // it back; a press in hand mode leaves FPanning false.
  FPanning = Event->button() == Qt::MiddleButton && !FHandMode;
  if (FPanning)
    map->SetHandMode(true);
  TMapEvent hit = mevNoEvent;
  const QPoint p = Event->position().toPoint();
  if (map->ScreenMouseDown(p.x(), p.y(),
                           TMapCanvas::ShiftState(Event->buttons(), Event->modifiers()), hit))
    update();
}

void TFormFullScreen::mouseMoveEvent(QMouseEvent* Event) {
  TMap* map = Map();
  const QPoint p = Event->position().toPoint();
  if (map && map->ScreenMouseMove(p.x(), p.y(),
                                  TMapCanvas::ShiftState(Event->buttons(), Event->modifiers())))
    update();
}

void TFormFullScreen::mouseReleaseEvent(QMouseEvent* Event) {
  TMap* map = Map();
  if (!map)
    return;
  const QPoint p = Event->position().toPoint();
  if (map->ScreenMouseUp(p.x(), p.y(),
                         TMapCanvas::ShiftState(Event->buttons(), Event->modifiers())))
    update();
  // Only the release of the middle button ends the pan, so letting go of another button during a
  // middle drag keeps panning.
  if (FPanning && Event->button() == Qt::MiddleButton) {
    FPanning = false;
    map->SetHandMode(FHandMode);
  }
}

void TFormFullScreen::wheelEvent(QWheelEvent* Event) {
  TMap* map = Map();
  if (!map)
    return;
  // Wheel steps add up until a full 120 units is reached, and the remainder is kept for the next
  // event: 200 gives one ZoomIn and leaves 80, then a further 40 gives a second.
  FWheelRest += Event->angleDelta().y();
  while (FWheelRest >= 120) {
    FWheelRest -= 120;
    map->ZoomIn();
  }
  while (FWheelRest <= -120) {
    FWheelRest += 120;
    map->ZoomOut();
  }
  update();
}

void TFormFullScreen::keyPressEvent(QKeyEvent* Event) {
  TMap* map = Map();
  // Escape accepts, so the caller can read MapIndex and HandMode. The Page keys return early
  // because ShowMap already asks for a repaint. Keys that end with break are repainted below, and
  // any other key goes to QDialog.
  switch (Event->key()) {
  case Qt::Key_Escape:
    accept();
    return;
  case Qt::Key_PageUp:
    ShowMap(FIndex - 1);
    return;
  case Qt::Key_PageDown:
    ShowMap(FIndex + 1);
    return;
  case Qt::Key_Plus:
  case Qt::Key_F5:
    if (map)
      map->ZoomIn();
    break;
  case Qt::Key_Minus:
  case Qt::Key_F6:
    if (map)
      map->ZoomOut();
    break;
  case Qt::Key_F7:
    if (map)
      map->SetBestZoom(rect(), false);
    break;
  case Qt::Key_F8:
    if (map)
      map->SetZoomOne();
    break;
  case Qt::Key_H:
    FHandMode = !FHandMode;
    if (map)
      map->SetHandMode(FHandMode);
    setCursor(FHandMode ? Qt::OpenHandCursor : Qt::ArrowCursor);
    break;
  default:
    QDialog::keyPressEvent(Event);
    return;
  }
  update();
}
