// Operations of TMap that add, remove and reorder content, and what they keep consistent.

#include "DocumentServices.h"
#include "RichTextBridge.h"
#include "TMap.h"
#include "TRichEdit.h"

#include <gtest/gtest.h>

namespace {

// RichEdit is declared before Map, so it is built first and destroyed last. Map is given its
// address at construction. gtest builds a fresh fixture for every test, so no test sees another's
// nodes.
class MapOperations : public ::testing::Test {
protected:
  TRichEdit RichEdit;
  TMap Map{true, &RichEdit};

  TSituation& Sit() { return *Map.Situation; }
  // The read order is reached through Situation and Structure. Tests that check the order or
  // UpdateMapName read and write this object.
  TReadOrder& Order() { return *Map.Situation->Structure->ReadOrder; }

  // AddNewObject puts the node on top and selects it alone (see the test at 246), so each AddNode
  // call leaves the newest node topmost. The third argument to SetText is false only for an empty
  // title.
  TMapObj* AddNode(const QString& title) {
    TMapObj* o = Map.AddNewObject();
    o->SetText(title, MakeRichText(&RichEdit, title, o->TitleParams), !title.isEmpty(), {}, false,
               QStringLiteral("it-IT"));
    return o;
  }

  TTable* AddTable(int rows, int cols) {
    // The situation owns the table through unique_ptr. The raw pointer taken from back() stays
    // valid when Tables grows, because only the owning pointers move.
    Sit().Tables.push_back(std::make_unique<TTable>(&Map));
    TTable* t = Sit().Tables.back().get();
    t->nRows = rows;
    t->nCols = cols;
    // Every row and column gets the same size of 1000. The tests only look at which cells exist
    // and in what order.
    t->RowHeight.assign(rows, 1000);
    t->ColWidth.assign(cols, 1000);
    // Cells are created row by row from 1, titled "c<row><col>". A 2×2 table adds c11, c12, c21,
    // c22, so c22 ends up topmost in the stack.
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) {
        TMapObj* o = AddNode(QStringLiteral("c%1%2").arg(r).arg(c));
        // A node counts as a cell only through TableID, TableRow and TableCol. The tests at 408
        // rely on this by giving a node the ID of a table that does not exist.
        o->TableID = t->ID;
        o->TableRow = r;
        o->TableCol = c;
      }
    return t;
  }

  // Node is a linear search that returns the topmost node with that title, or nullptr. Select and
  // several tests dereference the result, so every title they name must exist.
  TMapObj* Node(const QString& title) {
    for (const auto& o : Sit().Objects)
      if (o->Title == title)
        return o.get();
    return nullptr;
  }

  // Titles in stacking order, topmost first.
  QStringList Stack() {
    QStringList s;
    for (const auto& o : Sit().Objects)
      s << o->Title;
    return s;
  }

  // The Selected flags are written directly, so UpdateSelection must follow to recompute map-level
  // state such as SelExists. Clearing first makes the listed titles the whole selection.
  void Select(const QStringList& titles) {
    Map.ResetSelection();
    for (const QString& t : titles)
      Node(t)->Selected = true;
    Map.UpdateSelection();
  }

  void AddEntry(const TMapObj* o, int level = 1) {
    // The -1 first argument appends the entry. The test at 312 expects entries in the order they
    // were added.
    Order().AddItem(-1, std::int32_t(o->ID), roNode, level);
  }
  void AddEntry(const TArrow* a, int level = 1) {
    Order().AddItem(-1, std::int32_t(a->ID), roArrow, level);
  }
};

// The author comes only from the services' UserName callback. A map with undo starts with one
// snapshot, and one without starts with none. The zoom bounds are long double, hence the near
// comparison.
TEST(MapCreation, StartsEmptyWithTheStatedDefaults) {
  TDocumentServices services;
  services.UserName = [] { return QStringLiteral("anna"); };
  TMap withUndo(true, nullptr, services);
  TMap withoutUndo(false);

  EXPECT_EQ(withUndo.MapProps.Author, QStringLiteral("anna"));
  EXPECT_TRUE(withoutUndo.MapProps.Author.isEmpty()) << "no services, no author";
  EXPECT_FALSE(withUndo.MapProps.Date.isEmpty());
  EXPECT_TRUE(withUndo.MapProps.MapName.isEmpty());
  EXPECT_TRUE(withUndo.IsEmpty());
  EXPECT_EQ(withUndo.UndoList->Count(), 1);
  EXPECT_EQ(withUndo.UndoList->LastSave, 0);
  EXPECT_EQ(withoutUndo.UndoList->Count(), 0);
  EXPECT_EQ(withoutUndo.UndoList->LastSave, 0);
  EXPECT_NEAR(double(withUndo.MinZoom), 0.001073741824, 1e-15);
  EXPECT_NEAR(double(withUndo.MaxZoom), 0.0931322574615478515625, 1e-15);
  EXPECT_EQ(double(withUndo.ZoomFactor), 0.01);
  EXPECT_TRUE(withUndo.Pointing);
  EXPECT_TRUE(withUndo.ShowLinks);
  EXPECT_EQ(withUndo.ImgSx, 8);
  EXPECT_EQ(withUndo.ViewMode, vmEditor);
}

TEST_F(MapOperations, AddNewObjectPutsTheNewNodeOnTopSelectedAlone) {
  TMapObj* a = AddNode(QStringLiteral("A"));
  // The new node is centred on the pointer and is 12000 wide and 8000 high. So x runs over
  // 10000±6000 = 4000..16000 and y over -4000±4000 = -8000..0.
  Map.PointerX = 10000;
  Map.PointerY = -4000;
  TMapObj* b = Map.AddNewObject();
  EXPECT_EQ(Sit().Objects.front().get(), b);
  EXPECT_TRUE(b->Selected);
  EXPECT_FALSE(a->Selected);
  EXPECT_TRUE(Map.SelExists);
  EXPECT_EQ(b->AreaInfo.Area, (TArea{4000, -8000, 16000, 0}));
  EXPECT_EQ(b->AreaInfo.ImageWidth, 12000);
  EXPECT_EQ(b->AreaInfo.ImageHeight, 8000);
}

TEST_F(MapOperations, ASecondRelationBetweenTheSameNodesIsRefusedEitherWay) {
  struct Case {
    const char* name;
    bool reversed;
  } cases[] = {{"same direction", false}, {"other direction", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clear empties the situation, so each case starts with no nodes or relations.
    Sit().Clear();
    TMapObj* a = AddNode(QStringLiteral("A"));
    TMapObj* b = AddNode(QStringLiteral("B"));
    ASSERT_NE(Map.AddNewArrow(b, a), nullptr);
    // A refused relation returns nullptr and adds nothing. ArrowExists answers true for both
    // argument orders.
    EXPECT_EQ(c.reversed ? Map.AddNewArrow(a, b) : Map.AddNewArrow(b, a), nullptr);
    EXPECT_EQ(Sit().Arrows.size(), 1u);
    EXPECT_TRUE(Map.ArrowExists(a, b));
    EXPECT_TRUE(Map.ArrowExists(b, a));
  }
}

TEST_F(MapOperations, ARelationNeedsTwoNodesOfThisMap) {
  TMapObj* a = AddNode(QStringLiteral("A"));
  TMap other(false);
  TMapObj* foreign = other.AddNewObject();
  // A node owned by another map and a null node are both refused.
  EXPECT_EQ(Map.AddNewArrow(a, foreign), nullptr);
  EXPECT_EQ(Map.AddNewArrow(a, nullptr), nullptr);
  EXPECT_TRUE(Sit().Arrows.empty());
}

TEST_F(MapOperations, DeletingANodeTakesItsRelationsAndTheirReadingEntries) {
  TMapObj* a = AddNode(QStringLiteral("A"));
  TMapObj* b = AddNode(QStringLiteral("B"));
  TMapObj* c = AddNode(QStringLiteral("C"));
  TArrow* ab = Map.AddNewArrow(a, b);
  TArrow* bc = Map.AddNewArrow(b, c);
  TArrow* ac = Map.AddNewArrow(a, c);
  AddEntry(a);
  AddEntry(ab, 2);
  AddEntry(b, 2);
  // A pause and a stop have no object. Their IDs, -1 and -2, are compared below to show they
  // survive the deletion.
  Order().AddItem(-1, -1, roPause, 2);
  AddEntry(bc, 3);
  AddEntry(c, 3);
  AddEntry(ac, 2);
  Order().AddItem(-2, -2, roStop, 1);
  const std::int32_t idA = std::int32_t(a->ID), idC = std::int32_t(c->ID);
  const std::int32_t idAC = std::int32_t(ac->ID);
  const int snapshots = Map.UndoList->Count();

  Select({QStringLiteral("B")});
  // Deleting B takes ab and bc along with their read-order entries and B's own entry. The pause
  // keeps its place: A, pause, C, ac, stop.
  Map.DeleteSelection();

  EXPECT_EQ(Stack(), (QStringList{QStringLiteral("C"), QStringLiteral("A")}));
  ASSERT_EQ(Sit().Arrows.size(), 1u);
  EXPECT_EQ(Sit().Arrows[0].get(), ac);
  EXPECT_EQ(Order().ItemType,
            (std::vector<std::int32_t>{roNode, roPause, roNode, roArrow, roStop}));
  EXPECT_EQ(Order().ID, (std::vector<std::int32_t>{idA, -1, idC, idAC, -2}));
  // The whole deletion records exactly one undo snapshot, however many objects it removes.
  EXPECT_EQ(Map.UndoList->Count(), snapshots + 1);
  EXPECT_FALSE(Map.SelExists);
  EXPECT_TRUE(Map.Pointing);
}

TEST_F(MapOperations, WithNodesSelectedSelectedRelationsStay) {
  TMapObj* a = AddNode(QStringLiteral("A"));
  TMapObj* b = AddNode(QStringLiteral("B"));
  TMapObj* c = AddNode(QStringLiteral("C"));
  TArrow* ab = Map.AddNewArrow(a, b);
  Select({QStringLiteral("C")});
  // ab is selected after Select, so Select's reset does not clear it. Because a node is also
  // selected, DeleteSelection removes only C and keeps the relation.
  ab->Selected = true;
  Map.DeleteSelection();
  EXPECT_EQ(Sit().Objects.size(), 2u);
  EXPECT_EQ(Sit().Arrows.size(), 1u);
  (void)c;

  // With no node selected, the selected relations go.
  Map.ResetSelection();
  ab->Selected = true;
  // Now that no node is selected, the selected relation is what gets deleted.
  Map.UpdateSelection();
  Map.DeleteSelection();
  EXPECT_TRUE(Sit().Arrows.empty());
  EXPECT_EQ(Sit().Objects.size(), 2u);
}

TEST_F(MapOperations, DeletingNothingRecordsNoUndoState) {
  AddNode(QStringLiteral("A"));
  Map.ResetSelection();
  const int snapshots = Map.UndoList->Count();
  Map.DeleteSelection();
  // An empty selection adds no snapshot.
  EXPECT_EQ(Map.UndoList->Count(), snapshots);
  EXPECT_EQ(Sit().Objects.size(), 1u);
}

TEST_F(MapOperations, SelectedTableCellsAreEmptiedUnlessTheWholeTableIsSelected) {
  struct Case {
    const char* name;
    QStringList selected;
    QStringList remaining;    // in stacking order
    QStringList emptiedCells; // cells left without a title
  } cases[] = {
      {"one cell", {"c11"}, {"c22", "c21", "c12", "", "F"}, {"c11"}},
      {"all but one cell", {"c11", "c12", "c21"}, {"c22", "", "", "", "F"}, {"c11", "c12", "c21"}},
      {"whole table", {"c11", "c12", "c21", "c22"}, {"F"}, {}},
      {"whole table and a free node", {"c11", "c12", "c21", "c22", "F"}, {}, {}},
      {"a cell and a free node", {"c12", "F"}, {"c22", "c21", "", "c11"}, {"c12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sit().Clear();
    AddNode(QStringLiteral("F"));
    TTable* table = AddTable(2, 2);
    const std::int32_t tableID = table->ID;
    // Remember the cells by position: emptied cells lose their titles.
    std::vector<std::pair<int, int>> emptiedPositions;
    // Positions are recorded before deletion, because emptied cells can no longer be found by
    // title.
    for (const QString& t : c.emptiedCells)
      emptiedPositions.emplace_back(Node(t)->TableRow, Node(t)->TableCol);
    Select(c.selected);

    Map.DeleteSelection();

    EXPECT_EQ(Stack(), c.remaining);
    ASSERT_EQ(Sit().Tables.size(), 1u) << "only DeleteTable removes the table itself";
    for (auto [row, col] : emptiedPositions) {
      // GetTableObject finds the cell by table and position, which still works after its title is
      // gone.
      TMapObj* cell = Map.GetTableObject(tableID, row, col);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->ObjType(), otRectangle);
      EXPECT_FALSE(cell->HasTitle);
      EXPECT_TRUE(cell->Title.isEmpty());
      EXPECT_FALSE(cell->Selected);
    }
  }
}

TEST_F(MapOperations, DeleteTableRemovesTheTableOfTheSelectedCell) {
  AddNode(QStringLiteral("F"));
  AddTable(1, 2);
  // This table's only cell is also titled c11. Node("c12") therefore picks the first table, and
  // the c11 left afterwards belongs to the second.
  TTable* second = AddTable(1, 1);
  Select({QStringLiteral("c12")});
  Map.DeleteTable();
  ASSERT_EQ(Sit().Tables.size(), 1u);
  EXPECT_EQ(Sit().Tables[0].get(), second);
  EXPECT_EQ(Stack(), (QStringList{QStringLiteral("c11"), QStringLiteral("F")}));

  // A free node alone names no table: nothing happens.
  Select({QStringLiteral("F")});
  const int snapshots = Map.UndoList->Count();
  // No table is named by the selection, so nothing is removed and no snapshot is recorded.
  Map.DeleteTable();
  EXPECT_EQ(Sit().Tables.size(), 1u);
  EXPECT_EQ(Map.UndoList->Count(), snapshots);
}

TEST_F(MapOperations, SingleWholeTableSelected) {
  AddNode(QStringLiteral("F"));
  TTable* t0 = AddTable(1, 2);
  struct Case {
    const char* name;
    QStringList selected;
    bool whole;
  } cases[] = {
      {"nothing", {}, false},
      {"free node only", {"F"}, false},
      {"part of the table", {"c11"}, false},
      {"whole table", {"c11", "c12"}, true},
      {"whole table and a free node", {"c11", "c12", "F"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(c.selected);
    // The result is the table's ID only when all its cells are selected. Free nodes do not matter,
    // and any other case gives -1.
    EXPECT_EQ(Map.SingleWholeTableSelected(), c.whole ? t0->ID : -1);
  }
  // A cell of another table spoils it.
  TMapObj* cell = AddNode(QStringLiteral("x"));
  // The ID points to no table in Tables. Selecting this node still makes the result -1.
  cell->TableID = t0->ID + 1;
  cell->TableRow = cell->TableCol = 1;
  Select({QStringLiteral("c11"), QStringLiteral("c12"), QStringLiteral("x")});
  EXPECT_EQ(Map.SingleWholeTableSelected(), -1);
}

TEST_F(MapOperations, RaiseAndLowerMoveFreeNodesAndWholeTables) {
  struct Case {
    const char* name;
    bool raise;
    QString node;
    QStringList stack;
  } cases[] = {
      // Start: F2 c11 c21 c12 c22 F1 (topmost first).
      {"raise a free node", true, "F1", {"F1", "F2", "c11", "c21", "c12", "c22"}},
      {"lower a free node", false, "F2", {"c11", "c21", "c12", "c22", "F1", "F2"}},
      {"raise a table", true, "c11", {"c22", "c21", "c12", "c11", "F2", "F1"}},
      {"lower a table", false, "c22", {"F2", "F1", "c22", "c21", "c12", "c11"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sit().Clear();
    AddNode(QStringLiteral("F1"));
    AddTable(2, 2);
    AddNode(QStringLiteral("F2"));
    // Shuffle the cells so that the table order is the operation's, not the insertion's.
    std::swap(Sit().Objects[1], Sit().Objects[4]);
    if (c.raise)
      Map.RaiseObject(Node(c.node));
    else
      Map.LowerObject(Node(c.node));
    EXPECT_EQ(Stack(), c.stack);
  }
}

TEST_F(MapOperations, RaiseAndLowerSelectionTakeEverySelectedNode) {
  for (const char* t : {"E", "D", "C", "B", "A"})
    AddNode(QString::fromLatin1(t));
  ASSERT_EQ(Stack(), (QStringList{"A", "B", "C", "D", "E"}));
  Select({QStringLiteral("B"), QStringLiteral("D")});
  // B and D move to the top and D ends above B. LowerSelection then puts them at the bottom with B
  // above D, so the expected stacks show each call reversing the selected nodes' relative order.
  Map.RaiseSelection();
  EXPECT_EQ(Stack(), (QStringList{"D", "B", "A", "C", "E"}));
  Map.LowerSelection();
  EXPECT_EQ(Stack(), (QStringList{"A", "C", "E", "B", "D"}));
  Map.ResetSelection();
  Map.RaiseSelection();
  EXPECT_EQ(Stack(), (QStringList{"A", "C", "E", "B", "D"}));
}

TEST_F(MapOperations, SelectedKeywordsComeFromTheSelectedTitles) {
  AddNode(QStringLiteral("Il gatto\nnero"));
  AddNode(QStringLiteral("sole"));
  TMapObj* city = AddNode(QStringLiteral("x"));
  // Set directly rather than through AddNode, so Select must name the title as it is now.
  city->Title = QStringLiteral("citt\u00e0   vecchia,\r\nbella!");
  Select({QStringLiteral("Il gatto\nnero"), city->Title});
  QStringList words{QStringLiteral("old")};
  Map.GetSelectedKeywordList(&words);
  // The list is replaced, not extended, since "old" is gone. Words are split on spaces, line
  // breaks and punctuation, upper-cased and stripped of accents. They follow stacking order, so
  // the topmost selected node comes first.
  EXPECT_EQ(words, (QStringList{"CITTA", "VECCHIA", "BELLA", "IL", "GATTO", "NERO"}));
  Map.GetSelectedKeywordList(nullptr); // nothing to fill, nothing happens
}

TEST_F(MapOperations, MapNames) {
  struct Case {
    QString file;
    QString name;
  } cases[] = {
      {QStringLiteral("C:\\mappe\\Animali.NW"), QStringLiteral("Animali")},
      {QStringLiteral("/home/u/maps/a.b.nw"), QStringLiteral("a.b")},
      {QStringLiteral("plain"), QStringLiteral("plain")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    EXPECT_EQ(TMap::GetMapName(c.file), c.name);
  }
}

TEST_F(MapOperations, UpdateMapNameTakesTheTitleOfTheFirstReadNode) {
  Map.name = QStringLiteral("old");
  Map.UpdateMapName(); // no nodes: unchanged
  EXPECT_EQ(Map.name, QStringLiteral("old"));

  TMapObj* a = AddNode(QStringLiteral("Animali"));
  TMapObj* b = AddNode(QStringLiteral("Cani"));
  TMapObj* untitled = AddNode(QString());
  // Both structure flags are set before the read order is relied on for the name.
  Sit().Structure->Edited = true;
  Sit().Structure->HasStructure = true;
  AddEntry(b);
  AddEntry(a);
  Map.UpdateMapName();
  EXPECT_EQ(Map.name, QStringLiteral("Cani"));

  Order().Clear();
  AddEntry(untitled);
  AddEntry(a);
  Map.UpdateMapName();
  // Only the first read entry is used. Its empty title keeps "Cani" rather than falling through to
  // "Animali".
  EXPECT_EQ(Map.name, QStringLiteral("Cani")) << "an empty title leaves the name";
}

TEST_F(MapOperations, ClearVisitedResetsTheReadingMarks) {
  TMapObj* a = AddNode(QStringLiteral("A"));
  TMapObj* b = AddNode(QStringLiteral("B"));
  TArrow* ab = Map.AddNewArrow(a, b);
  a->Visited = ab->Visited = true;
  a->nVisits = 2;
  ab->nVisits = 1;
  Map.ClearVisited();
  EXPECT_FALSE(a->Visited || ab->Visited);
  // Marks and visit counts are cleared on relations as well as nodes.
  EXPECT_EQ(a->nVisits + ab->nVisits, 0);
}

TEST_F(MapOperations, SetLinkImageTakesItsSize) {
  QImage icon(12, 10, QImage::Format_RGB32);
  icon.fill(Qt::red);
  Map.SetLinkImage(icon);
  EXPECT_EQ(Map.ImgSx, 12);
  EXPECT_EQ(Map.ImgSy, 10);
  icon.fill(Qt::blue);
  // Filling the test's image afterwards leaves the map's pixel red, because QImage detaches its
  // shared data on write.
  EXPECT_EQ(Map.LinkImage().pixel(0, 0), qRgb(255, 0, 0)) << "the map keeps its own copy";
}

} // namespace
