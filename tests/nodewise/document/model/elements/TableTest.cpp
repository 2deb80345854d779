// Tables: the grid sized by the largest cell of each row and column, rows and columns added and
// removed, sizes evened out, and a table moved or dragged with its cells.

#include "RichTextBridge.h"
#include "TMap.h"
#include "TRichEdit.h"
#include "UserParams.h"

#include <gtest/gtest.h>

namespace {

// The tests expect each row or column to be its largest cell plus M: an 8000 by 12000 default cell
// gives 8380 and 12380, and an 11000-high cell gives 11000 + M.
constexpr std::int32_t M = TTable::CellMargin;

// RichEdit is declared before Map, so it is built before Map takes its address; members are
// initialised in declaration order.
class Tables : public ::testing::Test {
protected:
  TRichEdit RichEdit;
  TMap Map{true, &RichEdit};

  TSituation& Sit() { return *Map.Situation; }

  // The pointer position becomes the new table's top-left corner, as Left 5000 and Top -2000 show
  // below.
  TTable* NewTable(int cols, int rows, int x = 0, int y = 0) {
    Map.SetPointer(x, y);
    TTable* t = Map.InsertNewTable(cols, rows);
    EXPECT_NE(t, nullptr);
    return t;
  }

  // Cells are matched by TableID over every object in the situation, so a stray object given the
  // table's ID is counted too.
  std::vector<TMapObj*> CellsOf(const TTable* t) {
    std::vector<TMapObj*> cells;
    for (const auto& o : Sit().Objects)
      if (o->TableID == t->ID)
        cells.push_back(o.get());
    return cells;
  }

  // Gives a cell the height h (or the width w) as a handle resize would.
  static void ResizeCell(TMapObj* o, int w, int h) {
    // Keeps the top-left corner and sets the new width and height through Resize, as a drag would.
    const TArea a = o->AreaInfo.Area;
    o->Resize(a, TArea{a.x1, a.y1, a.x1 + w, a.y1 + h});
  }

  static void ExpectBox(const TMapObj* o, int x1, int y1, int x2, int y2) {
    // Names the cell in any failure, because these checks run inside loops.
    SCOPED_TRACE(testing::Message() << "cell (" << o->TableRow << ", " << o->TableCol << ")");
    EXPECT_EQ(o->AreaInfo.Area, (TArea{x1, y1, x2, y2}));
  }
};

// With 3 columns of 12380 the width is 37140, and with 2 rows of 8380 the height is 16760. Each
// cell takes 12000 by 8000 at its column and row start, leaving the margin to its right and below.
// Inserting adds exactly one undo entry and selects nothing.
TEST_F(Tables, TwoByThreeTableOfDefaultNodesIsSizedByItsCellsPlusTheMargin) {
  const int before = Map.UndoListCount();
  TTable* t = NewTable(3, 2, 5000, -2000);

  EXPECT_EQ(t->ID, 0);
  EXPECT_EQ(t->nRows, 2);
  EXPECT_EQ(t->nCols, 3);
  EXPECT_EQ(t->ColWidth, (std::vector<std::int32_t>{12380, 12380, 12380}));
  EXPECT_EQ(t->RowHeight, (std::vector<std::int32_t>{8380, 8380}));
  EXPECT_EQ(t->Width, 37140);
  EXPECT_EQ(t->Height, 16760);
  EXPECT_EQ(t->Left, 5000);
  EXPECT_EQ(t->Top, -2000);

  ASSERT_EQ(CellsOf(t).size(), 6u);
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 3; ++c) {
      const TMapObj* o = Map.GetTableObject(t->ID, r, c);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->ObjType(), otRectangle);
      EXPECT_EQ(o->TextLayout(), tlInside);
      const int x = 5000 + (c - 1) * 12380, y = -2000 + (r - 1) * 8380;
      ExpectBox(o, x, y, x + 12000, y + 8000);
    }
  EXPECT_EQ(Sit().CountSelected(), 0);
  EXPECT_FALSE(Map.SelExists);
  EXPECT_EQ(Map.UndoListCount(), before + 1);
  // The first table gets ID 0, and the next one gets the largest existing ID plus 1.
  EXPECT_EQ(Map.FindMaxTableID(), 0);
  EXPECT_EQ(NewTable(1, 1)->ID, 1);
}

// More than 20 rows or columns, or zero of either, is refused before anything is created.
TEST_F(Tables, NoTableBeyondTwentyRowsOrColumns) {
  EXPECT_EQ(Map.InsertNewTable(21, 1), nullptr);
  EXPECT_EQ(Map.InsertNewTable(1, 21), nullptr);
  EXPECT_EQ(Map.InsertNewTable(0, 3), nullptr);
  EXPECT_TRUE(Sit().Tables.empty());
  EXPECT_TRUE(Sit().Objects.empty());

  TTable* t = NewTable(1, 20);
  // At 20 rows, no row can be added either at the end or at the top. A column can still be added,
  // which brings 20 new cells.
  EXPECT_FALSE(t->AddRowAtEnd());
  EXPECT_FALSE(t->AddRow(1));
  EXPECT_EQ(t->nRows, 20);
  EXPECT_EQ(CellsOf(t).size(), 20u);
  EXPECT_TRUE(t->AddColumnAtEnd());
  EXPECT_EQ(CellsOf(t).size(), 40u);

  // A table grown wrongly in memory is still arranged on the 20 x 20 grid only; a cell past the
  // grid stays where it is.
  TMapObj* stray = Map.AddNewObject();
  const TArea strayBox = stray->AreaInfo.Area;
  stray->TableID = t->ID;
  stray->TableRow = 21;
  stray->TableCol = 1;
  t->nRows = 25;
  t->ArrangeTableObjects();
  EXPECT_EQ(t->RowHeight.size(), 20u);
  // Two widths, because of the column added just above.
  EXPECT_EQ(t->ColWidth.size(), 2u);
  EXPECT_EQ(stray->AreaInfo.Area, strayBox);
}

TEST_F(Tables, AddingARowAtRowOneMovesTheOldRowsDown) {
  TTable* t = NewTable(2, 3);
  // Rows and columns are indexed from 1, so index 0 is unused; this is why the sizes are 4 and 3.
  std::vector<std::vector<TMapObj*>> old(4, std::vector<TMapObj*>(3));
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 2; ++c)
      old[r][c] = Map.GetTableObject(t->ID, r, c);

  // AddRow(1) puts the new row before the old row 1. The old cells keep their column and their row
  // number grows by one.
  ASSERT_TRUE(t->AddRow(1));

  EXPECT_EQ(t->nRows, 4);
  EXPECT_EQ(t->RowHeight.size(), 4u);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 2; ++c) {
      EXPECT_EQ(old[r][c]->TableRow, r + 1);
      EXPECT_EQ(old[r][c]->TableCol, c);
    }
  for (int c = 1; c <= 2; ++c) {
    const TMapObj* fresh = Map.GetTableObject(t->ID, 1, c);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->ObjType(), otRectangle);
    ExpectBox(fresh, t->Left + (c - 1) * 12380, t->Top, t->Left + (c - 1) * 12380 + 12000,
              t->Top + 8000);
  }
  // The old first row now lies one row lower.
  EXPECT_EQ(old[1][1]->AreaInfo.Area.y1, t->Top + 8380);
  EXPECT_EQ(CellsOf(t).size(), 8u);

  // Positions 0 and 6 are both refused on a table of 4 rows, and the row count stays at 4.
  EXPECT_FALSE(t->AddRow(0));
  EXPECT_FALSE(t->AddRow(6));
  EXPECT_EQ(t->nRows, 4);
}

// AddColumn(1) inserts before column 1. The old first column moves right by one column width,
// 12380, and the width grows to 3 * 12380.
TEST_F(Tables, AddingAColumnInsertsItLeftOfTheGivenOne) {
  TTable* t = NewTable(2, 2);
  TMapObj* oldFirst = Map.GetTableObject(t->ID, 2, 1);
  ASSERT_TRUE(t->AddColumn(1));
  EXPECT_EQ(t->nCols, 3);
  EXPECT_EQ(oldFirst->TableCol, 2);
  EXPECT_EQ(oldFirst->AreaInfo.Area.x1, t->Left + 12380);
  EXPECT_EQ(t->Width, 3 * 12380);
  EXPECT_NE(Map.GetTableObject(t->ID, 2, 1), nullptr);
}

// Deleting row 2 takes its cells away, along with the relation that started at a deleted cell and
// the read-order entry naming it. The relation from the row-3 cell stays, and that cell becomes
// row 2 and moves up to Top + 8380.
TEST_F(Tables, DeletingARowRemovesItsCellsWithTheirRelationsAndClosesTheGap) {
  TTable* t = NewTable(2, 3);
  TMapObj* gone = Map.GetTableObject(t->ID, 2, 1);
  TMapObj* kept = Map.GetTableObject(t->ID, 3, 2);
  Map.SetPointer(100000, 0);
  TMapObj* outside = Map.AddNewObject();
  ASSERT_NE(Map.AddNewArrow(gone, outside), nullptr);
  ASSERT_NE(Map.AddNewArrow(kept, outside), nullptr);
  // The entry is added by ID with index -1; the expected count of 0 afterwards shows that deleting
  // the row removed it.
  Sit().Structure->ReadOrder->AddItem(-1, std::int32_t(gone->ID), roNode, 1);

  ASSERT_TRUE(t->DeleteRow(2));

  EXPECT_EQ(t->nRows, 2);
  EXPECT_EQ(CellsOf(t).size(), 4u);
  EXPECT_EQ(Sit().IndexOfObject(gone), -1);
  ASSERT_EQ(Sit().Arrows.size(), 1u);
  EXPECT_EQ(Sit().Arrows[0]->Obj[0], kept);
  EXPECT_EQ(Sit().Structure->ReadOrder->Count(), 0);
  EXPECT_EQ(kept->TableRow, 2);
  EXPECT_EQ(kept->AreaInfo.Area.y1, t->Top + 8380);
  // Only 2 rows remain, so row 3 no longer exists.
  EXPECT_FALSE(t->DeleteRow(3));

  // The last rows and columns may go; the table stays, without cells.
  ASSERT_TRUE(t->DeleteColumn(1));
  ASSERT_TRUE(t->DeleteColumn(1));
  EXPECT_EQ(t->nCols, 0);
  EXPECT_TRUE(CellsOf(t).empty());
  EXPECT_EQ(Map.GetTable(t->ID), t);
  // With no columns left there is nothing to even out, so AdaptColWidth returns false and the
  // width is 0.
  EXPECT_FALSE(t->AdaptColWidth());
  EXPECT_EQ(t->Width, 0);
}

// Worked case: sizes of 8380 and 10380 average to 9380, which is small + 1000. Both sizes then
// become 9380 + M, and every cell becomes 9380 high or wide, that is, the even size less M.
TEST_F(Tables, AdaptingGivesEveryRowOrColumnTheAverageSize) {
  struct Case {
    const char* name;
    bool rows;
  } cases[] = {{"row heights", true}, {"column widths", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Empties the situation between cases, so the second case starts from a map with no tables.
    Sit().Clear();
    // Two rows (or columns): one of default cells, one with a cell 2000 larger.
    TTable* t = k.rows ? NewTable(2, 2) : NewTable(2, 2, 0, 0);
    TMapObj* big = Map.GetTableObject(t->ID, 2, 2);
    if (k.rows)
      ResizeCell(big, 12000, 10000);
    else
      ResizeCell(big, 14000, 8000);
    // Recomputes the sizes from the resized cell; the row or column holding it grows by the same
    // 2000.
    t->ArrangeTableObjects();
    const std::vector<std::int32_t>& sizes = k.rows ? t->RowHeight : t->ColWidth;
    const std::int32_t small = k.rows ? 8380 : 12380;
    ASSERT_EQ(sizes, (std::vector<std::int32_t>{small, small + 2000}));

    ASSERT_TRUE(k.rows ? t->AdaptRowHeight() : t->AdaptColWidth());

    const std::int32_t even = small + 1000 + M; // (2 * small + 2000) div 2, plus the margin
    EXPECT_EQ(k.rows ? t->RowHeight : t->ColWidth, (std::vector<std::int32_t>{even, even}));
    for (TMapObj* o : CellsOf(t)) {
      const QSize s = o->GetSize();
      EXPECT_EQ(k.rows ? s.height() : s.width(), even - M);
    }
  }
}

// When one selected cell is resized, its whole row becomes 11000 high and its whole column 15000
// wide, while the other cells keep 12000 by 8000. Cells after them shift: cell (3, 3) starts at
// Left + 12380 + 15000 + M.
TEST_F(Tables, ResizingOneSelectedCellSizesItsWholeRowAndColumn) {
  TTable* t = NewTable(3, 3);
  TMapObj* cell = Map.GetTableObject(t->ID, 2, 2);
  cell->Selected = true;
  Map.UpdateSelection();
  ResizeCell(cell, 15000, 11000);

  Map.ArrangeTableObjects(t);

  EXPECT_EQ(t->RowHeight, (std::vector<std::int32_t>{8380, 11000 + M, 8380}));
  EXPECT_EQ(t->ColWidth, (std::vector<std::int32_t>{12380, 15000 + M, 12380}));
  for (int c = 1; c <= 3; ++c)
    EXPECT_EQ(Map.GetTableObject(t->ID, 2, c)->GetSize().height(), 11000);
  for (int r = 1; r <= 3; ++r)
    EXPECT_EQ(Map.GetTableObject(t->ID, r, 2)->GetSize().width(), 15000);
  EXPECT_EQ(Map.GetTableObject(t->ID, 1, 1)->GetSize(), QSize(12000, 8000));
  EXPECT_EQ(Map.GetTableObject(t->ID, 3, 3)->AreaInfo.Area.x1, t->Left + 12380 + 15000 + M);
}

// A title too long to break widens its column, and the other cell in that column is stretched to
// match. Column 1 stays at 12380. Without fonts the text width is 0 and the test is skipped.
TEST_F(Tables, ATitleTooWideForItsCellWidensTheWholeColumn) {
  TTable* t = NewTable(2, 2);
  TMapObj* cell = Map.GetTableObject(t->ID, 1, 2);
  // One word cannot be broken: the cell must grow to hold it.
  const QString title = QStringLiteral("Precipitevolissimevolmente");
  cell->Selected = true;
  cell->SetText(title, MakeRichText(&RichEdit, title, cell->TitleParams), true, {}, false,
                QStringLiteral("en-GB"));
  if (cell->AreaInfo.TextWidth == 0)
    GTEST_SKIP() << "no fonts to measure titles with";
  EXPECT_GT(t->ColWidth[1], 12380);
  EXPECT_EQ(Map.GetTableObject(t->ID, 2, 2)->GetSize().width(), t->ColWidth[1] - M);
  EXPECT_EQ(t->ColWidth[0], 12380);
}

// Deleting the first table by selecting its cell leaves the second one findable under ID 1.
// MoveTable shifts it by (300, -200), so cell b sits at 50300 + 12380 = 62680. The drag moves it
// by the pointer's offset from the grab point, (10000, 1000), giving Left 60300 and Top 800. ID 0,
// now deleted, and ID -1 change nothing.
TEST_F(Tables, TheRemainingTableMovesAndDragsByItsIdAfterAnotherIsDeleted) {
  TTable* first = NewTable(1, 1, 0, 0);
  TTable* second = NewTable(2, 1, 50000, 0);
  ASSERT_EQ(second->ID, 1);
  Map.GetTableObject(first->ID, 1, 1)->Selected = true;
  Map.DeleteTable();
  ASSERT_EQ(Sit().Tables.size(), 1u);
  ASSERT_EQ(Map.GetTable(1), second);

  TMapObj* a = Map.GetTableObject(1, 1, 1);
  TMapObj* b = Map.GetTableObject(1, 1, 2);
  Map.MoveTable(1, 300, -200);
  EXPECT_EQ(second->Left, 50300);
  EXPECT_EQ(second->Top, -200);
  ExpectBox(a, 50300, -200, 62300, 7800);
  ExpectBox(b, 62680, -200, 74680, 7800);

  // Grabbed inside the second cell, dropped 10000 further right and 1000 lower.
  Map.StartDragTable(1, 65000, 100);
  Map.DragTable(1, 75000, 1100);
  EXPECT_EQ(second->Left, 60300);
  EXPECT_EQ(second->Top, 800);
  ExpectBox(a, 60300, 800, 72300, 8800);
  ExpectBox(b, 72680, 800, 84680, 8800);

  // Unknown tables are left alone.
  Map.MoveTable(0, 1, 1);
  Map.DragTable(-1, 0, 0);
  EXPECT_EQ(second->Left, 60300);
}

} // namespace
