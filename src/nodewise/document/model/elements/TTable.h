#pragma once

#include <cstdint>
#include <vector>

class TMap;
class TMapObj;

// A table of nodes. Its cells are the nodes whose TableID is this table's ID; rows and columns
// are numbered from 1. Row heights and column widths are map units.
class TTable {
public:
  // A column is this much wider, a row this much higher, than its largest cell node.
  static constexpr std::int32_t CellMargin = 380;
  // The arrangement works on a grid of this many rows and columns; nothing beyond it is placed,
  // and rows or columns are not added beyond it.
  static constexpr std::int32_t MaxLines = 20;

  // ID is the map's largest table ID plus one; the table starts at the map's pointer. A table
  // without a map starts at (0, 0) with ID 0.
  explicit TTable(TMap* aMap);

  // Copies every field except Map.
  void Assign(const TTable& Other);

  // The cell node at (Row, Col) in the map's current content, or null.
  TMapObj* GetObject(std::int32_t Row, std::int32_t Col) const;

  // Sizes rows and columns to their largest nodes plus the margin and stretches every cell node
  // over its cell, starting at (Left, Top). Only the first MaxLines rows and columns are placed.
  void ArrangeTableObjects();

  // A new rectangle node in the cell (added at the pointer through the map, selected alone).
  TMapObj* AddCellObject(std::int32_t Row, std::int32_t Col);
  // A cell node for every cell of the grid.
  void CreateObjects();

  // Inserts a row of new cells before RowNum (RowNum = nRows + 1 appends). False, and nothing
  // changes, when RowNum lies outside 1..nRows + 1 or the table already has MaxLines rows.
  bool AddRow(std::int32_t RowNum);
  bool AddRowAtEnd() { return AddRow(nRows + 1); }
  bool AddColumn(std::int32_t ColNum);
  bool AddColumnAtEnd() { return AddColumn(nCols + 1); }
  // Removes the cells of the row (with their relations and reading-order entries) and closes
  // the gap. False when there is no such row.
  bool DeleteRow(std::int32_t RowNum);
  bool DeleteColumn(std::int32_t ColNum);
  // Gives every row the same height (every column the same width) and arranges the table.
  // False for a table without rows (columns).
  bool AdaptRowHeight();
  bool AdaptColWidth();

  // Dragging and nudging move only the table's corner; the map moves its cells.
  void StartDrag(std::int32_t X, std::int32_t Y);
  void Move(std::int32_t dX, std::int32_t dY);
  void Drag(std::int32_t X, std::int32_t Y);

  TMap* Map = nullptr; // not owned
  std::int32_t ID = 0;
  std::int32_t Top = 0;
  std::int32_t Left = 0;
  std::int32_t DispX = 0; // grab offset during a drag
  std::int32_t DispY = 0;
  std::int32_t nRows = 0;
  std::int32_t nCols = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::vector<std::int32_t> RowHeight; // one per row
  std::vector<std::int32_t> ColWidth;  // one per column

private:
  // The nodes of this table in the map's current content, in stacking order.
  std::vector<TMapObj*> Cells() const;
  // Removes every cell node of a row (or column) and moves the later ones back by one.
  void DeleteLine(std::int32_t Num, bool Row);
  bool AddLine(std::int32_t Num, bool Row);
};
