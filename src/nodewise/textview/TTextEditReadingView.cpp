/*
 * Adapts a QTextEdit to the front-end's reading-view interface. The constructor gives the editor
 * the component's document, hooks event filters on the editor and on its viewport, and registers
 * itself with the front-end; the destructor undoes the registration and the filters. The front-end
 * drives the highlight through ShowSentence and ShowWord, which store ranges and colours and then
 * call Update. Update rebuilds the editor's extra selections from that stored state. FSavedScroll
 * is shared by ShowSentence and Update: it is taken when a sentence first appears, then restored
 * and reset to -1 once nothing is highlighted outside play mode.
 */
#include "TTextEditReadingView.h"

#include "TRichEdit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextEdit>

namespace {

// Builds an opaque QColor from the three channels that the Get?Value macros take out of the
// TColor.
QColor ToQColor(TColor c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Selects [Start, End) of Doc. Setting the position and then moving with KeepAnchor leaves the
// anchor at Start, so Start 10 and End 15 cover five characters.
QTextEdit::ExtraSelection Highlight(QTextDocument* Doc, int Start, int End, TColor Fore,
                                    TColor Back) {
  QTextEdit::ExtraSelection s;
  s.cursor = QTextCursor(Doc);
  s.cursor.setPosition(Start);
  s.cursor.setPosition(End, QTextCursor::KeepAnchor);
  s.format.setForeground(ToQColor(Fore));
  s.format.setBackground(ToQColor(Back));
  return s;
}

} // namespace

TTextEditReadingView::TTextEditReadingView(QTextEdit& Editor, TRichEdit& Text,
                                           TRichViewFrontEnd& FrontEnd)
    : FEditor(Editor), FFrontEnd(FrontEnd) {
  // The editor shows the component's own document, so the positions the front-end passes for
  // highlights are positions in that document.
  FEditor.setDocument(Text.Document());
  // Mouse presses arrive at the viewport and key presses at the editor, hence two filters.
  FEditor.viewport()->installEventFilter(this);
  FEditor.installEventFilter(this);
  // The destructor clears this registration, so the front-end keeps no pointer to a destroyed
  // view.
  FFrontEnd.SetView(this);
  FFrontEnd.SetRichViewEdit(&Text);
}

TTextEditReadingView::~TTextEditReadingView() {
  FFrontEnd.SetView(nullptr);
  FEditor.viewport()->removeEventFilter(this);
  FEditor.removeEventFilter(this);
}

void TTextEditReadingView::GetSelection(int& Anchor, int& Caret) const {
  const QTextCursor c = FEditor.textCursor();
  Anchor = c.anchor();
  Caret = c.position();
}

void TTextEditReadingView::SetSelection(int Anchor, int Caret) {
  QTextCursor c = FEditor.textCursor();
  c.setPosition(Anchor);
  c.setPosition(Caret, QTextCursor::KeepAnchor);
  FEditor.setTextCursor(c);
}

bool TTextEditReadingView::ReadOnly() const {
  return FEditor.isReadOnly();
}

void TTextEditReadingView::SetReadOnly(bool Value) {
  FEditor.setReadOnly(Value);
}

// The scroll is saved only on the step from no sentence to a sentence, and only when none is
// already held, so later sentences keep the position from when the reading began.
void TTextEditReadingView::ShowSentence(int Start, int End, TColor Foreground, TColor Background) {
  if (Start != End && FSentStart == FSentEnd && FSavedScroll < 0)
    FSavedScroll = FEditor.verticalScrollBar()->value();
  FSentStart = Start;
  FSentEnd = End;
  FSentFore = Foreground;
  FSentBack = Background;
  // An empty range ends the sentence: the word highlight is cleared too, and outside play mode the
  // saved scroll is put back.
  if (Start == End) {
    FWordStart = FWordEnd = 0;
    if (!FFrontEnd.PlayMode() && FSavedScroll >= 0) {
      FEditor.verticalScrollBar()->setValue(FSavedScroll);
      FSavedScroll = -1;
    }
  }
  Update();
  if (Start != End)
    KeepInSight(Start);
}

void TTextEditReadingView::ShowWord(int Start, int End, TColor Foreground, TColor Background) {
  FWordStart = Start;
  FWordEnd = End;
  FWordFore = Foreground;
  FWordBack = Background;
  Update();
  if (Start != End)
    KeepInSight(Start);
}

// Rebuilds every extra selection from the stored state on each call, with the word listed after
// the sentence; an empty range adds nothing.
void TTextEditReadingView::Update() {
  QList<QTextEdit::ExtraSelection> list;
  QTextDocument* doc = FEditor.document();
  if (FSentStart != FSentEnd)
    list << Highlight(doc, FSentStart, FSentEnd, FSentFore, FSentBack);
  if (FWordStart != FWordEnd)
    list << Highlight(doc, FWordStart, FWordEnd, FWordFore, FWordBack);
  FEditor.setExtraSelections(list);
  // Same restore as in ShowSentence, for when both highlights end up empty, for example through
  // ShowWord with no sentence shown.
  if (list.isEmpty() && !FFrontEnd.PlayMode() && FSavedScroll >= 0) {
    FEditor.verticalScrollBar()->setValue(FSavedScroll);
    FSavedScroll = -1;
  }
}

// Returns without scrolling when the caret rectangle at Position lies wholly inside the viewport.
// Otherwise it scrolls so the rectangle's top sits a third of the way down. Example: viewport
// height 600 and rectangle top 900 move the bar by 900 - 200 = 700.
void TTextEditReadingView::KeepInSight(int Position) {
  QTextCursor c(FEditor.document());
  c.setPosition(Position);
  const QRect r = FEditor.cursorRect(c);
  const QRect view = FEditor.viewport()->rect();
  if (view.contains(r))
    return;
  QScrollBar* bar = FEditor.verticalScrollBar();
  bar->setValue(bar->value() + r.top() - view.height() / 3);
}

// Gives a position only during the EditorClick call made from eventFilter; at any other time
// FLastPress is (-1, -1) and the result is -1.
int TTextEditReadingView::PositionUnderMouse() const {
  if (FLastPress.x() < 0)
    return -1;
  return FEditor.cursorForPosition(FLastPress).position();
}

void TTextEditReadingView::Focus() {
  FEditor.setFocus(Qt::OtherFocusReason);
}

// In play mode a viewport press is consumed. FLastPress is set just for the EditorClick call so
// that PositionUnderMouse can answer, then reset. Returning true keeps the editor from moving its
// own cursor.
bool TTextEditReadingView::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FEditor.viewport() && Event->type() == QEvent::MouseButtonPress &&
      FFrontEnd.PlayMode()) {
    FLastPress = static_cast<QMouseEvent*>(Event)->position().toPoint();
    FFrontEnd.EditorClick();
    FLastPress = QPoint(-1, -1);
    return true; // the reading handles it; the editor's selection is the reading's
  }
  // Outside play mode keys are only observed: a single printable character is echoed to the
  // front-end, and the event still reaches the editor through the base filter.
  if (Watched == &FEditor && Event->type() == QEvent::KeyPress && !FFrontEnd.PlayMode()) {
    const QString text = static_cast<QKeyEvent*>(Event)->text();
    if (text.size() == 1 && text.at(0).isPrint())
      FFrontEnd.EditorKeyPress(text.at(0));
  }
  return QObject::eventFilter(Watched, Event);
}
