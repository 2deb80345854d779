#pragma once

// The full-screen view of the open maps: the current map fills the screen; Page Up and Page
// Down go to the other maps, the wheel and the zoom keys zoom, a drag with the middle button or
// in hand mode moves the view, Escape returns to the editor.
//
// Reading aloud: the speak button (F9) makes a press on a node or relation speak its title; the
// speak-all button (Space) reads the whole map in its reading order, the view travelling to each
// element, which is selected while it is read. Releasing the button, leaving the map or closing
// the view stops the reading; the reading position stays until the view is opened again.
//
// Slide show: the maps' SlideShow flag is set and only the elements already read are drawn. The
// play panel (go to first, step back, play, stop, step ahead) replaces the speech panel; Home or
// Backspace go to the first element, Enter plays, Space stops, Page Up and Page Down step and
// speak, the arrow keys step silently, a click on empty space plays or stops. Shift+F11
// switches between the slide show and the full view; Escape and F11 return to the editor.

#include "MapController.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

class QToolButton;
class TAppSpeech;
class TMap;
class TMapReader;
class TSQLocale;

class TFormFullScreen : public QDialog, private TMapView {
  Q_OBJECT
public:
  // Speech may be null (nothing is read aloud then).
  TFormFullScreen(const TSQLocale& Texts, const std::vector<std::unique_ptr<TMap>>& Maps, int Index,
                  bool HandMode, bool SlideShow = false, TAppSpeech* Speech = nullptr,
                  QWidget* Parent = nullptr);
  ~TFormFullScreen() override;

  // The map shown when the view closed.
  int MapIndex() const { return FIndex; }
  bool HandMode() const { return FController.HandMode(); }
  bool SlideShowRunning() const { return FSlideShow; }
  TMapReader& Reader() const { return *FReader; }

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  const TSQLocale& Loc;
  TMap* Map() const;
  void ShowMap(int Index);
  void CreateSpeechPanel();
  void SpeakAllToggled(bool Down);
  void SpeakPressed();
  void PlaceSpeechPanel();
  void CreatePlayPanel();
  // Switches between the slide show and the full view, each from its start.
  void SetSlideShow(bool On);
  // Which panel shows, and which play buttons can be used now.
  void UpdateUI();
  void TogglePlay();

  // ---- The view the map controller works through (TMapView) ----
  TMap* ViewedMap() const override { return Map(); }
  QSize ViewSize() const override { return size(); }
  void Repaint() override { update(); }
  void UpdateScrollBars() override {}
  void SelectionChanged() override {}
  void AfterChange(bool) override {}
  void HideQuickEdit() override {}
  void StartQuickInsert(const QString&) override {}
  void EditSelection() override {}
  void ShowPopup(const QPoint&) override {}
  void ElementPressed() override;
  void RelationClicked() override {}
  void AlreadyLinked() override {}
  void CloseView() override {}
  void FocusView() override {}
  void HandModeChanged(bool On) override;
  void LinkModeChanged(bool) override {}

  TMapController FController{*this};
  TAppSpeech* FSpeech;
  std::unique_ptr<TMapReader> FReader;
  QWidget* PanelSpeech = nullptr;
  QToolButton* ButtonSpeak = nullptr;
  QToolButton* ButtonSpeakAll = nullptr;
  QWidget* PanelPlay = nullptr;
  QToolButton* ButtonGoFirst = nullptr;
  QToolButton* ButtonStepBack = nullptr;
  QToolButton* ButtonPlay = nullptr;
  QToolButton* ButtonStop = nullptr;
  QToolButton* ButtonStepAhead = nullptr;
  std::int64_t FSpokenID = -1; // the element spoken in speak mode

  const std::vector<std::unique_ptr<TMap>>& FMaps;
  int FIndex;
  bool FSlideShow;
};
