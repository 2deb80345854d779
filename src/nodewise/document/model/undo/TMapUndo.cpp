// The undo history of a map, seen from the map.

#include "TMap.h"

void TMap::SaveUndoSituation() {
  UndoList->AddSituation(*Situation);
}

void TMap::SetSavePoint() {
  UndoList->LastSave = UndoList->UndoLevel;
}

void TMap::Undo() {
  if (!UndoList->CanUndo())
    return;
  UndoList->Undo(*Situation);
  // The content was rebuilt from the snapshot: the elements these pointed at are gone.
  ObjUnder = nullptr;
  ArrowUnder = nullptr;
  UpdateSelection();
}

void TMap::Redo() {
  if (!UndoList->CanRedo())
    return;
  UndoList->Redo(*Situation);
  ObjUnder = nullptr;
  ArrowUnder = nullptr;
  UpdateSelection();
}

bool TMap::CanUndo() const {
  return UndoList->CanUndo();
}

bool TMap::CanRedo() const {
  return UndoList->CanRedo();
}

int TMap::UndoListCount() const {
  return UndoList->Count();
}

bool TMap::IsAtSavePoint() const {
  return UndoList->LastSave == UndoList->UndoLevel && !PropChanged;
}
