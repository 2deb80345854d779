/*
 * Keeps the rewritten text and its position map in step through every edit. Each method changes
 * FRemappedText and, while Active, FTextMap by the same number of entries at the same place.
 * SetSourceText starts an identity map and ExpandSource extends it. InsertText, RemoveText and
 * ApplyEdits do the rewriting, and AppendText, SurroundText and ReplaceAll are built on top of
 * them. The Get methods read the map back. While not Active, only the rewritten text changes and
 * positions pass through unchanged.
 */
#include "mod_TextMapper.h"

#include <algorithm>
#include <cstdlib>

void TTextMapper::SetSourceText(const QString& Value) {
  FSourceText = Value;
  FRemappedText = Value;
  FTextMap.clear();
  if (FActive) {
    // Identity map: source "abc" gives entries 1, 2, 3. While not Active the map stays empty.
    FTextMap.resize(static_cast<size_t>(Value.size()));
    for (size_t i = 0; i < FTextMap.size(); ++i)
      FTextMap[i] = static_cast<int32_t>(i + 1);
  }
}

void TTextMapper::SetRemappedText(const QString& Value) {
  if (!FActive)
    FRemappedText = Value;
}

void TTextMapper::ExpandSource(const QString& Value) {
  const qsizetype before = FSourceText.size();
  FSourceText += Value;
  FRemappedText += Value;
  if (FActive) {
    FTextMap.reserve(FTextMap.size() + static_cast<size_t>(Value.size()));
    // New entries continue the source positions: appending 2 characters to a 5-character source
    // adds 6 and 7.
    for (qsizetype i = 1; i <= Value.size(); ++i)
      FTextMap.push_back(static_cast<int32_t>(before + i));
  }
}

void TTextMapper::InsertText(int RemappedIndex, const QString& NewText) {
  if (!FActive) {
    // With no map, only the text changes; the index is clamped as in the active path.
    FRemappedText.insert(std::clamp<qsizetype>(RemappedIndex - 1, 0, FRemappedText.size()),
                         NewText);
    return;
  }
  if (NewText.isEmpty())
    return;
  const auto count = static_cast<qsizetype>(FTextMap.size());
  const qsizetype a = std::clamp<qsizetype>(qsizetype(RemappedIndex) - 1, 0, count);
  int32_t v = 0;
  if (count > 0) {
    // An insertion is attached to the character it pushes right. At the end it is attached to the
    // last character instead. With map 1, 2, 3, index 2 gives -2, while index 4 or more gives -3.
    // Index 0 or 1 gives -1.
    const qsizetype anchor = a == count ? a - 1 : a;
    // The anchor may itself be inserted and therefore negative, so its absolute value is taken to
    // find the source position.
    v = std::abs(FTextMap[static_cast<size_t>(anchor)]);
  }
  FRemappedText.insert(a, NewText);
  // With an empty map, every inserted entry is 0.
  FTextMap.insert(FTextMap.begin() + a, static_cast<size_t>(NewText.size()), -v);
}

void TTextMapper::RemoveText(int RemappedIndex, int Count) {
  if (!FActive) {
    const qsizetype a = std::clamp<qsizetype>(RemappedIndex - 1, 0, FRemappedText.size());
    FRemappedText.remove(a, std::max(0, Count));
    return;
  }
  const auto count = static_cast<qsizetype>(FTextMap.size());
  if (Count <= 0 || count == 0)
    return;
  // An index past the end clamps to the last character, so a removal still removes something
  // there.
  const qsizetype a = std::clamp<qsizetype>(qsizetype(RemappedIndex) - 1, 0, count - 1);
  // The count is cut at the end: removing 5 from position 3 of a 4-character text removes 2.
  const qsizetype n = std::min<qsizetype>(Count, count - a);
  FRemappedText.remove(a, n);
  FTextMap.erase(FTextMap.begin() + a, FTextMap.begin() + a + n);
}

void TTextMapper::AppendText(const QString& NewText) {
  // One past the last character inserts at the end, attached to the last character.
  InsertText(static_cast<int>(FRemappedText.size()) + 1, NewText);
}

void TTextMapper::SurroundText(const QString& BeginText, const QString& EndText) {
  // Index 0 clamps to the start, before the first character.
  InsertText(0, BeginText);
  AppendText(EndText);
}

void TTextMapper::ReplaceAll(const QString& OldText, const QString& NewText) {
  if (OldText.isEmpty())
    return;
  std::vector<TEdit> edits;
  qsizetype from = 0;
  while (true) {
    // The search resumes after each match, so matches never overlap: "aaa" with OldText "aa"
    // matches only at 1.
    const qsizetype i = FRemappedText.indexOf(OldText, from, Qt::CaseSensitive);
    if (i < 0)
      break;
    // All edits refer to the unchanged text, which is the form ApplyEdits expects.
    edits.push_back({static_cast<int>(i + 1), static_cast<int>(OldText.size()), NewText});
    from = i + OldText.size();
  }
  ApplyEdits(edits);
}

void TTextMapper::ApplyEdits(const std::vector<TEdit>& Edits) {
  if (Edits.empty())
    return;
  if (!FActive) {
    QString out;
    qsizetype from = 0;
    for (const TEdit& e : Edits) {
      const qsizetype at = std::clamp<qsizetype>(e.Index - 1, 0, FRemappedText.size());
      // An edit starting inside or before the span already consumed is skipped whole.
      if (at < from)
        continue;
      out += QStringView(FRemappedText).mid(from, at - from);
      out += e.Text;
      from = std::min(FRemappedText.size(), at + std::max(0, e.Count));
    }
    out += QStringView(FRemappedText).mid(from);
    FRemappedText = out;
    return;
  }
  const auto count = static_cast<qsizetype>(FTextMap.size());
  qsizetype grow = 0;
  // Reserves for the worst case, where nothing is removed.
  for (const TEdit& e : Edits)
    grow += e.Text.size();
  QString out;
  out.reserve(FRemappedText.size() + grow);
  std::vector<int32_t> map;
  map.reserve(FTextMap.size() + static_cast<size_t>(grow));
  qsizetype from = 0;
  for (const TEdit& e : Edits) {
    const qsizetype at = std::clamp<qsizetype>(qsizetype(e.Index) - 1, 0, count);
    if (at < from)
      continue;
    out += QStringView(FRemappedText).mid(from, at - from);
    map.insert(map.end(), FTextMap.begin() + from, FTextMap.begin() + at);
    // The removal stops at the end of the text; from moves past it whether or not text is
    // inserted.
    const qsizetype removeEnd = std::min(count, at + std::max(0, e.Count));
    from = removeEnd;
    if (e.Text.isEmpty())
      continue;
    // Attached to the character that follows the insertion, or to the last one before it.
    int32_t v = 0;
    // With map 1, 2, 3, 4 and edit Index 2, Count 1, Text "xy": 1 is copied, and v is |map[2]| =
    // 3. The result is 1, -3, -3, 3, 4.
    if (removeEnd < count)
      v = std::abs(FTextMap[static_cast<size_t>(removeEnd)]);
    else if (!map.empty())
      v = std::abs(map.back());
    out += e.Text;
    map.insert(map.end(), static_cast<size_t>(e.Text.size()), -v);
  }
  out += QStringView(FRemappedText).mid(from);
  // The untouched rest keeps its entries.
  map.insert(map.end(), FTextMap.begin() + from, FTextMap.end());
  FRemappedText = std::move(out);
  FTextMap = std::move(map);
}

int TTextMapper::GetRealPos(int RemappedPos) const {
  // Without a map, only the sign is dropped.
  if (!FActive)
    return std::abs(RemappedPos);
  if (FTextMap.empty())
    return 0;
  size_t i = 0;
  // Positions past the end read the last entry, and positions of 0 or less read the first.
  if (RemappedPos > static_cast<qsizetype>(FTextMap.size()))
    i = FTextMap.size() - 1;
  else if (RemappedPos > 0)
    i = static_cast<size_t>(RemappedPos) - 1;
  return std::abs(FTextMap[i]);
}

int TTextMapper::GetRemappedPos(int RealPos) const {
  if (!FActive)
    return RealPos;
  // A linear scan returning the first match. Inserted text comes before the character it is
  // attached to, so it wins: with map 1, -3, -3, 3, 4, RealPos 3 gives 2.
  for (size_t i = 0; i < FTextMap.size(); ++i) {
    if (std::abs(FTextMap[i]) == RealPos)
      return static_cast<int>(i + 1);
  }
  // 1 is also returned for a position that was removed entirely.
  return 1;
}

QString TTextMapper::GetRemappedTextFromPos(int RealPos) const {
  // Starting at 1 or before, nothing is dropped and the whole text is returned.
  if (!FActive || RealPos <= 1 || FTextMap.empty())
    return FRemappedText;
  QString out;
  size_t i = 0;
  // Before the first entry at or past RealPos, only inserted characters (negative entries) are
  // kept. With text "axycd" and map 1, -3, -3, 3, 4, RealPos 3 stops at i = 1 and gives "xycd".
  for (; i < FTextMap.size() && std::abs(FTextMap[i]) < RealPos; ++i) {
    if (FTextMap[i] < 0)
      out += FRemappedText.at(static_cast<qsizetype>(i));
  }
  out += QStringView(FRemappedText).mid(static_cast<qsizetype>(i));
  return out;
}
