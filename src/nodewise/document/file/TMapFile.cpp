// A map saved to and loaded from its file.

#include "TMap.h"

#include <QFileInfo>

// A failed write returns false before any of the map's name, file name, MapProps.MapName or save
// point change. With AutoSave the situation is written but all of these stay as they were.
bool TMap::SaveToFile(const QString& aFileName, bool AutoSave) {
  if (!SaveSituationToFile(aFileName, *Situation, MapProps))
    return false;
  if (!AutoSave) {
    name = GetMapName(aFileName);
    FileName = aFileName;
    MapProps.MapName = QFileInfo(aFileName).fileName();
    HasOwnName = true;
    SetSavePoint();
  }
  return true;
}

TMapFileStatus TMap::LoadMapFile(const QString& aFileName) {
  // The boolean result of LoadFromFile is dropped. Callers read the full status from
  // LastLoadStatus, which LoadFromFile sets before anything else.
  LoadFromFile(aFileName, false);
  return LastLoadStatus;
}

bool TMap::LoadFromFile(const QString& aFileName, bool ShowErrors) {
  LastLoadStatus = LoadSituationFromFile(aFileName, *Situation, MapProps);
  const TMapFileStatus::TError error = LastLoadStatus.Error;
  // Success, a missing file and a newer file version are never passed to the MapFileError handler,
  // and nothing is reported when no handler is set.
  if (ShowErrors && error != TMapFileStatus::feNone && error != TMapFileStatus::feMissing &&
      error != TMapFileStatus::feNewerVersion && FServices.MapFileError)
    FServices.MapFileError(LastLoadStatus);
  // The name, file name, table arrangement and undo snapshot are set even when loading failed.
  name = GetMapName(aFileName);
  FileName = aFileName;
  HasOwnName = true;
  ArrangeAllTables();
  SaveUndoSituation();
  return LastLoadStatus.Ok();
}
