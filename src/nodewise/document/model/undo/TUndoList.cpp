/*
 * Keeps whole-content snapshots of a map: AddSituation appends a deep copy and makes it current,
 * while Undo and Redo move UndoLevel and copy that snapshot back into the live situation.
 */
#include "TUndoList.h"

#include "TSituation.h"

TUndoList::TUndoList(TMap* aMap) : Map(aMap) {}

TUndoList::~TUndoList() = default;

void TUndoList::AddSituation(const TSituation& CurrentSituation) {
  if (Count() > UndoLevel + 1)
    Situations.erase(Situations.begin() + (UndoLevel + 1), Situations.end());
  if (LastSave > UndoLevel)
    LastSave = -1;
  // When the list is full the oldest snapshot goes and every index shifts down by one, so LastSave
  // follows; a save point on the dropped snapshot becomes negative and matches no level.
  if (Count() >= MaxSnapshots) {
    Situations.erase(Situations.begin());
    --LastSave;
  }
  auto snapshot = std::make_unique<TSituation>(Map);
  snapshot->Assign(CurrentSituation);
  Situations.push_back(std::move(snapshot));
  UndoLevel = Count() - 1;
}

void TUndoList::GetSituation(TSituation& CurrentSituation) const {
  if (UndoLevel >= 0 && UndoLevel < Count())
    CurrentSituation.Assign(*Situations[UndoLevel]);
}

void TUndoList::Undo(TSituation& CurrentSituation) {
  if (!CanUndo())
    return;
  --UndoLevel;
  GetSituation(CurrentSituation);
}

void TUndoList::Redo(TSituation& CurrentSituation) {
  if (!CanRedo())
    return;
  ++UndoLevel;
  GetSituation(CurrentSituation);
}
