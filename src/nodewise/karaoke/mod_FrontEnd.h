#pragma once

// The reading front-end: what the karaoke controller (mod_SmartKaraoke.h) sees of a text.
//
// Contract
// - A front-end walks one text sentence by sentence. The controller asks it for the current
//   sentence (SelectCurrSentence, SelectNextSentence, SelectPrevSentence), for the text to speak
//   (Sentence, SentenceTail) and moves the word highlight with SetCursor as the voice reports
//   positions. Cursor is 1-based and counts in the text the front-end last gave out as sentence
//   text; a value outside that text is ignored by the concrete front-ends.
// - PlayMode on runs EnterPlayMode (the text becomes a read-only view whose clicks report to
//   OnClick); off runs LeavePlayMode, which puts the text back exactly as it was. A front-end
//   whose EnterPlayMode finds nothing to read switches play mode off again at once; the nested
//   change raises its own OnModeChange and the outer one raises none.
// - Events are std::function members, raised on the main thread; nothing happens when one is
//   unset. This class knows no widget: a concrete front-end is given what it needs to show.
//
// Colours are TColor values (red in the low byte).

#include "TColor.h"

#include <QChar>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class TVoiceStylesProvider;

class TFrontEnd {
public:
  TFrontEnd() = default;
  virtual ~TFrontEnd() = default;
  TFrontEnd(const TFrontEnd&) = delete;
  TFrontEnd& operator=(const TFrontEnd&) = delete;

  // ---- State ----
  bool PlayMode() const { return FPlayMode; }
  void SetPlayMode(bool Value);
  bool Paused() const { return FPaused; }
  void SetPaused(bool Value);
  bool Enabled() { return GetEnabled(); }
  int Cursor() { return GetCursor(); }

  bool RangeControl = false;   // reading stops at the end of the selection made before it began
  bool TypingMode = false;     // the last change came from typing
  bool SepAfterWord = false;   // the last typed key was a separator: a word was just finished
  bool RestartOnClick = false; // a click into the text while reading restarts reading there
  bool HighlightSentences = true;
  bool HighlightWords = true;
  // The front-end can tell where sentences begin and end.
  bool HasBoundaries = false;
  TVoiceStylesProvider* VoiceStylesProvider = nullptr; // not owned

  TColor WordForeground() const { return FWordForeground; }
  TColor WordBackground() const { return FWordBackground; }
  TColor SentenceForeground() const { return FSentenceForeground; }
  TColor SentenceBackground() const { return FSentenceBackground; }

  // Characters that separate words; the NUL character is one of them.
  QString WhiteSpaces() const { return FWhiteSpaces; }
  void SetWhiteSpaces(const QString& Value) { FWhiteSpaces = Value; }
  // Characters that end a sentence.
  QString SentenceSeps() const { return FSentenceSep; }
  void SetSentenceSeps(const QString& Value) { FSentenceSep = Value; }
  bool IsSentenceSep(QChar Ch) const { return FSentenceSep.contains(Ch); }

  // ---- Texts ----
  QString CurrentWord() { return GetCurrentWord(); }
  QString Sentence() { return GetSentence(); }
  QString SentenceTail() { return GetSentenceTail(); }
  QString SelectedText() { return GetSelectedText(); }
  QString FullText() { return GetFullText(); }

  // ---- Parameters for the owner's use: one value per name, names compared without case ----
  void ClearParams() { FParamsList.clear(); }
  void AddParam(const QString& aParamName, const QString& aValue);
  int GetParamCount() const { return int(FParamsList.size()); }
  QString GetParamValue(const QString& aParamName) const;
  QString GetParamNameFromIndex(int aParamIndex) const;
  QString GetParamValueFromIndex(int aParamIndex) const;

  // ---- Events ----
  std::function<void()> OnClick;
  std::function<void(QChar KeyPressed, const QString& WordToCursor)> OnKeyEcho;
  std::function<void(int ErrorCode)> OnError; // never raised by the front-ends of this program
  std::function<void()> OnModeChange;
  std::function<void()> OnPauseChange;
  std::function<void(const QString& Line)> OnLog;

  // ---- Operations, in the order of the original slots ----
  virtual bool GetEnabled() { return FEnabled; }
  virtual void SetEnabled(bool Value);
  virtual int GetCursor() { return FCursor; }
  virtual void SetCursor(int Value) { FCursor = Value; }
  virtual void DoModeChange();
  virtual void DoPauseChange();
  virtual QString GetCurrentWord() = 0;
  virtual QString GetSentence() = 0;
  virtual QString GetSentenceTail() = 0;
  virtual QString GetSelectedText() = 0;
  virtual QString GetFullText() = 0;
  virtual void EnterPlayMode() = 0;
  virtual void LeavePlayMode() = 0;
  virtual void SetWordForeground(TColor Value) { FWordForeground = Value; }
  virtual void SetWordBackground(TColor Value) { FWordBackground = Value; }
  virtual void SetSentenceBackground(TColor Value) { FSentenceBackground = Value; }
  virtual void SetSentenceForeground(TColor Value) { FSentenceForeground = Value; }
  virtual bool IsFirstSentence() = 0;
  virtual bool IsLastSentence() = 0;
  virtual bool SelectCurrSentence(bool ViewSelection) = 0;
  // False when there is no next sentence.
  virtual bool SelectNextSentence(bool ViewSelection) = 0;
  virtual bool SelectPrevSentence(bool ViewSelection) = 0;
  virtual bool IsAtBegin() { return false; }
  virtual bool IsAtEnd() { return false; }
  virtual bool SelectionExists() = 0;
  // Remember the mouse position and the scroll state; RestorePosition puts the caret on the word
  // the remembered mouse position points at.
  virtual void SavePosition() = 0;
  virtual void RestorePosition() = 0;
  virtual void GotoBegin() = 0;
  virtual void GotoEnd() = 0;
  virtual void GotoSelectionBegin() = 0;
  virtual void GotoSelectionEnd() = 0;
  virtual QString GetWordAtCursor(int& OffsetInWord);
  virtual void PositionInCurrentWord(int /*OffsetInWord*/) {}
  virtual QString GetLastTypedSentence() { return {}; }

protected:
  void DoLog(const QString& Line) const {
    if (OnLog)
      OnLog(Line);
  }

  int FCursor = 0;

private:
  bool FPlayMode = false;
  bool FPaused = false;
  bool FEnabled = true;
  TColor FWordForeground = 0xFF0000;     // blue
  TColor FWordBackground = 0x00FF00;     // lime
  TColor FSentenceForeground = 0x000000; // black
  TColor FSentenceBackground = 0x00FFFF; // yellow
  QString FWhiteSpaces = QStringLiteral(" \t") + QChar(0x00A0) + QChar(0);
  QString FSentenceSep = QStringLiteral(".!?");
  std::vector<std::pair<QString, QString>> FParamsList;
};
