#pragma once

// Walking a rich text one position at a time, to find sentences and words for reading aloud.
//
// Positions are the character positions of the component's QTextDocument (0 .. characterCount
// − 1), so that a position is also an index into QTextDocument::toPlainText(). The document
// already lays everything out in reading order: paragraphs end with a line-end position
// (U+2029), every table cell begins with a cell border (U+FDD0) and a table ends with one
// (U+FDD1), cells follow row by row and nested tables lie inside their cell. A picture is one
// position (U+FFFC). So stepping forward visits every cell of a table row by row and then the
// position after it, stepping back visits them in reverse, and the last position of a document
// is the line end of its last paragraph: one more step forward fails.
//
// What a position is:
// - a character: any text character (line ends, cell borders and objects are not);
// - white space: not a character, or a character of the white-space set (a picture is white
//   space unless it is read: it has an alias, or alternative text);
// - a line end: a paragraph end or a cell border; a sentence never runs across one;
// - a picture with an alias: read as its alias, a sentence of its own; a picture with
//   alternative text (HTML "alt") is read as that text within its sentence.
//
// Sentences end after a sentence separator followed by white space (closing quotes and
// brackets may stand between the two), at a line end, and around a picture with an alias. A
// point does not end a sentence after a known abbreviation (AbbreviationList) or a single capital
// initial, nor when the next word begins with a small letter; a separator inside a word (3.14)
// never does. Words are runs of characters between white space; separators inside a word (an
// apostrophe, a hyphen) belong to it, separators at its end do not.
//
// A scanner reads the document without changing it; it must not outlive the document, the
// alias list or the style list it was given, and a change of the document invalidates it.

#include "TColor.h"

#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>

#include <vector>

class QTextDocument;
struct TRichTextStyle;

// The words pictures are read as, by picture name (QTextImageFormat::name(): the component
// names the pictures of a document "nwpic:0", "nwpic:1", ... in reading order).
class TImageAliases {
public:
  void Clear() { FAliases.clear(); }
  // A second alias for the same picture replaces the first.
  void AddImageAlias(const QString& ImageTag, const QString& ReadString);
  // The alias of the picture, or the empty string.
  QString GetReadString(const QString& ImageTag) const;
  bool IsEmpty() const { return FAliases.empty(); }

private:
  struct TImageAlias {
    QString ImageTag;
    QString ReadString;
  };
  std::vector<TImageAlias> FAliases;
};

class TRichViewScanner {
public:
  // Styles: the component's text styles (background colours and voice styles); may be null,
  // then text has no colour and no voice style.
  TRichViewScanner(const QTextDocument& Doc, const TImageAliases& Aliases,
                   const QString& WhiteSpaces, const QString& SentenceSep,
                   const std::vector<TRichTextStyle>* Styles = nullptr);

  // Only text of these background colours is read (null: all text); a change between filtered
  // and other text is a sentence boundary.
  void SetColorFilter(const std::vector<TColor>* Colors) { FColorFilter = Colors; }

  int Position() const { return FPos; }
  // Kept within the document.
  void SetPosition(int Value);
  int Compare(int ToPosition) const { return FPos < ToPosition ? -1 : FPos > ToPosition ? 1 : 0; }
  int Count() const { return FCount; } // number of positions

  // One position on (back); false at the very end (start), where the position stays.
  bool NextStep();
  bool PrevStep();
  // Steps until the position is a character or the step fails; the last step's result.
  bool NextChar();
  bool PrevChar();
  bool IsAtBegin() const { return FPos == 0; }
  bool IsAtEnd() const { return FPos >= FCount - 1; }
  void GotoBegin() { FPos = 0; }
  void GotoEnd() { FPos = FCount - 1; }

  // ---- What the current position is ----
  bool IsChar() const { return IsCharAt(FPos); }
  QChar ItemChar() const { return IsCharAt(FPos) ? CharAt(FPos) : QChar(0); }
  bool IsWhiteSpace() const { return IsWhiteAt(FPos); }
  bool IsSentenceSep() const { return IsSentenceSepAt(FPos); }
  bool IsSeparator() const { return IsSeparatorAt(FPos); }
  bool IsLineEnd() const { return IsLineEndAt(FPos); }
  bool IsImage() const { return IsImageAt(FPos); }
  bool HasImageAlias() const { return !ImageAliasAt(FPos).isEmpty(); }
  QString ImageAlias() const { return ImageAliasAt(FPos); }
  bool HasImageText() const { return !ImageTextAt(FPos).isEmpty(); }
  // Background colour of the text style; clNone for pictures, line ends and unstyled text.
  TColor ItemColor() const { return ItemColorAt(FPos); }
  bool HasVoiceStyle() const { return VoiceStyleColorAt(FPos) != clNone; }
  TColor VoiceStyleColor() const { return VoiceStyleColorAt(FPos); }

  // The same questions about any position (false, U+0000, empty, clNone out of range).
  QChar CharAt(int P) const;
  bool IsCharAt(int P) const;
  bool IsWhiteAt(int P) const;
  bool IsSentenceSepAt(int P) const;
  bool IsSeparatorAt(int P) const;
  bool IsLineEndAt(int P) const;
  bool IsImageAt(int P) const;
  QString ImageAliasAt(int P) const;
  QString ImageTextAt(int P) const;
  bool IsAliasPictureAt(int P) const { return !ImageAliasAt(P).isEmpty(); }
  // Something is read here: a character that is not white space, or a picture that is read.
  bool IsContentAt(int P) const;
  // A character of a word: not white space and not a separator.
  bool IsWordCharAt(int P) const { return IsCharAt(P) && !IsWhiteAt(P) && !IsSeparatorAt(P); }
  TColor ItemColorAt(int P) const;
  TColor VoiceStyleColorAt(int P) const;
  // A sentence boundary lies between P − 1 and P (always at the document start).
  bool IsSentenceBreakBefore(int P) const;

  // ---- Searches (they move the position) ----
  // To the start of the sentence holding the position: the boundary before it (which may be
  // white space before the first character). False when it ran to the document start.
  bool SearchSentenceEndBackward();
  // From a sentence start, to the end of that sentence (exclusive: just after its last character
  // that is read). False when the document ended first.
  bool SearchSentenceEndForward();
  // Over white space to the first position that is read; false at the end.
  bool SearchFirstValidChar();
  // To the first character of the word at (or just before) the position; false when the position
  // is on no word.
  bool SearchWordBegin();
  // From a word start to just after its last character that is not a separator.
  bool SearchWordEnd();
  // Runs of text whose background colour is one of Colors.
  bool SearchColorBeginForward(const std::vector<TColor>& Colors);
  bool SearchColorEndForward(const std::vector<TColor>& Colors);
  bool SearchColorBeginBackward(const std::vector<TColor>& Colors);
  bool SearchColorEndBackward(const std::vector<TColor>& Colors);

  // Words after which a point does not end a sentence (lower case, without the point).
  static const QStringList& AbbreviationList();

private:
  struct TFragment {
    int Start = 0;
    int Length = 0;
    QTextCharFormat Format;
  };
  void LoadBlock(int P) const;
  const TFragment* FragmentAt(int P) const;
  const TRichTextStyle* StyleAt(int P) const;
  bool IsAbbreviationBefore(int PointPos) const;
  bool NextWordIsSmall(int P) const;

  const QTextDocument& FDoc;
  const TImageAliases& FAliases;
  QString FWhiteSpaces;
  QString FSentenceSep;
  const std::vector<TRichTextStyle>* FStyles;
  const std::vector<TColor>* FColorFilter = nullptr;
  bool InFilter(int P) const;
  int FCount = 1;
  int FPos = 0;
  // The block last looked at, with its text and fragments: most questions are about positions
  // near the last one.
  mutable QTextBlock FBlock;
  mutable int FBlockStart = 0;
  mutable int FBlockEnd = -1; // position of its line end
  mutable QString FBlockText;
  mutable std::vector<TFragment> FFragments;
  mutable bool FFragmentsLoaded = false;
};
