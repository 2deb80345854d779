#pragma once

// The word-by-word layout of one rich title, owned by a node or relation. All measures are in
// map units (one screen pixel at zoom one is 100 units).
//
// LoadStream splits the rich text into words and measures them; Format(LX) breaks the words into
// lines no wider than LX (or than the widest word) and places them. The per-word vectors are
// parallel, as are the per-line ones.

#include "MapTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class TRichEdit;

class TTextDesc {
public:
  TTextDesc() = default;
  explicit TTextDesc(TRichEdit* aRichEdit) : RichEdit(aRichEdit) {}

  // Copies the stream and the layout; RichEdit is kept.
  void Assign(const TTextDesc& Other);
  // Drops the words and lines (the stream is kept).
  void ClearLayout();

  // Copies the stream, splits it into words and measures them.
  void LoadStream(const QByteArray& aTextStream);
  void SaveStream(QByteArray& aTextStream) const { aTextStream = TextStream; }
  // Breaks the words into lines of at most LX and places them; sets TextW and TextH.
  void Format(std::int32_t LX);

  int WordCount() const { return int(ItemText.size()); }
  int LineCount() const { return int(LineW.size()); }

  TRichEdit* RichEdit = nullptr; // the shared component, not owned
  QByteArray TextStream;         // a copy of the rich text

  // Per word.
  std::vector<QString> ItemText;
  std::vector<TTextParamsClass> ItemStyle;
  std::vector<std::int32_t> ItemWidth;
  std::vector<std::int32_t> ItemHeight;
  std::vector<std::int32_t> ItemAscent;
  std::vector<std::int32_t> ItemDescent;
  std::vector<std::int32_t> ItemLineNo;
  std::vector<bool> ItemNL; // the word starts a paragraph
  std::vector<std::int32_t> ItemX;
  std::vector<std::int32_t> ItemY;

  // Per line.
  std::vector<std::int32_t> LineW;
  std::vector<std::int32_t> LineH;
  std::vector<std::int32_t> LineA;
  std::vector<std::int32_t> LineD;

  // Alignment of the text (taLeftJustify, taRightJustify, taCenter).
  std::uint8_t Alignment = taLeftJustify;

  // Size of the last Format.
  std::int32_t TextW = 0;
  std::int32_t TextH = 0;
};
