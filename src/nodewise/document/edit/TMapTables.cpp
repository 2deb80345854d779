// Tables of the map: lookups, the placing of cells (rows and columns sized to their nodes), new
// tables, and moving or dragging a table with its cells.

#include "TMap.h"

#include <algorithm>

std::int32_t TMap::FindMaxTableID() const {
  // Stays -1 when there is no situation or it holds no tables.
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

void TMap::CreateTableObjects(TTable* Table) {
  if (Table)
    Table->CreateObjects();
}

void TMap::ArrangeTableObjects(TTable* Table) {
  if (!Table)
    return;
  // A cell just resized on its own sets the size of its whole row and column.
  if (Situation->CountSelected() == 1) {
    // With exactly one selected element, a selected node of this table first passes its size to
    // its row and column; the loop stops at the first selected node even when that node lies in
    // another table.
    for (const auto& o : Situation->Objects)
      if (o->Selected) {
        if (o->TableID == Table->ID)
          ForceRowColSize(o.get());
        break;
      }
  }
  Table->ArrangeTableObjects();
}

void TMap::ArrangeAllTablesInSituation(TSituation& Sit) {
  for (const auto& t : Sit.Tables)
    ArrangeTableObjects(t.get());
  UpdateSelection();
}

void TMap::ArrangeAllTables() {
  ArrangeAllTablesInSituation(*Situation);
}

void TMap::ForceRowColSize(TMapObj* MapObj) {
  if (!MapObj || !MapObj->IsInTable())
    return;
  // Same-row cells take the given cell's top and bottom, same-column cells its left and right:
  // with given (10,20,50,60), a row neighbour at (60,25,90,55) becomes (60,20,90,60). Every cell
  // of the table, the given one included, has its display refreshed.
  const TArea given = MapObj->AreaInfo.Area;
  for (const auto& o : Situation->Objects) {
    if (o->TableID != MapObj->TableID)
      continue;
    if (o.get() != MapObj) {
      const TArea start = o->AreaInfo.Area;
      if (o->TableRow == MapObj->TableRow)
        o->Resize(start, TArea{start.x1, given.y1, start.x2, given.y2});
      else if (o->TableCol == MapObj->TableCol)
        o->Resize(start, TArea{given.x1, start.y1, given.x2, start.y2});
    }
    o->UpdateDisplayInfo();
  }
}

TTable* TMap::InsertNewTable(std::int32_t NumCols, std::int32_t NumRows) {
  // Each side must lie from 1 to TTable::MaxLines; otherwise null is returned and nothing is
  // added.
  if (NumCols < 1 || NumRows < 1 || NumCols > TTable::MaxLines || NumRows > TTable::MaxLines)
    return nullptr;
  Situation->Tables.push_back(std::make_unique<TTable>(this));
  TTable* table = Situation->Tables.back().get();
  table->nCols = NumCols;
  table->nRows = NumRows;
  table->CreateObjects();
  table->ArrangeTableObjects();
  ResetSelection();
  SaveUndoSituation();
  return table;
}

void TMap::StartDragTable(std::int32_t ID, std::int32_t X, std::int32_t Y) {
  TTable* table = GetTable(ID);
  if (!table)
    return;
  table->StartDrag(X, Y);
  for (const auto& o : Situation->Objects)
    if (o->TableID == ID) {
      // Stores each cell's offset from the grab point to its top-left corner, which DragTable
      // needs, so this must run first: grabbing at (100,100) a cell whose corner is (80,90) stores
      // (20,10).
      o->DispX = X - o->AreaInfo.Area.x1;
      o->DispY = Y - o->AreaInfo.Area.y1;
    }
}

void TMap::MoveTable(std::int32_t ID, std::int32_t dX, std::int32_t dY) {
  TTable* table = GetTable(ID);
  if (!table)
    return;
  table->Move(dX, dY);
  for (const auto& o : Situation->Objects)
    if (o->TableID == ID)
      o->Move(dX, dY);
  UpdateSelection();
}

void TMap::DragTable(std::int32_t ID, std::int32_t X, std::int32_t Y) {
  TTable* table = ID >= 0 ? GetTable(ID) : nullptr;
  if (!table)
    return;
  table->Drag(X, Y);
  for (const auto& o : Situation->Objects)
    if (o->TableID == ID)
      o->MoveTopLeftTo(X - o->DispX, Y - o->DispY);
  UpdateSelection();
}
