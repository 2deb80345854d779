/*
 * Shows one map of a list in a frameless full-screen dialog, in one of two modes. In the free
 * view, a speech panel speaks the selected element or reads the whole map. In a slide show, a play
 * panel steps through the structure's read order. A TMapReader reads the current map and reports
 * back through OnChanged and OnFinished, which refresh the buttons and repaint; the controller
 * takes mouse and wheel input. FIndex picks the map, and showEvent calls ShowMap so the map is
 * reset and zoomed once the window has its full-screen size.
 */
#include "FormFullScreen.h"

#include "AppIcons.h"
#include "AppSpeech.h"
#include "MapCanvas.h"
#include "TArrow.h"
#include "TCanvas.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TMapReader.h"
#include "TSQLocale.h"
#include "TStructure.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QWheelEvent>

#include <functional>

using namespace Qt::StringLiterals;

TFormFullScreen::TFormFullScreen(const TSQLocale& Texts,
                                 const std::vector<std::unique_ptr<TMap>>& Maps, int Index,
                                 bool HandMode, bool SlideShow, TAppSpeech* Speech, QWidget* Parent)
    : QDialog(Parent), Loc(Texts), FSpeech(Speech), FReader(std::make_unique<TMapReader>()),
      FMaps(Maps), FIndex(Index), FSlideShow(SlideShow) {
  FController.ReadOnly = true;
  setObjectName(QStringLiteral("TFormFullScreen"));
  // Qt does not clear the background for this window, so paintEvent covers the whole rect itself.
  // That is why the no-map case still fills it white.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setWindowFlag(Qt::FramelessWindowHint);
  // Hand mode is not started in a slide show, and SetSlideShow turns it off there.
  FController.SetHandMode(HandMode && !SlideShow);
  // Without a window manager (a bare X server) the state alone leaves the window small: it gets
  // the screen's size as well.
  if (const QScreen* screen = Parent ? Parent->screen() : QGuiApplication::primaryScreen())
    setGeometry(screen->geometry());
  setWindowState(Qt::WindowFullScreen);

  // The rect is asked for on each use, so the reader sees the window's current size rather than
  // its size at construction.
  FReader->ViewRect = [this] { return rect(); };
  FReader->OnChanged = [this] {
    UpdateUI();
    update();
  };
  // When the reader reports the end, the button is unchecked with its signals blocked. This keeps
  // SpeakAllToggled from running again and calling Stop.
  FReader->OnFinished = [this] {
    const QSignalBlocker block(ButtonSpeakAll);
    ButtonSpeakAll->setChecked(false);
    ButtonSpeakAll->setIcon(AppIcon(QStringLiteral("media-playback-start")));
    UpdateUI();
  };
  if (FSpeech)
    FReader->Voice = FSpeech->ReaderVoice();
  // Every map gets the mode's flag, not just the shown one, so paging to another map keeps the
  // mode.
  for (const auto& map : FMaps)
    map->SlideShow = FSlideShow;
  CreateSpeechPanel();
  CreatePlayPanel();
  UpdateUI();
}

TFormFullScreen::~TFormFullScreen() {
  // The reading ends with the view; the speech it started stops with it.
  FReader.reset();
  // FSpokenID is 0 or more only while an element's title is being spoken; otherwise no stop is
  // sent.
  if (FSpeech && FSpokenID >= 0)
    FSpeech->StopSpeaking();
}

void TFormFullScreen::CreateSpeechPanel() {
  PanelSpeech = new QWidget(this);
  PanelSpeech->setObjectName(QStringLiteral("PanelSpeech"));
  PanelSpeech->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(PanelSpeech);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(4);
  // Each speech button is checkable and takes no focus, so keys stay with the window. It is
  // disabled when there is no speech engine.
  const auto button = [this, row](const char* Name, const char* Icon, const QString& Tip) {
    auto* b = new QToolButton(PanelSpeech);
    b->setObjectName(QLatin1String(Name));
    b->setIcon(AppIcon(QLatin1String(Icon)));
    b->setIconSize(QSize(32, 32));
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(Tip);
    b->setEnabled(FSpeech != nullptr);
    row->addWidget(b);
    return b;
  };
  ButtonSpeak = button("ButtonSpeak", "audio-volume-high", Loc.GetString(u"Hint"_s, u"16"_s));
  ButtonSpeakAll =
      button("ButtonSpeakAll", "media-playback-start", Loc.GetString(u"Speech"_s, u"7"_s));
  // Either may be up; pressing one down releases the other.
  connect(ButtonSpeak, &QToolButton::toggled, this, [this](bool Down) {
    if (Down && ButtonSpeakAll->isChecked())
      ButtonSpeakAll->setChecked(false);
    // Releasing the button silences only an element it started, which FSpokenID marks.
    if (!Down && FSpeech && FSpokenID >= 0) {
      FSpokenID = -1;
      FSpeech->StopSpeaking();
    }
  });
  connect(ButtonSpeakAll, &QToolButton::toggled, this, &TFormFullScreen::SpeakAllToggled);
  auto* slides = button("ButtonSlideShow", "view-presentation", Loc.GetString(u"Hint"_s, u"97"_s));
  slides->setCheckable(false);
  slides->setEnabled(true);
  connect(slides, &QToolButton::clicked, this, [this] { SetSlideShow(true); });
  PanelSpeech->adjustSize();
  PlaceSpeechPanel();
}

void TFormFullScreen::CreatePlayPanel() {
  PanelPlay = new QWidget(this);
  PanelPlay->setObjectName(QStringLiteral("PanelPlay"));
  PanelPlay->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(PanelPlay);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(4);
  const auto button = [this, row](const char* Name, const char* Icon, const QString& Tip,
                                  std::function<void()> Act) {
    auto* b = new QToolButton(PanelPlay);
    b->setObjectName(QLatin1String(Name));
    b->setIcon(AppIcon(QLatin1String(Icon)));
    b->setIconSize(QSize(32, 32));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(Tip);
    // Each action is followed by UpdateUI, because the reader's position decides which buttons can
    // be used.
    connect(b, &QToolButton::clicked, this, [this, Act] {
      Act();
      UpdateUI();
    });
    row->addWidget(b);
    return b;
  };
  ButtonGoFirst = button("ButtonGoFirst", "media-skip-backward", Loc.GetString(u"Hint"_s, u"98"_s),
                         [this] { FReader->GoToFirst(); });
  ButtonStepBack = button("ButtonStepBack", "media-seek-backward",
                          Loc.GetString(u"Hint"_s, u"99"_s), [this] { FReader->StepBack(false); });
  ButtonPlay = button("ButtonPlay", "media-playback-start", Loc.GetString(u"Hint"_s, u"101"_s),
                      [this] { FReader->Play(); });
  ButtonStop = button("ButtonStop", "media-playback-stop", Loc.GetString(u"Hint"_s, u"100"_s),
                      [this] { FReader->Stop(); });
  ButtonStepAhead =
      button("ButtonStepAhead", "media-seek-forward", Loc.GetString(u"Hint"_s, u"102"_s),
             [this] { FReader->StepAhead(false); });
  button("ButtonFullScreen", "view-fullscreen", Loc.GetString(u"Hint"_s, u"103"_s),
         [this] { SetSlideShow(false); });
  PanelPlay->adjustSize();
  PlaceSpeechPanel();
}

void TFormFullScreen::PlaceSpeechPanel() {
  // Both panels share the bottom-left corner, and only one of them is visible at a time. This
  // method runs from both creators, the first time before the play panel is made, so a null panel
  // is skipped.
  for (QWidget* panel : {PanelSpeech, PanelPlay})
    if (panel) {
      panel->move(8, height() - panel->height() - 8);
      panel->raise();
    }
}

void TFormFullScreen::UpdateUI() {
  // Nothing is done until the play panel exists.
  if (!PanelPlay)
    return;
  PanelSpeech->setVisible(!FSlideShow);
  PanelPlay->setVisible(FSlideShow);
  const TMap* map = Map();
  const TReadOrder* order = map ? map->Situation->Structure->ReadOrder.get() : nullptr;
  const bool playing = FReader->Reading();
  // Example: at the first element of a longer order, and not playing, Ahead and Play are enabled,
  // while First, Back and Stop are disabled.
  ButtonGoFirst->setEnabled(order && order->CanGoBack() && !playing);
  ButtonStepBack->setEnabled(order && order->CanGoBack() && !playing);
  ButtonStepAhead->setEnabled(order && order->CanGoAhead() && !playing);
  ButtonStop->setEnabled(map && playing);
  ButtonPlay->setEnabled(map && !playing);
}

void TFormFullScreen::SetSlideShow(bool On) {
  // Reading and speaking stop before the mode changes. Unchecking the buttons runs their handlers,
  // which stop the speech.
  FReader->Stop();
  if (ButtonSpeak->isChecked())
    ButtonSpeak->setChecked(false);
  if (ButtonSpeakAll->isChecked())
    ButtonSpeakAll->setChecked(false);
  FSlideShow = On;
  for (const auto& map : FMaps)
    map->SlideShow = On;
  if (On)
    FController.SetHandMode(false);
  // A slide show restarts at the first element, while the free view fits the whole map into the
  // window.
  if (TMap* map = Map()) {
    map->SetHandMode(FController.HandMode());
    if (On)
      map->ResetSlideShow();
    else
      map->SetBestZoom(rect(), true);
  }
  FReader->SetMap(Map());
  UpdateUI();
  update();
}

void TFormFullScreen::TogglePlay() {
  if (FReader->Reading())
    FReader->Stop();
  else
    FReader->Play();
  UpdateUI();
}

void TFormFullScreen::SpeakAllToggled(bool Down) {
  // While the map is read the button shows how to stop it.
  ButtonSpeakAll->setIcon(AppIcon(Down ? QStringLiteral("media-playback-stop")
                                       : QStringLiteral("media-playback-start")));
  // Releasing the button only stops the reader; the icon was already set above.
  if (!Down) {
    FReader->Stop();
    return;
  }
  if (ButtonSpeak->isChecked())
    ButtonSpeak->setChecked(false);
  FReader->SetMap(Map());
  FReader->ReadAll();
  // ReadAll may not start a reading. In that case the button is put back up with its signals
  // blocked, so this method does not run again.
  if (!FReader->Reading()) {
    const QSignalBlocker block(ButtonSpeakAll);
    ButtonSpeakAll->setChecked(false);
    ButtonSpeakAll->setIcon(AppIcon(QStringLiteral("media-playback-start")));
  }
}

void TFormFullScreen::SpeakPressed() {
  TMap* map = Map();
  if (!map || !FSpeech || !ButtonSpeak->isChecked())
    return;
  const TMapObj* obj = map->GetSelectedObject();
  // An arrow is looked up only when no node is selected, so a node takes precedence.
  const TArrow* arrow = obj ? nullptr : map->GetSelectedArrow();
  QString title, lang;
  std::int64_t id = -1;
  if (obj && obj->HasTitle && !obj->Title.trimmed().isEmpty()) {
    title = obj->Title;
    lang = obj->LangCode();
    id = obj->ID;
  } else if (arrow && !arrow->Title.trimmed().isEmpty()) {
    title = arrow->Title;
    lang = arrow->LangCode();
    id = arrow->ID;
  } else {
    return;
  }
  // Pressing the element being spoken stops it, while any other element stops the current speech
  // and speaks its own title. Example: with FSpokenID at 5, pressing element 5 stops the speech
  // and leaves FSpokenID at -1.
  const bool same = FSpokenID == id;
  FSpokenID = -1;
  FSpeech->StopSpeaking();
  if (same)
    return;
  FSpokenID = id;
  // The finish callback clears FSpokenID only if it still names this element. This way, a late end
  // of an earlier title does not clear a newer one.
  FSpeech->Speak(TMapReader::SpokenText(title), lang, [this, id] {
    if (FSpokenID == id)
      FSpokenID = -1;
  });
}

TMap* TFormFullScreen::Map() const {
  // Returns null for an index outside the list, including any index into an empty list.
  return FIndex >= 0 && FIndex < int(FMaps.size()) ? FMaps[size_t(FIndex)].get() : nullptr;
}

void TFormFullScreen::ShowMap(int Index) {
  // An index out of range is ignored, so PageUp on the first map and PageDown on the last do
  // nothing.
  if (Index < 0 || Index >= int(FMaps.size()))
    return;
  // Reading of the old map ends through the button's handler before the index changes.
  if (ButtonSpeakAll && ButtonSpeakAll->isChecked())
    ButtonSpeakAll->setChecked(false);
  FIndex = Index;
  if (TMap* map = Map()) {
    map->SetHandMode(FController.HandMode());
    // Reading starts from the first element; the whole map is shown meanwhile, except in a
    // slide show, which starts on the first element.
    map->ResetSlideShow();
    if (!FSlideShow)
      map->SetBestZoom(rect(), true);
  }
  FReader->SetMap(Map());
  UpdateUI();
  update();
}

void TFormFullScreen::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  PlaceSpeechPanel();
  // ShowMap is called here rather than in the constructor, so that zooming uses the full-screen
  // rect.
  ShowMap(FIndex);
}

void TFormFullScreen::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  PlaceSpeechPanel();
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
  const QPoint p = Event->position().toPoint();
  FController.CanvasMouseDown(
      Event->button(), TMapCanvas::ShiftState(Event->buttons(), Event->modifiers()), p.x(), p.y());
}

void TFormFullScreen::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  FController.CanvasMouseMove(TMapCanvas::ShiftState(Event->buttons(), Event->modifiers()), p.x(),
                              p.y());
}

void TFormFullScreen::mouseReleaseEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  FController.CanvasMouseUp(
      Event->button(), TMapCanvas::ShiftState(Event->buttons(), Event->modifiers()), p.x(), p.y());
}

void TFormFullScreen::wheelEvent(QWheelEvent* Event) {
  FController.CanvasWheel(Event->angleDelta().y());
}

void TFormFullScreen::ElementPressed() {
  SpeakPressed();
  TMap* map = Map();
  // In a slide show, a click that leaves nothing selected starts or stops playing.
  if (FSlideShow && map && !map->GetSelectedObject() && !map->GetSelectedArrow())
    TogglePlay();
}

void TFormFullScreen::HandModeChanged(bool On) {
  setCursor(On ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void TFormFullScreen::keyPressEvent(QKeyEvent* Event) {
  TMap* map = Map();
  // Shift+F11 is tested first because plain F11 further down closes the window.
  if (Event->key() == Qt::Key_F11 && (Event->modifiers() & Qt::ShiftModifier)) {
    SetSlideShow(!FSlideShow);
    return;
  }
  // A slide show takes its keys first and returns; keys it does not handle, such as Escape, go on
  // to the common switch. Space stops reading here but toggles reading the whole map in the free
  // view. PageUp and PageDown step through the order here but change maps in the free view.
  if (FSlideShow) {
    const bool playing = FReader->Reading();
    switch (Event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Home:
      if (!playing)
        FReader->GoToFirst();
      UpdateUI();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!playing)
        FReader->Play();
      UpdateUI();
      return;
    case Qt::Key_Space:
      FReader->Stop();
      UpdateUI();
      return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // Page keys step with the argument true, and they are ignored while the reader is playing or
      // speaking.
      if (!playing && FReader->State() != TMapReader::rsSpeaking) {
        if (Event->key() == Qt::Key_PageUp)
          FReader->StepBack(true);
        else
          FReader->StepAhead(true);
      }
      UpdateUI();
      return;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      if (!playing) {
        if (Event->key() == Qt::Key_Left || Event->key() == Qt::Key_Up)
          FReader->StepBack(false);
        else
          FReader->StepAhead(false);
      }
      UpdateUI();
      return;
    default:
      break;
    }
  }
  switch (Event->key()) {
  case Qt::Key_Escape:
  case Qt::Key_F11:
    FReader->Stop();
    // Escape and F11 close with accept rather than QDialog's reject, after reading has stopped.
    accept();
    return;
  case Qt::Key_F9:
    if (ButtonSpeak->isEnabled())
      ButtonSpeak->toggle();
    return;
  case Qt::Key_Space:
    if (ButtonSpeakAll->isEnabled())
      ButtonSpeakAll->toggle();
    return;
  case Qt::Key_PageUp:
    ShowMap(FIndex - 1);
    return;
  case Qt::Key_PageDown:
    ShowMap(FIndex + 1);
    return;
  case Qt::Key_Plus:
  case Qt::Key_F5:
    // Zoom and hand-mode keys break out to the update below, while the other keys return without
    // repainting.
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
    FController.SetHandMode(!FController.HandMode());
    break;
  default:
    QDialog::keyPressEvent(Event);
    return;
  }
  update();
}
