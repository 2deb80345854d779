#pragma once

#include <cstdint>
#include <vector>

class TMap;

// A table of nodes. Its cells are the nodes whose TableID is this table's ID; rows and columns
// are numbered from 1. Row heights and column widths are map units.
class TTable {
public:
  // ID is the map's largest table ID plus one; the table starts at the map's pointer. A table
  // without a map starts at (0, 0) with ID 0.
  explicit TTable(TMap* aMap);

  // Copies every field except Map.
  void Assign(const TTable& Other);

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
};
