#pragma once

// The undo history of a map: whole copies of its content (TSituation), at most MaxSnapshots.

#include <cstdint>
#include <memory>
#include <vector>

class TMap;
class TSituation;

class TUndoList {
public:
  static constexpr int MaxSnapshots = 10;

  explicit TUndoList(TMap* aMap);
  ~TUndoList();
  TUndoList(const TUndoList&) = delete;
  TUndoList& operator=(const TUndoList&) = delete;

  // Drops the redo part (forgetting a save point inside it), drops the oldest snapshot when the
  // list is full, and appends a deep copy of CurrentSituation, which becomes the current level.
  void AddSituation(const TSituation& CurrentSituation);
  // Replaces the content of CurrentSituation by the snapshot at UndoLevel.
  void GetSituation(TSituation& CurrentSituation) const;

  int Count() const { return int(Situations.size()); }

  bool CanUndo() const { return UndoLevel > 0; }
  bool CanRedo() const { return UndoLevel < Count() - 1; }
  // One snapshot back (forward) and its content into CurrentSituation; nothing happens when
  // there is none.
  void Undo(TSituation& CurrentSituation);
  void Redo(TSituation& CurrentSituation);

  TMap* Map = nullptr; // not owned
  std::vector<std::unique_ptr<TSituation>> Situations;
  std::int32_t UndoLevel = 0; // the snapshot equal to the current content
  std::int32_t LastSave = -1; // the snapshot current at the last save; -1: none
};
