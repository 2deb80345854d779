#pragma once

// The reading front-end over the rich-text component (TRichEdit): the sentence at the caret, the
// next and the previous one, the text sent to the voice (pictures read by their aliases, voice
// style tags put in), the sentence shown and the word highlight moved as the voice reports
// positions, and the key echo while the user types.
//
// Contract
// - The highlight is never document content. The front-end shows the sentence and the word
//   through its TReadingView (a window draws them as a layer over the text, e.g. the extra
//   selections of a text edit), so reading never enters the undo history, never marks the text
//   modified and never changes a format. The only change reading makes is to the view's
//   selection and read-only flag, and leaving play mode (by stop, by the end of the text, or
//   when the owner switches it off before closing) puts both back as they were (the selection
//   only while RememberSelection; otherwise the caret stays where reading stopped).
// - The owner must leave play mode (the controller's ActionStop) before it changes or destroys
//   the document, the component or the view.
// - Positions are document positions (TRichViewScanner.h). Cursor and SetCursor count in the
//   text last given out by Sentence/SentenceTail: 1 is its first character. A value outside that
//   text, or on a voice style tag, is ignored.
// - Text counting rule: a picture with an alias counts as its alias, a picture with alternative
//   text as that text and two blanks, a character as 1, anything else (line ends, cell borders,
//   pictures without text) as 0: exactly the text BuildSpokenText makes, before style tags.
// - Without a view, the front-end keeps a selection of its own (a view that shows nothing).

#include "TRichViewScanner.h"
#include "mod_FrontEnd.h"

#include <QObject>

#include <memory>
#include <vector>

class TRichEdit;

// What a window gives the front-end: its selection, its read-only flag, the mouse, and a layer
// over the text for the reading highlight.
class TReadingView {
public:
  virtual ~TReadingView() = default;
  // The selection as document positions: the anchor and the caret.
  virtual void GetSelection(int& Anchor, int& Caret) const = 0;
  virtual void SetSelection(int Anchor, int Caret) = 0;
  virtual bool ReadOnly() const = 0;
  virtual void SetReadOnly(bool Value) = 0;
  // The sentence being read and the word being heard, drawn over the text in the colours given
  // (Start == End: none). Never part of the document.
  virtual void ShowSentence(int Start, int End, TColor Foreground, TColor Background) = 0;
  virtual void ShowWord(int Start, int End, TColor Foreground, TColor Background) = 0;
  // The document position under the mouse pointer; −1 when there is none.
  virtual int PositionUnderMouse() const { return -1; }
  virtual void Focus() {}
};

// The view's state that reading changes, saved when play mode begins and put back when it ends.
struct TRichViewStatus {
  int StartPosition = 0; // the selection's anchor
  int EndPosition = 0;   // and its caret
  bool ReadOnly = false;
  void GetFrom(const TReadingView& View);
  void ApplyTo(TReadingView& View, bool RestoreSelection) const;
};

class TRichViewFrontEnd : public TFrontEnd {
public:
  TRichViewFrontEnd();
  ~TRichViewFrontEnd() override;

  // The text (not owned; null: none). Setting it leaves play mode first.
  void SetRichViewEdit(TRichEdit* Edit);
  TRichEdit* RichViewEdit() const { return FEdit; }
  // The view of the text (not owned; null: a selection of the front-end's own).
  void SetView(TReadingView* View);
  TReadingView* View() const { return FView; }

  bool RememberSelection = true;
  // Raised after each change of the document's content.
  std::function<void()> OnRVChange;

  // Read only text whose background colour is one of the filter's.
  bool UseColorFilter = false;
  void ClearColorFilter() { FColorFilterList.clear(); }
  void AddColorFilterValue(TColor Color);

  // ---- Pictures read aloud ----
  void ClearImageAliases() { FImageAliases.Clear(); }
  void AddImageAlias(const QString& ImageTag, const QString& ReadString) {
    FImageAliases.AddImageAlias(ImageTag, ReadString);
  }
  const TImageAliases& ImageAliases() const { return FImageAliases; }

  // ---- Positions ----
  int GetCurrentPosition() const;        // the caret
  void SetCurrentPosition(int Position); // the caret, selection cleared
  // The sentence being read (document positions, end exclusive); Start == End when none.
  int SentStart() const { return FSentStart; }
  int SentEnd() const { return FSentEnd; }
  bool SentenceSelected() const { return FSentenceSelected; }
  // The word lit last (document positions); equal when none.
  int WordStart() const { return FWordStart; }
  int WordEnd() const { return FWordEnd; }
  // Moves the caret that many positions on; the number of positions between two.
  void Advance(int Steps);
  static int CountSteps(int FromPosition, int ToPosition) { return ToPosition - FromPosition; }
  // The text a voice is given for a range, and for each of its characters the document position
  // it stands for (−1 for the characters of a style tag).
  QString BuildSpokenText(int From, int To, std::vector<int>* Map = nullptr) const;
  int CountChars(int From, int To) const;
  int AdvanceChars(int From, int N) const;
  // Typing: the word typed last is replaced (spelling correction).
  void ReplaceLastTypedWord(const QString& OldWord, const QString& NewWord);
  // A key the view saw typed; the change of the document it makes raises OnKeyEcho.
  void EditorKeyPress(QChar Key) { FLastKeyPressed = Key; }
  // A click into the text (the view calls it): reported in play mode.
  void EditorClick();

  // ---- TFrontEnd ----
  void SetCursor(int Value) override;
  QString GetCurrentWord() override;
  QString GetSentence() override;
  QString GetSentenceTail() override;
  QString GetSelectedText() override;
  QString GetFullText() override;
  void EnterPlayMode() override;
  void LeavePlayMode() override;
  bool IsFirstSentence() override;
  bool IsLastSentence() override;
  bool SelectCurrSentence(bool ViewSelection) override;
  bool SelectNextSentence(bool ViewSelection) override;
  bool SelectPrevSentence(bool ViewSelection) override;
  bool IsAtBegin() override;
  bool IsAtEnd() override;
  bool SelectionExists() override;
  void SavePosition() override;
  void RestorePosition() override;
  void GotoBegin() override;
  void GotoEnd() override;
  void GotoSelectionBegin() override;
  void GotoSelectionEnd() override;
  QString GetWordAtCursor(int& OffsetInWord) override;
  void PositionInCurrentWord(int OffsetInWord) override;
  QString GetLastTypedSentence() override;

private:
  class TOwnView;
  struct TRange {
    int Start = 0;
    int End = 0;
  };

  TRichViewScanner NewScanner() const;
  bool HasDocument() const;
  void Selection(int& Anchor, int& Caret) const;
  int Caret() const;
  void SetCaret(int P);
  // Sentences as document ranges.
  TRange FindSentence(int P, bool* Inside = nullptr) const;
  bool FindNextSentence(int P, TRange& Found) const;
  bool FindPrevSentence(int P, TRange& Found) const;
  // Makes r the sentence at hand: marked while playing, else selected (or the caret at its start).
  void GoToSentence(const TRange& r, bool ViewSelection);
  // Something is read in the range: a word or a picture read aloud.
  bool IsReadable(int From, int To) const;
  TRange WordAt(int P) const;
  void TurnSentenceOn(int Start, int End);
  void TurnSentenceOff();
  void ShowWord(int Start, int End);
  void EditorChange();
  void Log(const QString& Line) const { DoLog(Line); }

  TRichEdit* FEdit = nullptr;
  TReadingView* FView = nullptr;
  std::unique_ptr<TOwnView> FOwnView;
  std::unique_ptr<QObject> FConnections; // ties the document's signals to this front-end
  TImageAliases FImageAliases;
  std::vector<TColor> FColorFilterList;

  // Reading state.
  int FCaret = 0; // the reading caret while in play mode
  int FSentStart = 0;
  int FSentEnd = 0;
  bool FSentenceSelected = false;
  int FWordStart = 0;
  int FWordEnd = 0;
  int FClipEnd = 0; // reading stops here (RangeControl)
  // The editor as it was when play mode began.
  TRichViewStatus PrevRVStatus;
  // The text last given out and the document position of each of its characters.
  QString FGivenText;
  std::vector<int> FGivenMap;
  int FGivenCursor = 1;
  // Mouse position kept by SavePosition.
  int FBackupCurPos = -1;
  QChar FLastKeyPressed = QChar(0);
};
