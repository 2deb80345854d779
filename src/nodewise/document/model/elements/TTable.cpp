// A table of nodes: placing cells on the grid, adding and removing rows and columns, evening
// out their sizes, and moving the table's corner.

#include "TTable.h"

#include "MapGeometry.h"
#include "TMap.h"
#include "UserParams.h"

#include <algorithm>
#include <array>

using MapGeometry::Sat;

// Without a map the table keeps ID 0 and corner (0, 0).
TTable::TTable(TMap* aMap) : Map(aMap) {
  if (Map) {
    ID = Map->FindMaxTableID() + 1;
    Left = Map->PointerX;
    Top = Map->PointerY;
  }
}

// Map is not copied, so the copy stays with its own map.
void TTable::Assign(const TTable& Other) {
  ID = Other.ID;
  Top = Other.Top;
  Left = Other.Left;
  DispX = Other.DispX;
  DispY = Other.DispY;
  nRows = Other.nRows;
  nCols = Other.nCols;
  Width = Other.Width;
  Height = Other.Height;
  RowHeight = Other.RowHeight;
  ColWidth = Other.ColWidth;
}

TMapObj* TTable::GetObject(std::int32_t Row, std::int32_t Col) const {
  return Map ? Map->GetTableObject(ID, Row, Col) : nullptr;
}

std::vector<TMapObj*> TTable::Cells() const {
  std::vector<TMapObj*> cells;
  if (!Map)
    return cells;
  // Nodes are collected in the order of Situation->Objects.
  for (const auto& o : Map->Situation->Objects)
    if (o->TableID == ID)
      cells.push_back(o.get());
  return cells;
}

void TTable::ArrangeTableObjects() {
  RowHeight.clear();
  ColWidth.clear();
  if (!Map)
    return;
  // Rows and columns past the grid (a table built wrongly in memory) are left where they are.
  const std::int32_t rows = std::clamp(nRows, 0, MaxLines);
  const std::int32_t cols = std::clamp(nCols, 0, MaxLines);

  // Zero-initialised, so an empty cell has no node and adds 0 to every width and height sum.
  std::array<std::array<TMapObj*, MaxLines>, MaxLines> cell{};
  std::array<std::array<std::int64_t, MaxLines>, MaxLines> w{};
  std::array<std::array<std::int64_t, MaxLines>, MaxLines> h{};
  // One pass over the nodes: the first node of a cell wins, as GetObject finds it.
  for (const auto& o : Map->Situation->Objects) {
    if (o->TableID != ID || o->TableRow < 1 || o->TableRow > rows || o->TableCol < 1 ||
        o->TableCol > cols)
      continue;
    // Rows and columns are 1-based; the array is 0-based.
    TMapObj*& slot = cell[o->TableRow - 1][o->TableCol - 1];
    if (!slot)
      slot = o.get();
  }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if (const TMapObj* o = cell[r][c]) {
        const TArea& a = o->AreaInfo.Area;
        // Each size includes the margin, so a node 1000 wide needs a column of 1380.
        w[r][c] = MapGeometry::Span(a.x1, a.x2) + CellMargin;
        h[r][c] = MapGeometry::Span(a.y1, a.y2) + CellMargin;
      }

  // Sums are kept in 64 bits and narrowed through Sat only when stored. For example, a row with
  // cells 1000 and 2000 wide gives rowW = 1380 + 2380 = 3760.
  std::int64_t width = 0, totalH = 0;
  for (int r = 0; r < rows; ++r) {
    std::int64_t rowH = 0, rowW = 0;
    for (int c = 0; c < cols; ++c) {
      rowH = std::max(rowH, h[r][c]);
      rowW += w[r][c];
    }
    RowHeight.push_back(Sat(rowH));
    width = std::max(width, rowW);
    totalH += rowH;
  }
  std::int64_t height = totalH;
  for (int c = 0; c < cols; ++c) {
    std::int64_t colW = 0, colH = 0;
    for (int r = 0; r < rows; ++r) {
      colW = std::max(colW, w[r][c]);
      colH += h[r][c];
    }
    ColWidth.push_back(Sat(colW));
    height = std::max(height, colH);
  }
  Width = Sat(width);
  Height = Sat(height);

  std::int64_t y = Top;
  for (int r = 0; r < rows; ++r) {
    std::int64_t x = Left;
    for (int c = 0; c < cols; ++c) {
      if (TMapObj* o = cell[r][c]) {
        // Moved first so that the resize starts from the node's new area. The destination fills
        // the cell less the margin, which stays as a gap before the next cell.
        o->MoveTopLeftTo(Sat(x), Sat(y));
        const TArea dest{Sat(x), Sat(y), Sat(x + ColWidth[c] - CellMargin),
                         Sat(y + RowHeight[r] - CellMargin)};
        o->Resize(o->AreaInfo.Area, dest);
        o->UpdateDisplayInfo();
      }
      x += ColWidth[c];
    }
    y += RowHeight[r];
  }
}

TMapObj* TTable::AddCellObject(std::int32_t Row, std::int32_t Col) {
  if (!Map)
    return nullptr;
  TMapObj* obj = Map->AddNewObject();
  // Applied while the node is still free, so that the shape is taken as asked.
  TObjParams params = obj->Params;
  params.ObjType = otRectangle;
  params.TextLayout = tlInside;
  TObjParamsMask mask;
  mask.Change_ObjType = true;
  const std::int32_t layout = TMap::OptionsOf(Map).MapObj.TextLayout;
  // Text is forced inside only when the map's default layout or the node's own layout puts it
  // below or above.
  mask.Change_TextLayout = layout == tlBelow || layout == tlAbove || obj->TextLayout() == tlBelow ||
                           obj->TextLayout() == tlAbove;
  obj->Apply(params, mask);
  // The cell fields are set after Apply.
  obj->TableID = ID;
  obj->TableRow = Row;
  obj->TableCol = Col;
  return obj;
}

void TTable::CreateObjects() {
  if (!Map || nRows <= 0)
    return;
  const std::int32_t rows = std::min(nRows, MaxLines);
  // A negative column count makes no cells.
  const std::int32_t cols = std::clamp(nCols, 0, MaxLines);
  for (std::int32_t r = 1; r <= rows; ++r)
    for (std::int32_t c = 1; c <= cols; ++c)
      AddCellObject(r, c);
}

bool TTable::AddLine(std::int32_t Num, bool Row) {
  // A reference, so one body serves both rows and columns.
  std::int32_t& count = Row ? nRows : nCols;
  // Num = count + 1 appends; a full grid of MaxLines refuses.
  if (!Map || Num < 1 || Num > count + 1 || count >= MaxLines)
    return false;
  // Existing cells are shifted first, so the new cells at Num share their number with no old cell.
  for (TMapObj* o : Cells()) {
    std::int32_t& line = Row ? o->TableRow : o->TableCol;
    if (line >= Num)
      ++line;
  }
  // The new line gets one cell for each line across it.
  const std::int32_t across = std::clamp(Row ? nCols : nRows, 0, MaxLines);
  for (std::int32_t i = 1; i <= across; ++i) {
    if (Row)
      AddCellObject(Num, i);
    else
      AddCellObject(i, Num);
  }
  // Counted before arranging, so the arrangement includes the new line.
  ++count;
  ArrangeTableObjects();
  return true;
}

bool TTable::AddRow(std::int32_t RowNum) {
  return AddLine(RowNum, true);
}

bool TTable::AddColumn(std::int32_t ColNum) {
  return AddLine(ColNum, false);
}

void TTable::DeleteLine(std::int32_t Num, bool Row) {
  // Map is dereferenced without a check; DeleteRow and DeleteColumn check it first.
  auto& objects = Map->Situation->Objects;
  // The walk runs from the end, so any entry a deletion removes lies behind it and no entry still
  // to visit moves.
  for (int i = int(objects.size()) - 1; i >= 0; --i) {
    TMapObj* o = objects[i].get();
    if (o->TableID != ID)
      continue;
    const std::int32_t line = Row ? o->TableRow : o->TableCol;
    if (line == Num)
      Map->DeleteObject(o);
  }
  // Closes the gap: deleting row 2 of 4 renumbers rows 3 and 4 as 2 and 3.
  for (TMapObj* o : Cells()) {
    std::int32_t& line = Row ? o->TableRow : o->TableCol;
    if (line > Num)
      --line;
  }
  --(Row ? nRows : nCols);
  ArrangeTableObjects();
}

bool TTable::DeleteRow(std::int32_t RowNum) {
  if (!Map || RowNum < 1 || RowNum > nRows)
    return false;
  DeleteLine(RowNum, true);
  return true;
}

bool TTable::DeleteColumn(std::int32_t ColNum) {
  if (!Map || ColNum < 1 || ColNum > nCols)
    return false;
  DeleteLine(ColNum, false);
  return true;
}

bool TTable::AdaptRowHeight() {
  if (!Map || nRows < 1)
    return false;
  // Integer division: a height of 3000 over 4 rows gives 750.
  const std::int32_t h = Height / nRows;
  for (TMapObj* o : Cells()) {
    const TArea start = o->AreaInfo.Area;
    // Only the bottom edge changes; ArrangeTableObjects then sizes the rows from these areas.
    o->Resize(start, TArea{start.x1, start.y1, start.x2, Sat(std::int64_t(start.y1) + h)});
  }
  ArrangeTableObjects();
  return true;
}

bool TTable::AdaptColWidth() {
  if (!Map || nCols < 1)
    return false;
  const std::int32_t w = Width / nCols;
  for (TMapObj* o : Cells()) {
    const TArea start = o->AreaInfo.Area;
    o->Resize(start, TArea{start.x1, start.y1, Sat(std::int64_t(start.x1) + w), start.y2});
  }
  ArrangeTableObjects();
  return true;
}

void TTable::StartDrag(std::int32_t X, std::int32_t Y) {
  // The grab offset: grabbing at X 500 with Left 200 gives DispX 300, so a later Drag to 800 sets
  // Left to 500.
  DispX = Sat(std::int64_t(X) - Left);
  DispY = Sat(std::int64_t(Y) - Top);
}

void TTable::Move(std::int32_t dX, std::int32_t dY) {
  Left = Sat(std::int64_t(Left) + dX);
  Top = Sat(std::int64_t(Top) + dY);
}

void TTable::Drag(std::int32_t X, std::int32_t Y) {
  Left = Sat(std::int64_t(X) - DispX);
  Top = Sat(std::int64_t(Y) - DispY);
}
