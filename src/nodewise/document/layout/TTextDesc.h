#pragma once

// The word-by-word layout of one rich title, owned by a node or relation. All measures are in
// map units (one screen pixel at zoom one is 100 units).
//
// LoadStream splits the rich text into words and measures them; Format(LX) breaks the words into
// lines no wider than LX (or than the widest word) and places them. The per-word lists are
// parallel, as are the per-line ones.
//
// Every undo snapshot copies the layout of every title in the map, and almost all of them are
// unchanged since the last snapshot. So the lists live in one block that copies share; a
// TTextDesc that lays its text out again while the block is shared takes a private copy first.
// The lists are read under their usual names (ItemText[i], LineW.size() ...) through read-only
// views; only LoadStream and Format change them.

#include "MapTypes.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TRichEdit;

// The measured words and placed lines of one layout.
struct TTextLayoutData {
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

  // What the lines were placed for; a Format with the same limit and alignment would place them
  // the same way again.
  bool Formatted = false;
  std::int32_t FormatLimit = 0;
  std::uint8_t FormatAlignment = taLeftJustify;
  std::int32_t TextW = 0;
  std::int32_t TextH = 0;
};

// A read-only view of one list of the layout block of a TTextDesc; empty while there is no block.
template <typename T, std::vector<T> TTextLayoutData::*List> class TTextLayoutList {
public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;

  explicit TTextLayoutList(const std::shared_ptr<TTextLayoutData>* aLayout) : FLayout(aLayout) {}
  // A view belongs to the TTextDesc it was made for; copying one would read another's block.
  TTextLayoutList(const TTextLayoutList&) = delete;
  TTextLayoutList& operator=(const TTextLayoutList&) = delete;

  const std::vector<T>& Get() const { return *FLayout ? (**FLayout).*List : Empty(); }
  operator const std::vector<T>&() const { return Get(); }

  decltype(auto) operator[](std::size_t i) const { return Get()[i]; }
  std::size_t size() const { return Get().size(); }
  bool empty() const { return Get().empty(); }
  const_iterator begin() const { return Get().begin(); }
  const_iterator end() const { return Get().end(); }
  decltype(auto) front() const { return Get().front(); }
  decltype(auto) back() const { return Get().back(); }

private:
  static const std::vector<T>& Empty() {
    static const std::vector<T> none;
    return none;
  }

  const std::shared_ptr<TTextLayoutData>* FLayout;
};

class TTextDesc {
  // First, so that the views below are made after it.
  std::shared_ptr<TTextLayoutData> FLayout; // null while there are no words
  // LoadStream has split TextStream with a rich-text component: doing it again gives the same.
  bool FLoaded = false;

public:
  TTextDesc() = default;
  explicit TTextDesc(TRichEdit* aRichEdit) : RichEdit(aRichEdit) {}
  TTextDesc(const TTextDesc& Other) : RichEdit(Other.RichEdit) { Assign(Other); }
  TTextDesc& operator=(const TTextDesc& Other) {
    RichEdit = Other.RichEdit;
    Assign(Other);
    return *this;
  }

  // Copies the stream and the layout (sharing the layout block); RichEdit is kept.
  void Assign(const TTextDesc& Other);
  // Drops the words and lines (the stream is kept).
  void ClearLayout();

  // Copies the stream, splits it into words and measures them.
  void LoadStream(const QByteArray& aTextStream);
  void SaveStream(QByteArray& aTextStream) const { aTextStream = TextStream; }
  // Whether the words are those of aTextStream as LoadStream would find them now, so that it
  // need not run again: loaded from the same bytes with a rich-text component at hand, or both
  // empty (an empty stream has no words with any component).
  bool IsLoadedFrom(const QByteArray& aTextStream) const {
    return TextStream == aTextStream && (FLoaded || aTextStream.isEmpty());
  }
  // Breaks the words into lines of at most LX and places them; sets TextW and TextH.
  void Format(std::int32_t LX);

  int WordCount() const { return int(ItemText.size()); }
  int LineCount() const { return int(LineW.size()); }

  TRichEdit* RichEdit = nullptr; // the shared component, not owned
  QByteArray TextStream;         // a copy of the rich text

  // Per word.
  TTextLayoutList<QString, &TTextLayoutData::ItemText> ItemText{&FLayout};
  TTextLayoutList<TTextParamsClass, &TTextLayoutData::ItemStyle> ItemStyle{&FLayout};
  TTextLayoutList<std::int32_t, &TTextLayoutData::ItemWidth> ItemWidth{&FLayout};
  TTextLayoutList<std::int32_t, &TTextLayoutData::ItemHeight> ItemHeight{&FLayout};
  TTextLayoutList<std::int32_t, &TTextLayoutData::ItemAscent> ItemAscent{&FLayout};
  TTextLayoutList<std::int32_t, &TTextLayoutData::ItemDescent> ItemDescent{&FLayout};
  TTextLayoutList<std::int32_t, &TTextLayoutData::ItemLineNo> ItemLineNo{&FLayout};
  TTextLayoutList<bool, &TTextLayoutData::ItemNL> ItemNL{&FLayout}; // starts a paragraph
  TTextLayoutList<std::int32_t, &TTextLayoutData::ItemX> ItemX{&FLayout};
  TTextLayoutList<std::int32_t, &TTextLayoutData::ItemY> ItemY{&FLayout};

  // Per line.
  TTextLayoutList<std::int32_t, &TTextLayoutData::LineW> LineW{&FLayout};
  TTextLayoutList<std::int32_t, &TTextLayoutData::LineH> LineH{&FLayout};
  TTextLayoutList<std::int32_t, &TTextLayoutData::LineA> LineA{&FLayout};
  TTextLayoutList<std::int32_t, &TTextLayoutData::LineD> LineD{&FLayout};

  // Alignment of the text (taLeftJustify, taRightJustify, taCenter).
  std::uint8_t Alignment = taLeftJustify;

  // Size of the last Format.
  std::int32_t TextW = 0;
  std::int32_t TextH = 0;

  // Whether this and Other read the same layout block (a copy not laid out again since).
  bool SharesLayoutWith(const TTextDesc& Other) const {
    return FLayout && FLayout == Other.FLayout;
  }

private:
  // The block, made this TTextDesc's own before it is changed.
  TTextLayoutData& EditLayout();
};
