#pragma once

// The full-screen view of the open maps: the current map fills the screen; Page Up and Page
// Down go to the other maps, the wheel and the zoom keys zoom, a drag with the middle button or
// in hand mode moves the view, Escape returns to the editor.

#include <QDialog>

#include <memory>
#include <vector>

class TMap;

class TFormFullScreen : public QDialog {
  Q_OBJECT
public:
  TFormFullScreen(const std::vector<std::unique_ptr<TMap>>& Maps, int Index, bool HandMode,
                  QWidget* Parent = nullptr);

  // The map shown when the view closed.
  int MapIndex() const { return FIndex; }
  bool HandMode() const { return FHandMode; }

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  TMap* Map() const;
  void ShowMap(int Index);

  const std::vector<std::unique_ptr<TMap>>& FMaps;
  int FIndex;
  bool FHandMode;
  bool FPanning = false;
  int FWheelRest = 0;
};
