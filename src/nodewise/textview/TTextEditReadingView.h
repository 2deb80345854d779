#pragma once

// The reading view of a text window: a QTextEdit that shows a rich text (TRichEdit's document)
// and the karaoke's highlight over it.
//
// What the window must give it
// - The editor and the front-end, both living longer than the view, and the component whose
//   document the editor shows (the view sets it: QTextEdit::setDocument, not owned).
// - Nothing else: the view hooks the editor itself. A mouse press in the text while reading
//   reports a click to the front-end (the karaoke then restarts there when RestartOnClick);
//   keys typed outside reading go to the front-end's key echo.
//
// The sentence and the word are drawn as the editor's extra selections, which are never document
// content: no undo step, no modified flag, no format changes. The word being read is kept in
// sight by scrolling; the scroll position is put back when the reading ends.

#include "mod_RichViewFrontEnd.h"

#include <QObject>
#include <QPoint>

class QTextEdit;
class TRichEdit;

class TTextEditReadingView : public QObject, public TReadingView {
  Q_OBJECT
public:
  TTextEditReadingView(QTextEdit& Editor, TRichEdit& Text, TRichViewFrontEnd& FrontEnd);
  ~TTextEditReadingView() override;

  void GetSelection(int& Anchor, int& Caret) const override;
  void SetSelection(int Anchor, int Caret) override;
  bool ReadOnly() const override;
  void SetReadOnly(bool Value) override;
  void ShowSentence(int Start, int End, TColor Foreground, TColor Background) override;
  void ShowWord(int Start, int End, TColor Foreground, TColor Background) override;
  int PositionUnderMouse() const override;
  void Focus() override;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void Update();
  void KeepInSight(int Position);

  QTextEdit& FEditor;
  TRichViewFrontEnd& FFrontEnd;
  int FSentStart = 0, FSentEnd = 0, FWordStart = 0, FWordEnd = 0;
  TColor FSentFore = 0, FSentBack = 0, FWordFore = 0, FWordBack = 0;
  QPoint FLastPress{-1, -1}; // viewport coordinates of the last press while reading
  int FSavedScroll = -1;     // vertical scroll when the reading began
};
