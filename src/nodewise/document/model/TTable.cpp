/*
 * Makes tables that start at the map's pointer with the next free table ID, and copies every
 * stored field of a table, ID included.
 */
#include "TTable.h"

#include "TMap.h"

TTable::TTable(TMap* aMap) : Map(aMap) {
  if (Map) {
    ID = Map->FindMaxTableID() + 1;
    Left = Map->PointerX;
    Top = Map->PointerY;
  }
}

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
