#pragma once

// A source text and a rewritten copy of it, side by side, with the source position that every
// character of the copy stands for.
//
// Text is rewritten before it is spoken (tags inserted, line breaks replaced, marks swapped for
// engine markup); a synthesiser reports positions in the text it was given, and the mapper turns
// them back into positions of the source so that the right word is highlighted.
//
// Positions are 1-based and count UTF-16 code units, in both texts.
//
// The map: entry i (0-based) belongs to rewritten character i + 1. A non-negative entry is the
// source position the character was copied from. A negative entry marks an inserted character and
// holds the negated source position it is attached to: an insertion is attached to the character
// that it pushes to the right, or to the last character when it goes to the end. While Active,
// the map has exactly as many entries as the rewritten text has characters. While not Active, no
// map is kept and positions pass through unchanged.
//
// Costs: every operation is linear in the length of the rewritten text. Many edits of one text
// go through ApplyEdits in one pass, so that rewriting a long text with many insertions stays
// linear instead of quadratic.

#include <QString>

#include <cstdint>
#include <vector>

class TTextMapper {
public:
  // One edit of ApplyEdits: remove Count characters at the 1-based rewritten position Index, then
  // insert Text there.
  struct TEdit {
    int Index = 1;
    int Count = 0;
    QString Text;
  };

  TTextMapper() = default;

  const QString& SourceText() const { return FSourceText; }
  // Sets source and rewritten text to Value; the map becomes the identity.
  void SetSourceText(const QString& Value);

  const QString& RemappedText() const { return FRemappedText; }
  // Replaces the rewritten text; ignored while Active (the map would no longer fit).
  void SetRemappedText(const QString& Value);

  // A plain flag: changing it does not rebuild the map.
  bool Active() const { return FActive; }
  void SetActive(bool Value) { FActive = Value; }

  const std::vector<int32_t>& TextMap() const { return FTextMap; }

  // Appends Value to both texts; the new characters map to their own new source positions.
  void ExpandSource(const QString& Value);
  // Inserts NewText into the rewritten text before the character at RemappedIndex. Indices below
  // 1 insert at the start, indices past the end append.
  void InsertText(int RemappedIndex, const QString& NewText);
  // Removes Count characters of the rewritten text from RemappedIndex. An index past the end
  // removes from the last character; a count reaching past the end stops at the end.
  void RemoveText(int RemappedIndex, int Count);
  // Inserts at the end, attached to the last character.
  void AppendText(const QString& NewText);
  // Inserts BeginText at the start (attached to the first character) and EndText at the end.
  void SurroundText(const QString& BeginText, const QString& EndText);
  // Replaces every occurrence of OldText (case-sensitive, left to right, never overlapping) by
  // NewText. NewText is not searched again, so a NewText holding OldText ends. An empty OldText
  // changes nothing.
  void ReplaceAll(const QString& OldText, const QString& NewText);
  // Applies edits given in increasing Index order, each one past the characters the previous one
  // removed (positions all refer to the rewritten text before any of them). The result is what
  // applying them one at a time from the first would give, each insertion attached to the
  // character that follows it (or the last one at the end). Edits out of order are skipped.
  void ApplyEdits(const std::vector<TEdit>& Edits);

  // The source position of a rewritten position. Positions below 1 give that of the first
  // character, positions past the end that of the last. 0 when the map is empty.
  int GetRealPos(int RemappedPos) const;
  // The rewritten position of the first character copied from or attached to RealPos; 1 when
  // there is none.
  int GetRemappedPos(int RealPos) const;
  // The rewritten text from source position RealPos on, keeping every inserted text of the earlier
  // part: what to speak when speech restarts at RealPos.
  QString GetRemappedTextFromPos(int RealPos) const;

private:
  QString FSourceText;
  QString FRemappedText;
  std::vector<int32_t> FTextMap;
  bool FActive = true;
};
