// Copy and paste of map content through the copy buffer, and pictures and text taken from the
// system clipboard, the paint window and dropped image files.

#include "DocumentServices.h"
#include "RichTextBridge.h"
#include "TCairoImage.h"
#include "TMap.h"
#include "TPicture.h"
#include "TRichEdit.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <set>

namespace {

// Tests copying and pasting map content through a copy buffer, and bringing in pictures and text
// from the system clipboard, the paint window and image files dropped on the view. The fixture
// builds one TMap whose services read the Qt clipboard each time they are called, share the
// fixture's CopyBuffer situation and log picture errors into PictureErrors. CopySelection fills
// the buffer, and PasteSelection, PasteFromClipBoard, Paste, PasteFromPaint and DropImage then
// change the map's current situation, which each test inspects. The system clipboard is
// process-wide, so it is emptied before and after every test. DroppedImages adds an image library
// that reads a BMP file written to a temporary folder.
const QByteArray Svg = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                       "<rect width='40' height='20' fill='red'/></svg>";

// A solid RGB32 image, 30 x 20 unless sized otherwise, used as the paint, clipboard and dropped
// picture throughout.
QImage Bitmap(int w = 30, int h = 20) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(qRgb(10, 200, 30));
  return image;
}

class CopyPaste : public ::testing::Test {
protected:
  // Members are built in declaration order: RichEdit, CopyBuffer and PictureErrors must exist
  // before Services' initialiser captures them, and Services before Map is built from it.
  TRichEdit RichEdit;
  // What the program gives its maps: the system clipboard and one copy buffer for all of them.
  std::shared_ptr<TSituation> CopyBuffer = std::make_shared<TSituation>(nullptr);
  // Each report is the (title, message) pair handed to the PictureError service, in call order.
  std::vector<std::pair<int, int>> PictureErrors;
  // An immediately invoked lambda, so the services can capture this and the already built
  // CopyBuffer in a single member initialiser.
  TDocumentServices Services = [this] {
    TDocumentServices s;
    // The clipboard is read when the map asks, not when the services are built, so content a test
    // puts there later is seen.
    s.ClipboardContent = [] { return Clipboard()->mimeData(); };
    s.CopyBuffer = CopyBuffer;
    s.PictureError = [this](int title, int message) { PictureErrors.emplace_back(title, message); };
    return s;
  }();
  TMap Map{true, &RichEdit, Services};

  // SetUp and TearDown both clear the clipboard so content from another test or process never
  // reaches a paste.
  void SetUp() override { Clipboard()->clear(); }
  void TearDown() override { Clipboard()->clear(); }

  static QClipboard* Clipboard() { return QGuiApplication::clipboard(); }
  // Dereferences Map.Situation without a check, so the map must always hold a current situation.
  TSituation& Sit() { return *Map.Situation; }

  // Places the pointer, adds a node there and gives it a rich-text title when one is given; it
  // then clears Selected so every test starts its own selection explicitly.
  TMapObj* AddNode(const QString& title, int x, int y) {
    Map.SetPointer(x, y);
    TMapObj* o = Map.AddNewObject();
    if (!title.isEmpty())
      o->SetText(title, MakeRichText(&RichEdit, title, o->TitleParams), true, {}, false,
                 QStringLiteral("it-IT"));
    o->Selected = false;
    return o;
  }

  // Flags are set directly on the nodes, so UpdateSelection is called afterwards to recompute the
  // map's selection state from them.
  void Select(std::initializer_list<TMapObj*> nodes) {
    Map.ResetSelection();
    for (TMapObj* o : nodes)
      o->Selected = true;
    Map.UpdateSelection();
  }

  // Collects every node with an exactly matching title, in the situation's stacking order; the
  // count tells how many copies a paste made.
  std::vector<TMapObj*> Titled(const QString& title) {
    std::vector<TMapObj*> found;
    for (const auto& o : Sit().Objects)
      if (o->Title == title)
        found.push_back(o.get());
    return found;
  }
};

// Three nodes in a row with a -> b and b -> c; only a and b are selected, so only the relation
// between them may enter the buffer.
TEST_F(CopyPaste, CopyTakesTheSelectedNodesAndOnlyTheRelationsBetweenThem) {
  TMapObj* a = AddNode(QStringLiteral("a"), 0, 0);
  TMapObj* b = AddNode(QStringLiteral("b"), 30000, 0);
  TMapObj* c = AddNode(QStringLiteral("c"), 60000, 0);
  ASSERT_TRUE(Map.AddNewArrow(a, b));
  ASSERT_TRUE(Map.AddNewArrow(b, c));
  Select({a, b});
  // The pointer at the moment of copying is the origin for the copies' offsets.
  Map.SetPointer(10000, 2000);

  Map.CopySelection();

  const TSituation& buffer = *CopyBuffer;
  ASSERT_EQ(buffer.Objects.size(), 2u);
  ASSERT_EQ(buffer.Arrows.size(), 1u);
  EXPECT_EQ(buffer.Arrows[0]->Obj[0]->Title, QStringLiteral("a"));
  EXPECT_EQ(buffer.Arrows[0]->Obj[1]->Title, QStringLiteral("b"));
  // SourceIndex points back into the source situation, and each copy's DispX/DispY is its left/top
  // edge minus the pointer, e.g. a node whose x1 is 30000 gets DispX 20000.
  for (const auto& copy : buffer.Objects) {
    const TMapObj* src = Sit().Objects[copy->SourceIndex].get();
    EXPECT_EQ(copy->Title, src->Title);
    EXPECT_EQ(copy->DispX, src->AreaInfo.Area.x1 - 10000);
    EXPECT_EQ(copy->DispY, src->AreaInfo.Area.y1 - 2000);
  }
  // The source map is left as it was.
  EXPECT_EQ(Sit().Objects.size(), 3u);
  EXPECT_EQ(Sit().Arrows.size(), 2u);
}

// Copies with the pointer at the origin, so each copy's offset is its node's own position, then
// pastes twice at different pointers.
TEST_F(CopyPaste, EveryPasteGivesIndependentCopiesWithFreshIdentitiesAtThePointer) {
  TMapObj* a = AddNode(QStringLiteral("a"), 0, 0);
  TMapObj* b = AddNode(QStringLiteral("b"), 30000, 10000);
  ASSERT_TRUE(Map.AddNewArrow(a, b));
  Select({a, b});
  Map.SetPointer(0, 0);
  Map.CopySelection();
  // Each paste must add exactly one undo state, counted from here.
  const int undoBefore = Map.UndoListCount();

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    Map.ResetSelection();
    Map.SetPointer(100000 * round, 50000);
    Map.PasteSelection();

    const std::vector<TMapObj*> as = Titled(QStringLiteral("a"));
    const std::vector<TMapObj*> bs = Titled(QStringLiteral("b"));
    // One original plus one copy for each paste made so far.
    ASSERT_EQ(as.size(), size_t(round + 1));
    ASSERT_EQ(bs.size(), size_t(round + 1));
    TMapObj* pa = nullptr;
    TMapObj* pb = nullptr;
    // A pasted node is found by position: the pointer x of this round plus the original's x1, e.g.
    // 100000 + a.x1 in round 1.
    for (TMapObj* o : as)
      if (o->AreaInfo.Area.x1 == 100000 * round + a->AreaInfo.Area.x1)
        pa = o;
    for (TMapObj* o : bs)
      if (o->AreaInfo.Area.x1 == 100000 * round + b->AreaInfo.Area.x1)
        pb = o;
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pa->AreaInfo.Area.y1, 50000 + a->AreaInfo.Area.y1);
    EXPECT_EQ(pb->GetSize(), b->GetSize());
    EXPECT_TRUE(pa->Selected);
    EXPECT_TRUE(pb->Selected);
    // A pasted node has no source, unlike the copies held in the buffer.
    EXPECT_EQ(pa->SourceIndex, -1);
    EXPECT_FALSE(a->Selected);
    // The original relation plus one pasted relation per round, the latest always last.
    ASSERT_EQ(Sit().Arrows.size(), size_t(round + 1));
    const TArrow* pasted = Sit().Arrows.back().get();
    EXPECT_EQ(pasted->Obj[0], pa);
    EXPECT_EQ(pasted->Obj[1], pb);
    EXPECT_EQ(Map.UndoListCount(), undoBefore + round);
  }

  // Identities stay unique, also against nodes made after the paste.
  Map.AddNewObject();
  std::set<std::int64_t> ids;
  for (const auto& o : Sit().Objects)
    EXPECT_TRUE(ids.insert(o->ID).second) << "node identity " << o->ID << " given twice";
  std::set<std::int64_t> arrowIds;
  for (const auto& r : Sit().Arrows)
    EXPECT_TRUE(arrowIds.insert(r->ID).second) << "relation identity " << r->ID << " given twice";
}

// c is selected when pasting, so the paste must add the copies of a and b to that selection rather
// than replace it.
TEST_F(CopyPaste, PasteKeepsTheSelectionItFoundAndRaisesThePastedNodes) {
  TMapObj* a = AddNode(QStringLiteral("a"), 0, 0);
  TMapObj* b = AddNode(QStringLiteral("b"), 30000, 0);
  TMapObj* c = AddNode(QStringLiteral("c"), 60000, 0);
  Select({a, b});
  Map.CopySelection();
  Select({c});
  Map.PasteSelection();
  EXPECT_TRUE(c->Selected);
  // c plus the two copies; five nodes counting the two originals.
  EXPECT_EQ(Sit().CountSelected(), 3);
  EXPECT_EQ(Sit().Objects.size(), 5u);
  // The copies lie on top in the order their originals had (b was made after a, above it).
  EXPECT_EQ(Sit().Objects[0]->Title, QStringLiteral("b"));
  EXPECT_EQ(Sit().Objects[1]->Title, QStringLiteral("a"));
  EXPECT_EQ(Sit().Objects[2].get(), c);
}

// A 2 x 2 table gives four cells; copying one cell alone must not carry its table along.
TEST_F(CopyPaste, ASingleCopiedCellIsPastedAsAFreeNodeWithoutATable) {
  Map.SetPointer(0, 0);
  TTable* t = Map.InsertNewTable(2, 2);
  Select({Map.GetTableObject(t->ID, 2, 2)});
  Map.CopySelection();
  Map.ResetSelection();
  Map.SetPointer(90000, 0);

  Map.PasteSelection();

  // The four cells plus the one pasted node; the pasted node is the only selected one.
  ASSERT_EQ(Sit().Objects.size(), 5u);
  const TMapObj* pasted = nullptr;
  for (const auto& o : Sit().Objects)
    if (o->Selected)
      pasted = o.get();
  ASSERT_NE(pasted, nullptr);
  // All three table fields at -1 mark a node that belongs to no table.
  EXPECT_EQ(pasted->TableID, -1);
  EXPECT_EQ(pasted->TableRow, -1);
  EXPECT_EQ(pasted->TableCol, -1);
  EXPECT_EQ(Sit().Tables.size(), 1u);
}

// Two 3 x 3 tables; the selected cells form a row piece in one table and a column piece in the
// other.
TEST_F(CopyPaste, CellsOfTwoTablesArePastedIntoTwoNewTablesCountedFromOne) {
  Map.SetPointer(0, 0);
  TTable* t0 = Map.InsertNewTable(3, 3);
  Map.SetPointer(0, 80000);
  TTable* t1 = Map.InsertNewTable(3, 3);
  // Row 2 of the first table from column 2 on, and column 3 of the second from row 1 to 2.
  TMapObj* a22 = Map.GetTableObject(t0->ID, 2, 2);
  TMapObj* a23 = Map.GetTableObject(t0->ID, 2, 3);
  TMapObj* b13 = Map.GetTableObject(t1->ID, 1, 3);
  TMapObj* b23 = Map.GetTableObject(t1->ID, 2, 3);
  const QString titles[] = {QStringLiteral("a22"), QStringLiteral("a23"), QStringLiteral("b13"),
                            QStringLiteral("b23")};
  TMapObj* cells[] = {a22, a23, b13, b23};
  // Titles are written straight into the field so each cell and its copy can be found by Titled.
  for (int i = 0; i < 4; ++i)
    cells[i]->Title = titles[i];
  Select({a22, a23, b13, b23});
  Map.CopySelection();
  Map.ResetSelection();
  Map.SetPointer(200000, 0);

  Map.PasteSelection();

  ASSERT_EQ(Sit().Tables.size(), 4u);
  struct Expect {
    QString title;
    int row, col;
  };
  struct Group {
    std::vector<Expect> cells;
    int rows, cols;
  };
  // a22 and a23 become cells (1, 1) and (1, 2) of a 1 x 2 table; b13 and b23 become (1, 1) and (2,
  // 1) of a 2 x 1 table.
  const Group groups[] = {{{{titles[0], 1, 1}, {titles[1], 1, 2}}, 1, 2},
                          {{{titles[2], 1, 1}, {titles[3], 2, 1}}, 2, 1}};
  std::set<int> newIDs;
  for (const Group& group : groups) {
    int tableID = -1;
    for (const Expect& e : group.cells) {
      SCOPED_TRACE(e.title.toStdString());
      const TMapObj* copy = nullptr;
      for (TMapObj* o : Titled(e.title))
        if (o->TableID >= 2)
          copy = o;
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->TableRow, e.row);
      EXPECT_EQ(copy->TableCol, e.col);
      // The first cell of a group fixes its table; every other cell of the group must share it.
      if (tableID < 0)
        tableID = copy->TableID;
      EXPECT_EQ(copy->TableID, tableID);
    }
    newIDs.insert(tableID);
    const TTable* t = Map.GetTable(tableID);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nRows, group.rows);
    EXPECT_EQ(t->nCols, group.cols);
    // Both new tables start at the paste pointer, since each group is laid out from its own top
    // left corner.
    EXPECT_EQ(t->Left, 200000);
    // The new table is arranged from its own corner.
    EXPECT_EQ(Map.GetTableObject(tableID, 1, 1)->AreaInfo.Area.x1, 200000);
  }
  // Two source tables and two new ones, four tables in all.
  EXPECT_EQ(newIDs, (std::set<int>{2, 3}));
  // The source tables keep their cells.
  EXPECT_EQ(a22->TableID, t0->ID);
  EXPECT_EQ(b23->TableRow, 2);
}

// The copied node has a picture, so pasting onto a selection changes the selected nodes instead of
// adding new ones.
TEST_F(CopyPaste, ACopiedImageNodeGivesSelectedNodesItsPictureAndLookButNotItsTitle) {
  TMapObj* source = AddNode(QStringLiteral("picture"), 0, 0);
  ASSERT_TRUE(source->SetBitmapFromPaint(Bitmap()));
  source->SetObjType(otImage);
  source->Params.PenWidth = 4;
  source->Params.BrushColor = 0x0000FF;
  source->Params.PenColor = 0x00FF00;
  Select({source});
  Map.CopySelection();

  // The targets get their own colours so the test can show the paste keeps them.
  TMapObj* targets[3] = {AddNode(QStringLiteral("one"), 30000, 0),
                         AddNode(QStringLiteral("two"), 60000, 0),
                         AddNode(QStringLiteral("three"), 90000, 0)};
  for (TMapObj* t : targets) {
    t->Params.BrushColor = 0x123456;
    t->Params.PenColor = 0x654321;
  }
  const std::size_t nodes = Sit().Objects.size();
  Select({targets[0], targets[1], targets[2]});

  Map.PasteSelection();

  EXPECT_EQ(Sit().Objects.size(), nodes);
  const QString names[] = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i].toStdString());
    const TMapObj* t = targets[i];
    ASSERT_NE(t->VCLImage(), nullptr);
    // Same picture content in a separate picture object for each target.
    EXPECT_EQ(t->VCLImage()->Image(), source->VCLImage()->Image());
    EXPECT_NE(t->VCLImage(), source->VCLImage());
    EXPECT_EQ(t->ObjType(), otImage);
    EXPECT_EQ(t->Params.PenWidth, 4);
    // The paint file name and the transparency set up by SetBitmapFromPaint travel with the
    // picture; colours and title stay the target's.
    EXPECT_EQ(t->ImageFileName(), QStringLiteral("paint.BMP"));
    EXPECT_TRUE(t->Transparent());
    EXPECT_EQ(t->Params.BrushColor, 0x123456u);
    EXPECT_EQ(t->Params.PenColor, 0x654321u);
    EXPECT_EQ(t->Title, names[i]);
  }
}

// First round: a source without a picture hands over its title, deep text and an inside title
// layout.
TEST_F(CopyPaste, ACopiedNodeWithoutPictureGivesItsTitleAndAFramedPictureItsColours) {
  TMapObj* source = AddNode(QStringLiteral("source title"), 0, 0);
  source->DeepText = "deep";
  source->HasDeep = true;
  Select({source});
  Map.CopySelection();
  TMapObj* target = AddNode(QStringLiteral("old"), 30000, 0);
  Select({target});
  Map.PasteSelection();
  EXPECT_EQ(target->Title, QStringLiteral("source title"));
  EXPECT_EQ(target->DeepText, QByteArray("deep"));
  EXPECT_TRUE(target->HasDeep);
  EXPECT_EQ(target->TextLayout(), tlInside);

  // A framed picture brings its colours; a table cell always frames it.
  source->SetBitmapFromPaint(Bitmap());
  source->SetObjType(otImage);
  source->Params.FrameImage = true;
  source->Params.BrushColor = 0x0000FF;
  Select({source});
  Map.CopySelection();
  Map.SetPointer(0, 60000);
  TTable* table = Map.InsertNewTable(1, 1);
  TMapObj* cell = Map.GetTableObject(table->ID, 1, 1);
  Select({target, cell});
  Map.PasteSelection();
  // A framed picture brings the source's brush colour to both targets.
  EXPECT_EQ(target->Params.BrushColor, 0x0000FFu);
  EXPECT_EQ(cell->Params.BrushColor, 0x0000FFu);
  EXPECT_TRUE(cell->Params.FrameImage);
  EXPECT_EQ(cell->ObjType(), otImage);
  // The cell had no title: it takes the copied one, shown below the picture.
  EXPECT_EQ(cell->Title, QStringLiteral("source title"));
  EXPECT_EQ(cell->TextLayout(), tlBelow);
}

// A relation and a node are both selected; clipboard text must retitle only the relation and leave
// the node and the node count alone.
TEST_F(CopyPaste, ClipboardTextWithARelationAndANodeSelectedRetitlesOnlyTheRelation) {
  TMapObj* a = AddNode(QStringLiteral("a"), 0, 0);
  TMapObj* b = AddNode(QStringLiteral("b"), 30000, 0);
  TArrow* r = Map.AddNewArrow(a, b);
  Select({a});
  r->Selected = true;
  Clipboard()->setText(QStringLiteral("is part of"));
  // Retitling must add exactly one undo state.
  const int undo = Map.UndoListCount();

  Map.PasteFromClipBoard(Clipboard()->mimeData());

  EXPECT_EQ(r->Title, QStringLiteral("is part of"));
  EXPECT_TRUE(r->HasTitle);
  // Setting the title also fills the relation's rich text.
  EXPECT_FALSE(r->TitleText.isEmpty());
  EXPECT_EQ(a->Title, QStringLiteral("a"));
  EXPECT_EQ(Sit().Objects.size(), 2u);
  EXPECT_EQ(Map.UndoListCount(), undo + 1);
}

// With nothing selected each kind of clipboard content becomes one new selected node; each case
// clears the situation first, so that node is the only one.
TEST_F(CopyPaste, ClipboardContentWithNothingSelectedMakesANewNode) {
  struct Case {
    const char* name;
    std::function<void(QClipboard*)> put;
    std::int32_t objType;
    QString imageFile;
    bool cairo, vcl;
    QString title;
  } cases[] = {
      {"bitmap", [](QClipboard* c) { c->setImage(Bitmap()); }, otImage,
       QStringLiteral("clipboard.BMP"), false, true, QString()},
      {"vector picture",
       [](QClipboard* c) {
         // setMimeData hands ownership of the object to the clipboard, so it is not deleted here.
         auto* mime = new QMimeData;
         mime->setData(QStringLiteral("image/svg+xml"), Svg);
         c->setMimeData(mime);
       },
       otImage, QStringLiteral("clipboard.WMF"), true, false, QString()},
      {"text", [](QClipboard* c) { c->setText(QStringLiteral("from elsewhere")); }, otTextOnly,
       QString(), false, false, QStringLiteral("from elsewhere")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Sit().Clear();
    Map.ResetSelection();
    k.put(Clipboard());
    Map.SetPointer(5000, 5000);

    Map.PasteFromClipBoard(Clipboard()->mimeData());

    ASSERT_EQ(Sit().Objects.size(), 1u);
    const TMapObj* o = Sit().Objects[0].get();
    EXPECT_EQ(o->ObjType(), k.objType);
    EXPECT_EQ(o->ImageFileName(), k.imageFile);
    EXPECT_EQ(o->CairoImage() != nullptr, k.cairo);
    EXPECT_EQ(o->VCLImage() != nullptr, k.vcl);
    // CustomImage is expected exactly when the node holds either kind of picture.
    EXPECT_EQ(o->CustomImage(), k.cairo || k.vcl);
    EXPECT_EQ(o->Title, k.title);
    EXPECT_TRUE(o->Selected);
    if (k.objType == otTextOnly) {
      EXPECT_EQ(o->TextLayout(), tlInside);
    }
  }
}

// A clipboard bitmap onto a free node and a table cell: both become image nodes sized from the
// bitmap, 64 pixels wide.
TEST_F(CopyPaste, AClipboardPictureOnSelectedNodesTurnsThemIntoImageNodes) {
  TMapObj* free = AddNode(QStringLiteral("free"), 0, 0);
  Map.SetPointer(0, 50000);
  TTable* t = Map.InsertNewTable(1, 1);
  TMapObj* cell = Map.GetTableObject(t->ID, 1, 1);
  Select({free, cell});
  Clipboard()->setImage(Bitmap(64, 32));

  Map.PasteFromClipBoard(Clipboard()->mimeData());

  for (const TMapObj* o : {free, cell}) {
    EXPECT_EQ(o->ObjType(), otImage);
    ASSERT_NE(o->VCLImage(), nullptr);
    EXPECT_EQ(o->VCLImage()->Width(), 64);
    EXPECT_EQ(o->ImageFileName(), QStringLiteral("clipboard.BMP"));
    EXPECT_TRUE(o->CustomImage());
  }
  // The free node keeps its title; the cell is framed, as table cells always are, and stays in its
  // table.
  EXPECT_EQ(free->Title, QStringLiteral("free"));
  EXPECT_TRUE(cell->Params.FrameImage);
  EXPECT_EQ(cell->TableID, t->ID);
}

// A malformed SVG on the clipboard with nothing selected.
TEST_F(CopyPaste, AnUnreadablePictureIsReportedAndLeavesTheNewNodeEmpty) {
  // A reference to PictureErrors, so it shows every report made during the paste.
  const std::vector<std::pair<int, int>>& reports = PictureErrors;
  auto* mime = new QMimeData;
  mime->setData(QStringLiteral("image/svg+xml"), "<svg this is not");
  Clipboard()->setMimeData(mime);
  const int undo = Map.UndoListCount();

  Map.PasteFromClipBoard(Clipboard()->mimeData());

  ASSERT_EQ(reports.size(), 1u);
  // Exactly one report, carrying the pair the map passes for this failure.
  EXPECT_EQ(reports[0], std::make_pair(3, 6));
  // The new node is still made and recorded as one undo state, but it holds no picture and no file
  // name.
  ASSERT_EQ(Sit().Objects.size(), 1u);
  EXPECT_FALSE(Sit().Objects[0]->HasImage());
  EXPECT_TRUE(Sit().Objects[0]->ImageFileName().isEmpty());
  EXPECT_EQ(Map.UndoListCount(), undo + 1);
}

// The copy buffer holds a, while the clipboard is filled with text.
TEST_F(CopyPaste, PasteTakesTheClipboardFirstAndTheCopyBufferWhenTheClipboardIsEmpty) {
  TMapObj* a = AddNode(QStringLiteral("a"), 0, 0);
  Select({a});
  Map.CopySelection();
  Map.ResetSelection();

  Clipboard()->setText(QStringLiteral("typed elsewhere"));
  // Clipboard text wins: a new titled node, and no second a.
  Map.Paste(0, 0);
  EXPECT_EQ(Titled(QStringLiteral("typed elsewhere")).size(), 1u);
  EXPECT_EQ(Titled(QStringLiteral("a")).size(), 1u);

  Clipboard()->clear();
  Map.ResetSelection();
  // With the clipboard empty, Paste falls back to the copy buffer and adds a second a.
  Map.Paste(0, 0);
  EXPECT_EQ(Titled(QStringLiteral("a")).size(), 2u);

  // Nothing anywhere: nothing happens.
  CopyBuffer->Clear();
  const std::size_t nodes = Sit().Objects.size();
  const int undo = Map.UndoListCount();
  // With clipboard and buffer both empty, no node and no undo state are added.
  Map.Paste(0, 0);
  EXPECT_EQ(Sit().Objects.size(), nodes);
  EXPECT_EQ(Map.UndoListCount(), undo);
}

// The temporary map shares the fixture's services and so the same CopyBuffer; its node is left as
// AddNewObject makes it and is copied.
TEST_F(CopyPaste, TheCopyBufferOutlivesTheMapItWasCopiedFrom) {
  {
    TMap source(true, &RichEdit, Services);
    source.SetPointer(0, 0);
    TMapObj* o = source.AddNewObject();
    o->SetText(QStringLiteral("kept"),
               MakeRichText(&RichEdit, QStringLiteral("kept"), o->TitleParams), true, {}, false,
               QStringLiteral("it-IT"));
    source.CopySelection();
  }
  // The source map is gone, yet the buffer still holds the copy, and the pasted node belongs to
  // Map.
  Map.PasteSelection();
  ASSERT_EQ(Titled(QStringLiteral("kept")).size(), 1u);
  EXPECT_EQ(Titled(QStringLiteral("kept"))[0]->Map, &Map);
}

// a is copied into the fixture's buffer, which other and alone must not see.
TEST_F(CopyPaste, MapsShareACopyBufferOnlyThroughTheirServices) {
  TMapObj* a = AddNode(QStringLiteral("a"), 0, 0);
  Select({a});
  Map.CopySelection();

  // A window given other services, and a map made without any, see nothing of that copy.
  TDocumentServices otherServices;
  // A separate buffer of its own, so other sees an empty buffer.
  otherServices.CopyBuffer = std::make_shared<TSituation>(nullptr);
  TMap other(true, &RichEdit, otherServices);
  // Built without services, so it has no shared buffer.
  TMap alone(true, &RichEdit);
  for (TMap* m : {&other, &alone}) {
    m->Paste(0, 0);
    EXPECT_TRUE(m->Situation->Objects.empty());
  }

  // A map without a buffer in its services copies and pastes within itself, and nothing of it
  // reaches the shared buffer.
  alone.SetPointer(0, 0);
  alone.AddNewObject();
  alone.CopySelection();
  alone.ResetSelection();
  alone.Paste(0, 0);
  // alone's copy and paste stay within alone: its node plus one pasted copy.
  EXPECT_EQ(alone.Situation->Objects.size(), 2u);
  // The shared buffer still holds only a from the first copy.
  ASSERT_EQ(CopyBuffer->Objects.size(), 1u);
  EXPECT_EQ(CopyBuffer->Objects[0]->Title, QStringLiteral("a"));
  EXPECT_TRUE(otherServices.CopyBuffer->IsEmpty());
}

// With nothing selected, a paint picture becomes a new transparent image node at the pointer.
TEST_F(CopyPaste, APaintPictureGoesOntoTheSelectionOrANewNodeAsATransparentImage) {
  Map.SetPointer(1000, 1000);
  Map.PasteFromPaint(Bitmap());
  ASSERT_EQ(Sit().Objects.size(), 1u);
  TMapObj* o = Sit().Objects[0].get();
  EXPECT_EQ(o->ObjType(), otImage);
  EXPECT_EQ(o->ImageFileName(), QStringLiteral("paint.BMP"));
  EXPECT_TRUE(o->Transparent());
  ASSERT_NE(o->VCLImage(), nullptr);
  // Transparency uses the picture class's fixed transparent bitmap colour.
  EXPECT_EQ(o->VCLImage()->TransparentColor(), TPicture::TransparentBitmapColor);

  // With a node selected, the picture goes onto it: no new node, and the title is kept.
  TMapObj* other = AddNode(QStringLiteral("other"), 40000, 0);
  Select({other});
  Map.PasteFromPaint(Bitmap(8, 8));
  EXPECT_EQ(Sit().Objects.size(), 2u);
  ASSERT_NE(other->VCLImage(), nullptr);
  EXPECT_EQ(other->VCLImage()->Width(), 8);
  EXPECT_EQ(other->Title, QStringLiteral("other"));

  // Importing names the picture import.BMP; an empty image is refused and leaves the previous file
  // name.
  ASSERT_TRUE(other->SetBitmapFromImport(Bitmap()));
  EXPECT_EQ(other->ImageFileName(), QStringLiteral("import.BMP"));
  EXPECT_FALSE(other->SetBitmapFromImport(QImage()));
  EXPECT_EQ(other->ImageFileName(), QStringLiteral("import.BMP"));
}

class DroppedImages : public CopyPaste {
protected:
  nwtest::TTempDir Dir;
  QString File;

  // The base SetUp clears the clipboard before the file is written.
  void SetUp() override {
    CopyPaste::SetUp();
    QImage image = Bitmap(50, 50);
    // A 50 x 50 BMP in a temporary folder, the file every test here drops.
    File = Dir.File(QStringLiteral("dropped.bmp"));
    ASSERT_TRUE(image.save(File, "BMP"));
    TImageLibrary library;
    // The library looks files up on disk and loads them through TPicture, so a drop reads the real
    // file.
    library.FileExists = [](const QString& name) { return QFileInfo::exists(name); };
    library.LoadVCLFile = [](TPicture& p, const QString& name) { return p.LoadFromFile(name); };
    // The fixture's services are copied, so the shared buffer and error log stay in place and only
    // the image library is added.
    TDocumentServices services = Services;
    services.ImageLibrary = library;
    Map.SetServices(services);
  }
};

TEST_F(DroppedImages, OnEmptySpaceTheImageBecomesANewNodeWithItsTitleBelow) {
  const int undo = Map.UndoListCount();
  // The view shows the map around (0, 0) at zoom one.
  Map.UpdateOffset(QRect(0, 0, 800, 600));
  // Dropped on empty space at about the middle of the 800 x 600 view.
  Map.DropImage(File, 401, 301);

  ASSERT_EQ(Sit().Objects.size(), 1u);
  const TMapObj* o = Sit().Objects[0].get();
  EXPECT_EQ(o->ObjType(), otImage);
  EXPECT_EQ(o->TextLayout(), tlBelow);
  EXPECT_EQ(o->ImageFileName(), File);
  EXPECT_TRUE(o->CustomImage());
  ASSERT_NE(o->VCLImage(), nullptr);
  EXPECT_FALSE(o->Params.FrameImage);
  const QPoint centre = o->GetCenter();
  // The node's centre is expected within one map unit of the map x of screen column 400.
  EXPECT_NEAR(centre.x(), Map.GetMapX(400), 1);
  EXPECT_EQ(Map.UndoListCount(), undo + 1);
}

// The drop point is the cell's centre moved one pixel right and down on screen, so it falls on the
// cell, not on empty space.
TEST_F(DroppedImages, OnATableCellTheImageIsFramedInTheCell) {
  Map.SetPointer(0, 0);
  TTable* t = Map.InsertNewTable(2, 1);
  TMapObj* cell = Map.GetTableObject(t->ID, 1, 2);
  TMapObj* other = Map.GetTableObject(t->ID, 1, 1);
  Map.UpdateOffset(QRect(0, 0, 800, 600));
  const QPoint c = cell->GetCenter();
  const int sx = Map.GetScreenX(c.x()) + 1, sy = Map.GetScreenY(c.y()) + 1;

  Map.DropImage(File, sx, sy);

  // No node is added: the cell takes the picture, framed, and becomes the only selected node.
  EXPECT_EQ(Sit().Objects.size(), 2u);
  EXPECT_EQ(cell->ObjType(), otImage);
  EXPECT_TRUE(cell->Params.FrameImage);
  EXPECT_EQ(cell->ImageFileName(), File);
  EXPECT_TRUE(cell->Selected);
  EXPECT_FALSE(other->Selected);
  EXPECT_EQ(cell->TableID, t->ID);
}

} // namespace
