/*
 * Answers questions about single positions of a QTextDocument: whether each is a character, white
 * space, a line end or a picture, and what style colour it has. It also moves one position over
 * the document to find sentence, word and colour-run boundaries. The position questions read the
 * document through LoadBlock, which keeps the last block's text and, once FragmentAt needs them,
 * its fragments, so repeated questions near one place do not search the document again. The
 * searches are built from IsSentenceBreakBefore, IsContentAt and IsWordCharAt, and they only
 * change FPos.
 */
#include "TRichViewScanner.h"

#include "TRichEdit.h"

#include <QTextDocument>
#include <QTextImageFormat>

#include <algorithm>

namespace {

constexpr char16_t ObjectChar = 0xFFFC;
constexpr char16_t CellBorder = 0xFDD0;
constexpr char16_t TableEnd = 0xFDD1;
constexpr char16_t LineSeparator = 0x2028;

// Closing quotes and brackets that may stand between a sentence separator and the white space
// that ends the sentence: 'He said "yes." Then'.
bool IsCloser(QChar c) {
  switch (c.unicode()) {
  case u'"':
  case u'\'':
  case u')':
  case u']':
  case u'}':
  case 0x00BB: // »
  case 0x2019: // ’
  case 0x201D: // ”
    return true;
  default:
    return false;
  }
}

// Only code units below 256 can be separators: the listed control, space and other code units,
// plus the ASCII punctuation in the string; from 256 up the answer is always false.
bool IsSeparatorChar(QChar c) {
  const char16_t u = c.unicode();
  if (u >= 256)
    return false;
  switch (u) {
  case 0x00:
  case u'\t':
  case u'\n':
  case u'\r':
  case u' ':
  case 0x82:
  case 0x84:
  case 0x85:
  case 0x91:
  case 0x92:
  case 0x93:
  case 0x94:
  case 0xA0:
    return true;
  default:
    return QByteArrayView("!\"'()*+,-./:;<=>?[\\]{}").contains(char(u));
  }
}

bool InColors(const std::vector<TColor>& Colors, TColor c) {
  return std::find(Colors.begin(), Colors.end(), c) != Colors.end();
}

} // namespace

// ---------------------------------------------------------------------------------------------

void TImageAliases::AddImageAlias(const QString& ImageTag, const QString& ReadString) {
  for (TImageAlias& a : FAliases) {
    if (a.ImageTag == ImageTag) {
      a.ReadString = ReadString;
      return;
    }
  }
  FAliases.push_back({ImageTag, ReadString});
}

QString TImageAliases::GetReadString(const QString& ImageTag) const {
  for (const TImageAlias& a : FAliases)
    if (a.ImageTag == ImageTag)
      return a.ReadString;
  return {};
}

// ---------------------------------------------------------------------------------------------

TRichViewScanner::TRichViewScanner(const QTextDocument& Doc, const TImageAliases& Aliases,
                                   const QString& WhiteSpaces, const QString& SentenceSep,
                                   const std::vector<TRichTextStyle>* Styles)
    : FDoc(Doc), FAliases(Aliases), FWhiteSpaces(WhiteSpaces), FSentenceSep(SentenceSep),
      FStyles(Styles), FCount(std::max(1, Doc.characterCount())) {}

const QStringList& TRichViewScanner::AbbreviationList() {
  // Italian and English forms met in school texts; a point after them is part of the word.
  static const QStringList List = {
      QStringLiteral("sig"),  QStringLiteral("sigg"),  QStringLiteral("sig.ra"),
      QStringLiteral("dott"), QStringLiteral("prof"),  QStringLiteral("ing"),
      QStringLiteral("avv"),  QStringLiteral("arch"),  QStringLiteral("geom"),
      QStringLiteral("rag"),  QStringLiteral("on"),    QStringLiteral("sen"),
      QStringLiteral("es"),   QStringLiteral("ecc"),   QStringLiteral("pag"),
      QStringLiteral("pagg"), QStringLiteral("cap"),   QStringLiteral("vol"),
      QStringLiteral("fig"),  QStringLiteral("nr"),    QStringLiteral("n"),
      QStringLiteral("ca"),   QStringLiteral("cfr"),   QStringLiteral("mr"),
      QStringLiteral("mrs"),  QStringLiteral("ms"),    QStringLiteral("dr"),
      QStringLiteral("st"),   QStringLiteral("etc"),   QStringLiteral("vs"),
      QStringLiteral("e.g"),  QStringLiteral("i.e"),   QStringLiteral("p"),
      QStringLiteral("pp"),   QStringLiteral("s.p.a"), QStringLiteral("S.r.l")};
  return List;
}

void TRichViewScanner::SetPosition(int Value) {
  // The constructor makes FCount at least 1, so the range 0 .. FCount − 1 is never empty.
  FPos = std::clamp(Value, 0, FCount - 1);
}

bool TRichViewScanner::NextStep() {
  if (FPos >= FCount - 1)
    return false;
  ++FPos;
  return true;
}

bool TRichViewScanner::PrevStep() {
  if (FPos <= 0)
    return false;
  --FPos;
  return true;
}

// The first step comes before any check, so the current position itself is never tested; if the
// end comes first, the result is false and the position may rest on a non-character.
bool TRichViewScanner::NextChar() {
  bool ok = false;
  do
    ok = NextStep();
  while (ok && !IsChar());
  return ok;
}

bool TRichViewScanner::PrevChar() {
  bool ok = false;
  do
    ok = PrevStep();
  while (ok && !IsChar());
  return ok;
}

// ---- Reading the document ----

void TRichViewScanner::LoadBlock(int P) const {
  // A cached block covers its start through its line end, so any position in that range needs no
  // search.
  if (P >= FBlockStart && P <= FBlockEnd)
    return;
  FBlock = FDoc.findBlock(P);
  if (!FBlock.isValid()) {
    FBlockStart = 0;
    FBlockEnd = -1;
    FBlockText.clear();
    return;
  }
  FBlockStart = FBlock.position();
  // A block's length counts its line end, so this is the line-end position: a block at 10 with 4
  // characters of text has length 5 and line end 14.
  FBlockEnd = FBlockStart + FBlock.length() - 1;
  FBlockText = FBlock.text();
  FFragmentsLoaded = false;
}

QChar TRichViewScanner::CharAt(int P) const {
  if (P < 0 || P >= FCount)
    return QChar(0);
  LoadBlock(P);
  // Text positions come from the cached block text; the line end is not part of
  // QTextBlock::text(), so it falls back to the document.
  if (P >= FBlockStart && P < FBlockEnd && P - FBlockStart < FBlockText.size())
    return FBlockText.at(P - FBlockStart);
  return FDoc.characterAt(P);
}

const TRichViewScanner::TFragment* TRichViewScanner::FragmentAt(int P) const {
  if (P < 0 || P >= FCount)
    return nullptr;
  LoadBlock(P);
  if (!FBlock.isValid() || P >= FBlockEnd)
    return nullptr;
  if (!FFragmentsLoaded) {
    FFragments.clear();
    for (QTextBlock::iterator it = FBlock.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.isValid())
        FFragments.push_back({f.position(), f.length(), f.charFormat()});
    }
    FFragmentsLoaded = true;
  }
  // Fragments are in position order: upper_bound finds the first one starting after P, and the one
  // before it is the candidate. Example: with fragments at 10 (length 5) and 15 (length 3), P = 12
  // gives the first and P = 16 the second.
  const auto it = std::upper_bound(FFragments.begin(), FFragments.end(), P,
                                   [](int p, const TFragment& f) { return p < f.Start; });
  if (it == FFragments.begin())
    return nullptr;
  const TFragment& f = *(it - 1);
  return P < f.Start + f.Length ? &f : nullptr;
}

bool TRichViewScanner::IsLineEndAt(int P) const {
  if (P < 0 || P >= FCount)
    return false;
  LoadBlock(P);
  return P == FBlockEnd;
}

bool TRichViewScanner::IsCharAt(int P) const {
  if (P < 0 || P >= FCount || IsLineEndAt(P))
    return false;
  const char16_t c = CharAt(P).unicode();
  return c != ObjectChar && c != CellBorder && c != TableEnd && c != QChar::ParagraphSeparator;
}

bool TRichViewScanner::IsWhiteAt(int P) const {
  // Anything that is not a character, a picture included, counts as white space; IsContentAt
  // decides separately whether a picture is read.
  if (!IsCharAt(P))
    return true;
  const QChar c = CharAt(P);
  return FWhiteSpaces.contains(c) || c == QChar(LineSeparator);
}

bool TRichViewScanner::IsSentenceSepAt(int P) const {
  return IsCharAt(P) && FSentenceSep.contains(CharAt(P));
}

bool TRichViewScanner::IsSeparatorAt(int P) const {
  return IsCharAt(P) && IsSeparatorChar(CharAt(P));
}

bool TRichViewScanner::IsImageAt(int P) const {
  if (CharAt(P).unicode() != ObjectChar || IsLineEndAt(P))
    return false;
  const TFragment* f = FragmentAt(P);
  return f && f->Format.isImageFormat();
}

QString TRichViewScanner::ImageAliasAt(int P) const {
  if (FAliases.IsEmpty() || !IsImageAt(P))
    return {};
  return FAliases.GetReadString(FragmentAt(P)->Format.toImageFormat().name());
}

QString TRichViewScanner::ImageTextAt(int P) const {
  if (!IsImageAt(P))
    return {};
  return FragmentAt(P)->Format.stringProperty(QTextFormat::ImageAltText).trimmed();
}

bool TRichViewScanner::InFilter(int P) const {
  return !FColorFilter || InColors(*FColorFilter, ItemColorAt(P));
}

bool TRichViewScanner::IsContentAt(int P) const {
  if (FColorFilter && !InFilter(P))
    return false;
  if (IsCharAt(P))
    return !IsWhiteAt(P);
  return IsImageAt(P) && (!ImageAliasAt(P).isEmpty() || !ImageTextAt(P).isEmpty());
}

const TRichTextStyle* TRichViewScanner::StyleAt(int P) const {
  if (!FStyles || !IsCharAt(P))
    return nullptr;
  const TFragment* f = FragmentAt(P);
  if (!f || !f->Format.hasProperty(TRichEdit::StyleNoProperty))
    return nullptr;
  const int n = f->Format.intProperty(TRichEdit::StyleNoProperty);
  // The style number in the character format indexes the style list; a negative or too large
  // number means no style.
  return n >= 0 && size_t(n) < FStyles->size() ? &(*FStyles)[size_t(n)] : nullptr;
}

TColor TRichViewScanner::ItemColorAt(int P) const {
  const TRichTextStyle* s = StyleAt(P);
  return s ? s->BackColor : clNone;
}

TColor TRichViewScanner::VoiceStyleColorAt(int P) const {
  const TRichTextStyle* s = StyleAt(P);
  return s && s->VoiceStyle ? s->VoiceColor : clNone;
}

// ---- Sentences ----

bool TRichViewScanner::IsAbbreviationBefore(int PointPos) const {
  // The word before the point, points inside it included ("e.g", "s.p.a").
  int b = PointPos;
  // Walks back over word characters and points. Example: in 'vedi e.g. qui', with PointPos on the
  // last point, the walk stops after the space and the word is 'e.g'.
  while (b > 0 && IsCharAt(b - 1) && !IsWhiteAt(b - 1) &&
         (IsWordCharAt(b - 1) || CharAt(b - 1) == u'.'))
    --b;
  if (b == PointPos)
    return false;
  QString word;
  for (int p = b; p < PointPos; ++p)
    word += CharAt(p);
  // Only a single upper-case letter counts as an initial; the list comparison ignores case, so
  // 'Dott' and 'DOTT' both match.
  if (word.size() == 1 && word.at(0).isUpper())
    return true; // an initial: "J. Smith"
  return AbbreviationList().contains(word, Qt::CaseInsensitive);
}

bool TRichViewScanner::NextWordIsSmall(int P) const {
  while (P < FCount && IsCharAt(P) && IsWhiteAt(P))
    ++P;
  return IsCharAt(P) && CharAt(P).isLower();
}

bool TRichViewScanner::IsSentenceBreakBefore(int P) const {
  if (P <= 0)
    return true;
  if (P >= FCount)
    return true;
  // These come before the separator test: a line end, a picture read by alias on either side, or,
  // with a filter, a change of filter membership always breaks.
  if (IsLineEndAt(P - 1) || IsAliasPictureAt(P - 1) || IsAliasPictureAt(P))
    return true;
  if (FColorFilter && InFilter(P - 1) != InFilter(P))
    return true;
  // A separator, perhaps closed by quotes or brackets, then white space.
  if (IsContentAt(P) || !IsCharAt(P - 1) || IsWhiteAt(P - 1))
    return false;
  int k = P - 1;
  // Example: in 'yes." Then', with P on the space, k starts on the quote and steps back to the
  // point, a sentence separator. 'Then' does not start in lower case and 'yes' is no abbreviation,
  // so the break lies before the space.
  while (k > 0 && IsCharAt(k) && IsCloser(CharAt(k)) && !IsSentenceSepAt(k))
    --k;
  if (!IsSentenceSepAt(k))
    return false;
  if (CharAt(k) == u'.') {
    // "..." and "Sig. Rossi" and "ecc. e poi" go on.
    if (!IsLineEndAt(P) && NextWordIsSmall(P))
      return false;
    if (IsAbbreviationBefore(k))
      return false;
  }
  return true;
}

bool TRichViewScanner::SearchSentenceEndBackward() {
  int p = FPos;
  while (p > 0 && !IsSentenceBreakBefore(p))
    --p;
  FPos = p;
  return p > 0;
}

bool TRichViewScanner::SearchSentenceEndForward() {
  const int start = FPos;
  int lastContent = -1;
  int p = start;
  // The start itself is skipped, and no break counts until something read has been seen, so
  // leading white space and boundaries are passed over.
  for (; p < FCount; ++p) {
    if (p > start && IsSentenceBreakBefore(p) && lastContent >= 0)
      break;
    if (IsContentAt(p))
      lastContent = p;
  }
  if (lastContent < 0) {
    FPos = FCount - 1;
    return false;
  }
  // The end lies just after the last read position, so trailing white space stays out; the result
  // is true only when a boundary, not the document end, stopped the loop.
  FPos = lastContent + 1;
  return p < FCount;
}

bool TRichViewScanner::SearchFirstValidChar() {
  while (FPos < FCount - 1 && !IsContentAt(FPos))
    ++FPos;
  return IsContentAt(FPos);
}

// ---- Words ----

bool TRichViewScanner::SearchWordBegin() {
  int p = FPos;
  // When the position is off a word, the one before is tried, so a caret right after a word still
  // finds it.
  if (!IsWordCharAt(p)) {
    if (!IsWordCharAt(p - 1))
      return false;
    --p;
  }
  while (p > 0 && IsWordCharAt(p - 1))
    --p;
  FPos = p;
  return true;
}

bool TRichViewScanner::SearchWordEnd() {
  const int start = FPos;
  if (IsAliasPictureAt(start) || (IsImageAt(start) && !ImageTextAt(start).isEmpty())) {
    FPos = start + 1;
    return true;
  }
  int last = -1;
  int p = start;
  // Separators inside the run stay in the word because last only moves on non-separators:
  // 'l'acqua,' ends after the final 'a', before the comma. If the run holds only separators, the
  // position stays at start.
  while (p < FCount && IsCharAt(p) && !IsWhiteAt(p)) {
    if (!IsSeparatorAt(p))
      last = p;
    ++p;
  }
  FPos = last >= 0 ? last + 1 : start;
  return true;
}

// ---- Colours ----

bool TRichViewScanner::SearchColorBeginForward(const std::vector<TColor>& Colors) {
  // The loop compares each position with the one before, so it cannot report a run that starts at
  // 0; this check covers that case.
  if (FPos == 0 && InColors(Colors, ItemColorAt(0)))
    return true;
  for (int p = FPos + 1; p < FCount; ++p) {
    if (InColors(Colors, ItemColorAt(p)) && !InColors(Colors, ItemColorAt(p - 1))) {
      FPos = p;
      return true;
    }
  }
  FPos = FCount - 1;
  return false;
}

bool TRichViewScanner::SearchColorEndForward(const std::vector<TColor>& Colors) {
  for (int p = FPos + 1; p < FCount; ++p) {
    if (!InColors(Colors, ItemColorAt(p)) && InColors(Colors, ItemColorAt(p - 1))) {
      FPos = p;
      return true;
    }
  }
  FPos = FCount - 1;
  return false;
}

bool TRichViewScanner::SearchColorBeginBackward(const std::vector<TColor>& Colors) {
  // The backward searches stop at p = 1, so a run that begins or ends at 0 is not found, and on
  // failure the position stays where it was.
  for (int p = FPos - 1; p > 0; --p) {
    if (InColors(Colors, ItemColorAt(p)) && !InColors(Colors, ItemColorAt(p - 1))) {
      FPos = p;
      return true;
    }
  }
  return false;
}

bool TRichViewScanner::SearchColorEndBackward(const std::vector<TColor>& Colors) {
  for (int p = FPos - 1; p > 0; --p) {
    if (!InColors(Colors, ItemColorAt(p)) && InColors(Colors, ItemColorAt(p - 1))) {
      FPos = p;
      return true;
    }
  }
  return false;
}
