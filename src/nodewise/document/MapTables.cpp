// Tables of the map: lookups, and the placing of cells (rows and columns sized to their nodes).

#include "TMap.h"

std::int32_t TMap::FindMaxTableID() const {
  std::int32_t maxID = -1;
  if (Situation)
    for (const auto& t : Situation->Tables)
      maxID = std::max(maxID, t->ID);
  return maxID;
}

TTable* TMap::GetTable(std::int32_t ID) const {
  for (const auto& t : Situation->Tables)
    if (t->ID == ID)
      return t.get();
  return nullptr;
}

TMapObj* TMap::GetTableObject(std::int32_t TableID, std::int32_t TableRow,
                              std::int32_t TableCol) const {
  for (const auto& o : Situation->Objects)
    if (o->TableID == TableID && o->TableRow == TableRow && o->TableCol == TableCol)
      return o.get();
  return nullptr;
}

// Placing cells is not done yet: tables keep the boxes their nodes have.
void TMap::ArrangeTableObjects(TTable* Table) { (void)Table; }

void TMap::ArrangeAllTables() {
  for (const auto& t : Situation->Tables)
    ArrangeTableObjects(t.get());
  UpdateSelection();
}

void TMap::ForceRowColSize(TMapObj* MapObj) { (void)MapObj; }
