/*
 * Turns a rich-text document into sentences and words a voice can read, and keeps track of where
 * the reading is. Each query builds a fresh TRichViewScanner through NewScanner, so only the
 * reading-state fields carry over between calls. Outside play mode the caret and selection live in
 * the view (FView, or the owned TOwnView when none is set). Inside play mode the front-end keeps
 * its own caret, FCaret, and marks the sentence and word through the view's highlight calls.
 * GetSentence builds the spoken text together with a map from each of its characters to a document
 * position, and SetCursor later uses that map to turn the voice's reported offsets back into a
 * word to light.
 */
#include "mod_RichViewFrontEnd.h"

#include "TRichEdit.h"
#include "mod_VoiceStyles.h"

#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

// The selection of a front-end that has no view: nothing is shown.
class TRichViewFrontEnd::TOwnView : public TReadingView {
public:
  void GetSelection(int& Anchor, int& Caret) const override {
    Anchor = FAnchor;
    Caret = FCaret;
  }
  void SetSelection(int Anchor, int Caret) override {
    FAnchor = Anchor;
    FCaret = Caret;
  }
  bool ReadOnly() const override { return FReadOnly; }
  void SetReadOnly(bool Value) override { FReadOnly = Value; }
  void ShowSentence(int, int, TColor, TColor) override {}
  void ShowWord(int, int, TColor, TColor) override {}

private:
  // The selection is stored exactly as given, without clamping; Selection clamps it when it is
  // read.
  int FAnchor = 0;
  int FCaret = 0;
  bool FReadOnly = false;
};

// Copies the view's selection into StartPosition/EndPosition and copies its read-only flag.
void TRichViewStatus::GetFrom(const TReadingView& View) {
  View.GetSelection(StartPosition, EndPosition);
  ReadOnly = View.ReadOnly();
}

// With RestoreSelection false, the view keeps its current selection and only the read-only flag is
// put back.
void TRichViewStatus::ApplyTo(TReadingView& View, bool RestoreSelection) const {
  if (RestoreSelection)
    View.SetSelection(StartPosition, EndPosition);
  View.SetReadOnly(ReadOnly);
}

// FView starts at the owned view, so it is never null. HasBoundaries makes the controller select
// the sentence at the caret again each time it starts reading.
TRichViewFrontEnd::TRichViewFrontEnd() : FOwnView(std::make_unique<TOwnView>()) {
  HasBoundaries = true;
  FView = FOwnView.get();
}

TRichViewFrontEnd::~TRichViewFrontEnd() {
  // The view and the document outlive the front-end only if play mode is left first.
  FConnections.reset();
  if (PlayMode() && FEdit)
    SetPlayMode(false);
}

void TRichViewFrontEnd::SetRichViewEdit(TRichEdit* Edit) {
  // Setting the same editor does nothing. Otherwise play mode is switched off while the old editor
  // is still attached.
  if (Edit == FEdit)
    return;
  SetPlayMode(false);
  FConnections.reset();
  FEdit = Edit;
  if (FEdit) {
    // A fresh QObject serves as the connection's context, so resetting FConnections removes only
    // this connection from the document.
    FConnections = std::make_unique<QObject>();
    QObject::connect(FEdit->Document(), &QTextDocument::contentsChanged, FConnections.get(),
                     [this] { EditorChange(); });
  }
}

void TRichViewFrontEnd::SetView(TReadingView* View) {
  // Play mode is switched off while FView still points at the old view.
  if (PlayMode())
    SetPlayMode(false);
  FView = View ? View : FOwnView.get();
}

void TRichViewFrontEnd::AddColorFilterValue(TColor Color) {
  // The linear search keeps the list free of duplicates and keeps insertion order.
  if (std::find(FColorFilterList.begin(), FColorFilterList.end(), Color) == FColorFilterList.end())
    FColorFilterList.push_back(Color);
}

bool TRichViewFrontEnd::HasDocument() const {
  return FEdit && FEdit->Document();
}

TRichViewScanner TRichViewFrontEnd::NewScanner() const {
  // FEdit is dereferenced unchecked, so callers must only call this when HasDocument() is true.
  TRichViewScanner s(*FEdit->Document(), FImageAliases, WhiteSpaces(), SentenceSeps(),
                     &FEdit->Styles());
  if (UseColorFilter)
    s.SetColorFilter(&FColorFilterList);
  return s;
}

// ---- Caret and selection ----

void TRichViewFrontEnd::Selection(int& Anchor, int& Caret) const {
  FView->GetSelection(Anchor, Caret);
  // characterCount includes the document's final paragraph separator, so last is the position just
  // after the last real character. Example: the text "Hi" has characterCount 3, so positions clamp
  // to 0..2. With no document, both become 0.
  const int last = HasDocument() ? std::max(0, FEdit->Document()->characterCount() - 1) : 0;
  Anchor = std::clamp(Anchor, 0, last);
  Caret = std::clamp(Caret, 0, last);
}

int TRichViewFrontEnd::Caret() const {
  // In play mode the reading caret is independent of the view. Otherwise the caret is the view's
  // clamped caret.
  if (PlayMode())
    return FCaret;
  int anchor = 0, caret = 0;
  Selection(anchor, caret);
  return caret;
}

void TRichViewFrontEnd::SetCaret(int P) {
  // Outside play mode the view's selection collapses onto P. P is not clamped here.
  if (PlayMode())
    FCaret = P;
  else
    FView->SetSelection(P, P);
}

int TRichViewFrontEnd::GetCurrentPosition() const {
  return HasDocument() ? Caret() : 0;
}

void TRichViewFrontEnd::SetCurrentPosition(int Position) {
  if (!HasDocument())
    return;
  // The caret lands wherever the scanner's SetPosition places it, which is not necessarily
  // Position itself.
  TRichViewScanner s = NewScanner();
  s.SetPosition(Position);
  SetCaret(s.Position());
}

void TRichViewFrontEnd::Advance(int Steps) {
  // Steps are document positions, not spoken characters.
  SetCurrentPosition(GetCurrentPosition() + Steps);
}

bool TRichViewFrontEnd::SelectionExists() {
  if (!HasDocument())
    return false;
  int anchor = 0, caret = 0;
  Selection(anchor, caret);
  // The comparison is made after clamping, so a selection lying wholly past the end counts as
  // empty.
  return anchor != caret;
}

// ---- Texts ----

QString TRichViewFrontEnd::BuildSpokenText(int From, int To, std::vector<int>* Map) const {
  QString text;
  if (Map)
    Map->clear();
  if (!HasDocument())
    return text;
  TRichViewScanner s = NewScanner();
  // Keeps text and Map in step, one Map entry per appended character, with docPos repeated across
  // a piece. Example: the alias "smile" at position 7 adds five entries of 7, and a style tag adds
  // entries of -1 so SetCursor can skip them.
  const auto append = [&](const QString& piece, int docPos) {
    text += piece;
    if (Map)
      Map->insert(Map->end(), size_t(piece.size()), docPos);
  };
  TVoiceStyle* pending = nullptr; // the style whose end tag is owed
  // styled turns true once a begin tag has been written. lastFlag and lastColor hold the previous
  // character's voice colour, so tags are written only where that colour changes.
  bool styled = false;
  TColor lastColor = clNone;
  bool lastFlag = false;
  bool first = true;
  // From is clamped to 0 and the loop stops at the scanner's Count; To is exclusive.
  for (int p = std::max(0, From); p < To && p < s.Count(); ++p) {
    const QString alias = s.ImageAliasAt(p);
    // An alias takes precedence over the picture's alternative text.
    if (!alias.isEmpty()) {
      append(alias, p);
      continue;
    }
    if (s.IsImageAt(p)) {
      const QString alt = s.ImageTextAt(p);
      // The alternative text is padded with one blank on each side so it does not run into
      // neighbouring words; CountChars counts those two blanks as well.
      if (!alt.isEmpty())
        append(QLatin1Char(' ') + alt + QLatin1Char(' '), p);
      continue;
    }
    if (!s.IsCharAt(p)) {
      // A cell border or line end inside the range (selected or whole texts): keep words apart.
      if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        append(QStringLiteral("\n"), p);
      continue;
    }
    // Tags are written only when a provider is set. The first character always opens a style;
    // later characters open one only where the colour changes. Example: red "ab" followed by
    // uncoloured "c" gives begin(red) a b, then end(red) begin(base) c, then end(base).
    if (VoiceStylesProvider) {
      const TColor color = s.VoiceStyleColorAt(p);
      const bool flag = color != clNone;
      if (first || flag != lastFlag || color != lastColor) {
        TVoiceStyle* style = flag ? VoiceStylesProvider->GetStyleFromColor(color)
                                  : VoiceStylesProvider->GetBaseStyle();
        // A null style writes nothing, so the previous style stays open and its end tag is still
        // owed.
        if (style) {
          const QString tags =
              (styled && pending ? pending->GetEndTag() : QString()) + style->GetBeginTag();
          append(tags, -1);
          pending = style;
          styled = true;
        }
      }
      first = false;
      lastFlag = flag;
      lastColor = color;
    }
    QChar c = s.CharAt(p);
    // These characters are replaced one for one by a blank, which keeps one map entry per
    // character.
    if (c == QChar(QChar::LineSeparator) || c == QChar(QChar::Nbsp))
      c = QLatin1Char(' ');
    append(QString(c), p);
  }
  // The last opened style is closed at the end of the text.
  if (styled && pending)
    append(pending->GetEndTag(), -1);
  return text;
}

int TRichViewFrontEnd::CountChars(int From, int To) const {
  if (!HasDocument())
    return 0;
  TRichViewScanner s = NewScanner();
  int n = 0;
  // Each position adds its width in the spoken text, style tags excluded: the alias length, the
  // alternative text plus two blanks, 1 for a character, and 0 for anything else.
  for (int p = std::max(0, From); p < To && p < s.Count(); ++p) {
    const QString alias = s.ImageAliasAt(p);
    if (!alias.isEmpty())
      n += int(alias.size());
    else if (s.IsImageAt(p))
      n += s.ImageTextAt(p).isEmpty() ? 0 : int(s.ImageTextAt(p).size()) + 2;
    else if (s.IsCharAt(p))
      ++n;
  }
  return n;
}

int TRichViewFrontEnd::AdvanceChars(int From, int N) const {
  // N counts spoken characters, and N <= 0 returns From unchanged.
  if (!HasDocument() || N <= 0)
    return From;
  TRichViewScanner s = NewScanner();
  int p = std::max(0, From);
  // Subtracts each position's width until N is used up or position Count-1 is reached, and returns
  // the position after the one that used up N. Example: from 10 with N=3 over plain characters,
  // the result is 13. A wide position such as an alias is passed over whole, so the result can
  // overshoot N.
  for (; p < s.Count() - 1 && N > 0; ++p)
    N -= CountChars(p, p + 1);
  return p;
}

TRichViewFrontEnd::TRange TRichViewFrontEnd::WordAt(int P) const {
  TRichViewScanner s = NewScanner();
  s.SetPosition(P);
  // An alias picture is a word one position long. When no word begins at P, the result is an empty
  // range at P.
  if (s.IsAliasPictureAt(P))
    return {P, P + 1};
  if (!s.SearchWordBegin())
    return {P, P};
  const int start = s.Position();
  s.SearchWordEnd();
  return {start, s.Position()};
}

QString TRichViewFrontEnd::GetCurrentWord() {
  if (!HasDocument())
    return {};
  const TRange w = WordAt(Caret());
  // The word is taken through BuildSpokenText, so a picture is read by its alias or its
  // alternative text.
  return BuildSpokenText(w.Start, w.End);
}

QString TRichViewFrontEnd::GetWordAtCursor(int& OffsetInWord) {
  OffsetInWord = 0;
  if (!HasDocument())
    return {};
  const TRange w = WordAt(Caret());
  if (w.Start == w.End)
    return {};
  // The offset is 1-based in spoken characters and capped at the word's end. Example: a caret at
  // the word's start gives 1, and a caret two plain characters in gives 3.
  OffsetInWord = 1 + CountChars(w.Start, std::min(Caret(), w.End));
  return BuildSpokenText(w.Start, w.End);
}

void TRichViewFrontEnd::PositionInCurrentWord(int OffsetInWord) {
  if (!HasDocument())
    return;
  TypingMode = false;
  SepAfterWord = false;
  const TRange w = WordAt(Caret());
  // OffsetInWord is added as document positions to the word's start, with a negative value treated
  // as 0, and the result is capped at the word's end.
  SetCaret(std::min(w.Start + std::max(0, OffsetInWord), w.End));
}

QString TRichViewFrontEnd::GetSelectedText() {
  if (!HasDocument())
    return {};
  int anchor = 0, caret = 0;
  Selection(anchor, caret);
  return BuildSpokenText(std::min(anchor, caret), std::max(anchor, caret));
}

QString TRichViewFrontEnd::GetFullText() {
  if (!HasDocument())
    return {};
  // The full text stops before the final paragraph separator.
  return BuildSpokenText(0, FEdit->Document()->characterCount() - 1);
}

QString TRichViewFrontEnd::GetSentence() {
  // The previous text and map are cleared first, so SetCursor ignores reports until the new text
  // exists.
  FGivenText.clear();
  FGivenMap.clear();
  if (!HasDocument())
    return {};
  TRange r{FSentStart, FSentEnd};
  // The marked sentence is used when there is one; otherwise the sentence at the caret. Under
  // RangeControl the end is cut at FClipEnd.
  if (!FSentenceSelected)
    r = FindSentence(Caret());
  if (RangeControl)
    r.End = std::min(r.End, FClipEnd);
  // The text starts FCursor-1 spoken characters into the sentence, so a resumed reading gets only
  // the rest. SetCursor subtracts FGivenCursor from each value it receives: with FCursor 5, a
  // value of 5 is the text's first character.
  const int from = AdvanceChars(r.Start, FCursor - 1);
  FGivenCursor = std::max(1, FCursor);
  // std::max keeps the range from inverting when the advance runs past the clipped end.
  FGivenText = BuildSpokenText(from, std::max(from, r.End), &FGivenMap);
  // A new speech lights its first word even when it is the word lit last (after a pause).
  FWordStart = FWordEnd = from;
  return FGivenText;
}

QString TRichViewFrontEnd::GetSentenceTail() {
  // GetSentence already starts at FCursor, so the tail and the sentence are the same text here.
  return GetSentence();
}

// ---- Sentences ----

TRichViewFrontEnd::TRange TRichViewFrontEnd::FindSentence(int P, bool* Inside) const {
  TRichViewScanner s = NewScanner();
  s.SetPosition(P);
  TRange r;
  // An alias picture is a sentence on its own. Otherwise the range runs from the first valid
  // character after the previous sentence end up to the next sentence end.
  if (s.IsAliasPictureAt(s.Position())) {
    r = {s.Position(), s.Position() + 1};
  } else {
    s.SearchSentenceEndBackward();
    s.SearchFirstValidChar();
    r.Start = s.Position();
    s.SearchSentenceEndForward();
    r.End = std::max(r.Start, s.Position());
  }
  if (Inside)
    *Inside = r.Start < r.End && P <= r.End;
  return r;
}

bool TRichViewFrontEnd::IsReadable(int From, int To) const {
  TRichViewScanner s = NewScanner();
  // True at the first position that is content and either a word character or a picture; blanks
  // and punctuation alone are not readable.
  for (int p = From; p < To && p < s.Count(); ++p)
    if (s.IsContentAt(p) && (s.IsWordCharAt(p) || s.IsImageAt(p)))
      return true;
  return false;
}

bool TRichViewFrontEnd::FindNextSentence(int P, TRange& Found) const {
  TRange cur = FindSentence(P);
  // When P lies in the separators before the sentence FindSentence returns, that sentence is the
  // next one. Otherwise the search starts at the first valid character after its end.
  int from = P < cur.Start ? cur.Start : -1;
  TRichViewScanner s = NewScanner();
  // Sentences of separators alone are passed over: there is nothing in them to hear.
  for (int guard = 0; guard < s.Count(); ++guard) {
    if (from < 0) {
      s.SetPosition(cur.End);
      if (!s.SearchFirstValidChar())
        return false;
      from = s.Position();
    }
    s.SetPosition(from);
    TRange r;
    if (s.IsAliasPictureAt(from)) {
      r = {from, from + 1};
    } else {
      r.Start = from;
      s.SearchSentenceEndForward();
      r.End = s.Position();
    }
    // An empty range means the end of the text. Under RangeControl, a sentence starting at or
    // after the clip end is out of reach.
    if (r.Start >= r.End)
      return false;
    if (RangeControl && r.Start >= FClipEnd)
      return false;
    if (IsReadable(r.Start, r.End)) {
      Found = r;
      return true;
    }
    cur = r;
    from = -1;
  }
  return false;
}

bool TRichViewFrontEnd::FindPrevSentence(int P, TRange& Found) const {
  TRichViewScanner s = NewScanner();
  TRange cur = FindSentence(P);
  // From inside a sentence the sentence itself is the one to read again.
  if (P > cur.Start && cur.Start < cur.End && IsReadable(cur.Start, cur.End)) {
    Found = cur;
    return true;
  }
  // Steps back from before the sentence (or from P, when P is before it), skipping non-content
  // positions. Sentences with nothing readable are passed and the search continues before their
  // start; reaching -1 means nothing lies before.
  int before = std::min(P, cur.Start) - 1;
  while (before >= 0) {
    while (before >= 0 && !s.IsContentAt(before))
      --before;
    if (before < 0)
      return false;
    const TRange r = FindSentence(before);
    if (r.Start < r.End && IsReadable(r.Start, r.End)) {
      Found = r;
      return true;
    }
    before = r.Start - 1;
  }
  return false;
}

void TRichViewFrontEnd::TurnSentenceOn(int Start, int End) {
  // Callers must call TurnSentenceOff first for a new sentence to be marked. The word range
  // collapses to Start, so the first SetCursor report always lights a word.
  if (FSentenceSelected || Start == End)
    return;
  Log(QStringLiteral("TurnSentence On"));
  FSentStart = Start;
  FSentEnd = End;
  FWordStart = FWordEnd = Start;
  if (HighlightSentences)
    FView->ShowSentence(Start, End, SentenceForeground(), SentenceBackground());
  FSentenceSelected = true;
}

void TRichViewFrontEnd::TurnSentenceOff() {
  if (!FSentenceSelected)
    return;
  Log(QStringLiteral("TurnSentence Off"));
  // Both highlights are cleared with empty ranges whatever the highlight options are.
  FView->ShowWord(0, 0, WordForeground(), WordBackground());
  FView->ShowSentence(0, 0, SentenceForeground(), SentenceBackground());
  FWordStart = FWordEnd = 0;
  FSentenceSelected = false;
}

void TRichViewFrontEnd::ShowWord(int Start, int End) {
  // The word range is recorded even when HighlightWords is off, since SetCursor compares against
  // it.
  FWordStart = Start;
  FWordEnd = End;
  if (HighlightWords)
    FView->ShowWord(Start, End, WordForeground(), WordBackground());
}

bool TRichViewFrontEnd::SelectCurrSentence(bool ViewSelection) {
  if (!HasDocument())
    return false;
  // In play mode there are three outcomes. If the marked sentence is still the one at the caret
  // and something is readable from the caret, only FCursor moves. If nothing remains to hear from
  // the caret, reading moves to the next readable sentence. Otherwise the sentence at the caret is
  // marked. Outside play mode the sentence is only recorded, and selected in the view when asked.
  int caret = Caret();
  bool inside = false;
  TRange r = FindSentence(caret, &inside);
  if (PlayMode() && FSentenceSelected && r.Start == FSentStart && r.End == FSentEnd && inside &&
      IsReadable(std::max(caret, r.Start), r.End)) {
    // The sentence marked already: reading goes on from the caret.
    FCursor = CountChars(r.Start, std::max(caret, r.Start)) + 1;
    return true;
  }
  TurnSentenceOff();
  if (PlayMode() && (!inside || !IsReadable(std::max(caret, r.Start), r.End))) {
    // Nothing to hear from the caret on in this sentence: the next one is the current one.
    TRange next;
    // A caret in the separators before a readable sentence reads that sentence instead of skipping
    // it.
    if (caret < r.Start && r.Start < r.End && IsReadable(r.Start, r.End)) {
      next = r;
    } else if (!FindNextSentence(caret, next)) {
      return false;
    }
    r = next;
    caret = r.Start;
    inside = true;
  }
  if (!inside)
    return false;
  caret = std::max(caret, r.Start);
  // FCursor is the caret's 1-based spoken offset in the sentence. Example: a caret at Start gives
  // 1, and three plain characters in gives 4.
  FCursor = CountChars(r.Start, caret) + 1;
  if (PlayMode()) {
    FCaret = caret;
    TurnSentenceOn(r.Start, r.End);
  } else {
    FSentStart = r.Start;
    FSentEnd = r.End;
    if (ViewSelection)
      FView->SetSelection(r.Start, r.End);
  }
  return true;
}

bool TRichViewFrontEnd::SelectNextSentence(bool ViewSelection) {
  if (!HasDocument())
    return false;
  TRange r;
  bool found = false;
  // At the very start, with nothing marked yet, the first sentence is the one at the caret, not
  // the one after it.
  if (PlayMode() && !FSentenceSelected && Caret() == 0) {
    return SelectCurrSentence(false);
  }
  TurnSentenceOff();
  found = FindNextSentence(Caret(), r);
  if (!found)
    return false;
  GoToSentence(r, ViewSelection);
  return true;
}

void TRichViewFrontEnd::GoToSentence(const TRange& r, bool ViewSelection) {
  // A newly reached sentence is read from its first character.
  FCursor = 1;
  if (PlayMode()) {
    FCaret = r.Start;
    TurnSentenceOn(r.Start, r.End);
  } else {
    FSentStart = r.Start;
    FSentEnd = r.End;
    if (ViewSelection)
      FView->SetSelection(r.End, r.Start);
    else
      FView->SetSelection(r.Start, r.Start);
    FView->Focus();
  }
}

bool TRichViewFrontEnd::SelectPrevSentence(bool ViewSelection) {
  if (!HasDocument())
    return false;
  // With nothing before, the call succeeds without moving, and any marked sentence stays marked.
  if (IsFirstSentence()) {
    if (!PlayMode())
      FView->Focus();
    return true;
  }
  TurnSentenceOff();
  TRange r;
  if (!FindPrevSentence(Caret(), r))
    return false;
  GoToSentence(r, ViewSelection);
  return true;
}

bool TRichViewFrontEnd::IsFirstSentence() {
  if (!HasDocument())
    return true;
  // From inside a sentence "previous" reads it again from its start, the first sentence too:
  // only at the start of the first sentence is there nothing before.
  TRange prev;
  return !FindPrevSentence(Caret(), prev);
}

bool TRichViewFrontEnd::IsLastSentence() {
  TRange next;
  return !HasDocument() || !FindNextSentence(Caret(), next);
}

bool TRichViewFrontEnd::IsAtBegin() {
  return !HasDocument() || Caret() == 0;
}

bool TRichViewFrontEnd::IsAtEnd() {
  // characterCount-1 is the position after the last real character.
  return !HasDocument() || Caret() >= FEdit->Document()->characterCount() - 1;
}

// ---- The word highlight ----

void TRichViewFrontEnd::SetCursor(int Value) {
  if (!HasDocument() || !FSentenceSelected || !HighlightWords)
    return;
  // Example: with FGivenCursor 1, a Value of 4 reads FGivenMap[3], the document position of the
  // given text's fourth character.
  const int index = Value - FGivenCursor;
  if (index < 0 || index >= int(FGivenMap.size())) {
    Log(QStringLiteral("Position outside the sentence ignored: ") + QString::number(Value));
    return;
  }
  int p = FGivenMap[size_t(index)];
  if (p < 0)
    return; // on a style tag
  TRichViewScanner s = NewScanner();
  // Under RangeControl the search also stops at the clip end.
  const int end = std::min(FSentEnd, RangeControl ? FClipEnd : FSentEnd);
  // The voice may report the blank or the punctuation before a word.
  while (p < end && !s.IsWordCharAt(p) && !s.IsContentAt(p))
    ++p;
  while (p < end && s.IsSeparatorAt(p) && !s.IsWordCharAt(p))
    ++p;
  // Nothing word-like remains before the end, so the highlight stays where it is.
  if (p >= end)
    return;
  TRange w{p, p + 1};
  if (!s.IsImageAt(p)) {
    // Back to the word's first character when the voice reported a part of it ("15" of
    // "3.15", "ombrello" of "l'ombrello"): the word is lit once, as a whole.
    while (w.Start > FSentStart && s.IsCharAt(w.Start - 1) && !s.IsWhiteAt(w.Start - 1))
      --w.Start;
    while (w.Start < p && s.IsSeparatorAt(w.Start))
      ++w.Start;
    s.SetPosition(w.Start);
    s.SearchWordEnd();
    // The word is at least one position long even when SearchWordEnd does not move.
    w.End = std::max(w.Start + 1, s.Position());
  }
  // Repeated reports inside the same word change nothing, so the view is not redrawn for each one.
  if (w.Start == FWordStart && w.End == FWordEnd)
    return;
  // FCaret follows the lit word, so a stop without RememberSelection leaves the caret at the last
  // word heard.
  FCaret = w.Start;
  ShowWord(w.Start, w.End);
}

// ---- Play mode ----

void TRichViewFrontEnd::EnterPlayMode() {
  if (!HasDocument()) {
    SetPlayMode(false);
    return;
  }
  int anchor = 0, caret = 0;
  Selection(anchor, caret);
  // A selection at entry limits reading to it: RangeControl turns on and FClipEnd becomes its end.
  // Otherwise FClipEnd is characterCount.
  RangeControl = anchor != caret;
  Log(QStringLiteral("Save RichViewOptions"));
  PrevRVStatus.GetFrom(*FView);
  // The clamped selection replaces the one GetFrom read.
  PrevRVStatus.StartPosition = anchor;
  PrevRVStatus.EndPosition = caret;
  FClipEnd = RangeControl ? std::max(anchor, caret) : FEdit->Document()->characterCount();
  FView->SetReadOnly(true);
  FSentenceSelected = false;
  FCaret = std::min(anchor, caret);
  if (!RangeControl) {
    // Reading starts at the word of the caret.
    const TRange w = WordAt(FCaret);
    if (w.Start < w.End)
      FCaret = w.Start;
  }
  TRange any;
  // There must be something readable from the caret's sentence (or from 0, when the caret is at 0)
  // up to the clip end. With the colour filter, play mode also ends when no readable sentence
  // follows position 0 and nothing is readable from the caret's sentence.
  const bool something =
      (FCaret == 0 && IsReadable(0, FClipEnd)) || IsReadable(FindSentence(FCaret).Start, FClipEnd);
  if (!something || (UseColorFilter && !FindNextSentence(0, any) &&
                     !IsReadable(FindSentence(FCaret).Start, FClipEnd))) {
    // Nothing to read: play mode ends at once.
    SetPlayMode(false);
    FView->Focus();
  }
}

void TRichViewFrontEnd::LeavePlayMode() {
  RangeControl = false;
  TurnSentenceOff();
  Log(QStringLiteral("Restore RichViewOptions"));
  // FCaret is taken before ApplyTo may move the view's selection back to the saved one.
  const int stoppedAt = FCaret;
  PrevRVStatus.ApplyTo(*FView, RememberSelection);
  if (!RememberSelection)
    FView->SetSelection(stoppedAt, stoppedAt);
  // With the map empty, late position reports from the voice are ignored.
  FGivenText.clear();
  FGivenMap.clear();
}

void TRichViewFrontEnd::SavePosition() {
  // A view with no mouse position stores -1, and RestorePosition then does nothing.
  FBackupCurPos = FView->PositionUnderMouse();
}

void TRichViewFrontEnd::RestorePosition() {
  if (FBackupCurPos < 0 || !HasDocument())
    return;
  // The caret goes to the start of the word under the saved mouse position, or to the position
  // itself when no word is there.
  const TRange w = WordAt(FBackupCurPos);
  SetCaret(w.Start < w.End ? w.Start : FBackupCurPos);
  if (!PlayMode())
    FView->SetSelection(Caret(), Caret());
}

void TRichViewFrontEnd::GotoBegin() {
  if (HasDocument())
    SetCaret(0);
}

void TRichViewFrontEnd::GotoEnd() {
  if (HasDocument())
    SetCaret(FEdit->Document()->characterCount() - 1);
}

void TRichViewFrontEnd::GotoSelectionBegin() {
  if (!HasDocument())
    return;
  // In play mode this uses the marked sentence, or, when none is marked, the selection saved at
  // play-mode entry. Outside play mode it uses the view's current selection.
  int anchor = PrevRVStatus.StartPosition, caret = PrevRVStatus.EndPosition;
  if (PlayMode() && FSentenceSelected)
    anchor = caret = FSentStart;
  else if (!PlayMode())
    Selection(anchor, caret);
  SetCaret(std::min(anchor, caret));
}

void TRichViewFrontEnd::GotoSelectionEnd() {
  if (!HasDocument())
    return;
  int anchor = PrevRVStatus.StartPosition, caret = PrevRVStatus.EndPosition;
  if (PlayMode() && FSentenceSelected)
    anchor = caret = FSentEnd;
  else if (!PlayMode())
    Selection(anchor, caret);
  SetCaret(std::max(anchor, caret));
}

void TRichViewFrontEnd::EditorClick() {
  if (PlayMode() && OnClick)
    OnClick();
}

// ---- Typing ----

QString TRichViewFrontEnd::GetLastTypedSentence() {
  if (!HasDocument())
    return {};
  const int caret = Caret();
  if (caret < 2)
    return {};
  TRichViewScanner s = NewScanner();
  if (s.IsSentenceSepAt(caret - 2))
    return {};
  const int at = caret - 1;
  const TRange r = FindSentence(at);
  if (r.Start >= at)
    return {};
  return BuildSpokenText(r.Start, at);
}

void TRichViewFrontEnd::ReplaceLastTypedWord(const QString& OldWord, const QString& NewWord) {
  if (!HasDocument() || OldWord.isEmpty() || PlayMode())
    return;
  TypingMode = false;
  SepAfterWord = false;
  // FLastKeyPressed is 0 for the rest of this call, so the contentsChanged raised by the insert
  // below echoes no key; its previous value returns when the call ends.
  const QScopedValueRollback<QChar> noEcho(FLastKeyPressed, QChar(0));
  TRichViewScanner s = NewScanner();
  int end = Caret();
  // The word may be followed by the separator just typed.
  for (int back = 0; back < 2 && end > 0 && s.CharAt(end - 1) != OldWord.back(); ++back)
    --end;
  int start = end;
  // start moves back while the document matches OldWord from its end, and a mismatch stops the
  // walk early. Example: with "teh" followed by a blank before the caret, end steps back over the
  // blank and start moves back 3.
  for (qsizetype i = OldWord.size() - 1; i >= 0 && start > 0; --i) {
    if (s.CharAt(start - 1) != OldWord.at(i))
      break;
    --start;
  }
  if (start == end)
    return;
  // after is the number of characters that followed the word; it puts the caret back at the same
  // spot after the new word.
  const int after = Caret() - end;
  QTextCursor c(FEdit->Document());
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  const QTextCharFormat format = c.charFormat();
  // The new word takes the character format the cursor reports for the old word's span.
  c.insertText(NewWord, format);
  const int caret = c.position() + after;
  FView->SetSelection(caret, caret);
}

void TRichViewFrontEnd::EditorChange() {
  // Runs on each contentsChanged. A key recorded by EditorKeyPress is echoed with the part of the
  // current word before the caret. After a separator, the finished word is echoed whole: the caret
  // is moved back one position to read it, then restored. Example: a blank typed after "casa"
  // echoes ' ' with "casa".
  if (!PlayMode() && FLastKeyPressed != QChar(0) && OnKeyEcho) {
    const QChar key = FLastKeyPressed;
    TypingMode = true;
    SepAfterWord = HasDocument() && NewScanner().IsSeparatorAt(Caret() - 1) &&
                   NewScanner().CharAt(Caret() - 1) == key;
    if (!SepAfterWord)
      SepAfterWord = key == QLatin1Char(' ') || QStringLiteral(".,;:!?").contains(key);
    int offset = 0;
    QString word;
    if (SepAfterWord) {
      const int keep = Caret();
      SetCaret(std::max(0, keep - 1));
      word = GetWordAtCursor(offset);
      SetCaret(keep);
      offset = int(word.size()) + 1;
    } else {
      word = GetWordAtCursor(offset);
    }
    OnKeyEcho(key, word.left(std::max(0, offset - 1)));
  }
  // The key is cleared on every change, so each recorded key echoes at most once.
  FLastKeyPressed = QChar(0);
  if (OnRVChange)
    OnRVChange();
}
