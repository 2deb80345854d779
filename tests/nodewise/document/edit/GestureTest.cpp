// Mouse gestures on a map view (press, move, release as the main window forwards them) and the
// selection and editing commands behind them.
//
// The view is 999 x 599 pixels centred on the map origin at zoom one, so a screen point (x, y)
// is the map point ((x - 500) * 100, (y - 300) * 100). Nothing is painted: the map finds its
// handles and what the mouse hit from its content and the view alone.

#include "DocumentServices.h"
#include "RichTextBridge.h"
#include "TMap.h"
#include "TRichEdit.h"
#include "UserParams.h"

#include <QPoint>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Tests the map's mouse handling through ScreenMouseDown, ScreenMouseMove and ScreenMouseUp, and
// the selection, resize, table, apply, child, relation-breaking and font commands that the mouse
// and keyboard reach. The fixture builds nodes A, B and C and relation R from A to B, then sets a
// 999 x 599 view; GestureTable runs lists of press, move and release steps and passes the event of
// the first press and the undo states added to each case's check. Loops rebuild the fixture with
// Clear and SetUp before every case, so a case never sees an earlier case's changes. L and Sh are
// the left button and shift flags, combined with | into the shift argument, which defaults to L.
constexpr std::uint32_t L = TMap::ssLeft;
constexpr std::uint32_t Sh = TMap::ssShift;

// Map to screen under the fixed view: e.g. map x 30000 gives 300 + 500 = 800. Integer division
// truncates toward zero, so -150 gives 499.
int Sx(int mapX) {
  return mapX / 100 + 500;
}
int Sy(int mapY) {
  return mapY / 100 + 300;
}

class Gestures : public ::testing::Test {
public:
  TRichEdit RichEdit;
  // A map built without services.
  TMap Map{true, &RichEdit};
  TMapObj* A = nullptr; // box (-6000, -4000, 6000, 4000): screen (440, 260)-(560, 340)
  TMapObj* B = nullptr; // box (24000, -4000, 36000, 4000): screen (740, 260)-(860, 340)
  TMapObj* C = nullptr; // box (-6000, 16000, 6000, 24000): screen (440, 460)-(560, 540)
  TArrow* R = nullptr;  // A -> B, horizontal at y 300 from x 560 to 740

  // SetUp also reruns inside the table loops after Situation->Clear, so A, B, C and R are rebuilt
  // for each case.
  void SetUp() override {
    A = NodeAt(0, 0);
    B = NodeAt(30000, 0);
    C = NodeAt(0, 20000);
    R = Map.AddNewArrow(A, B);
    // Clears any selection the new nodes and relation carry, so each case arranges its own.
    Map.ResetSelection();
    // Fixes the view so the screen pixels in the tests map to the boxes listed above.
    Map.UpdateOffset(QRect(0, 0, 999, 599));
  }

  TMapObj* NodeAt(int x, int y) {
    Map.SetPointer(x, y);
    return Map.AddNewObject();
  }

  // The event starts as mevNoEvent, so a press that reports nothing reads as mevNoEvent.
  TMapEvent Press(int x, int y, std::uint32_t shift = L) {
    TMapEvent event = mevNoEvent;
    Map.ScreenMouseDown(x, y, shift, event);
    return event;
  }
  // The tests check the flags Move and Release return: true when moving with no button held never
  // is, and hand mode's release gives false.
  bool Move(int x, int y, std::uint32_t shift = L) { return Map.ScreenMouseMove(x, y, shift); }
  bool Release(int x, int y, std::uint32_t shift = L) { return Map.ScreenMouseUp(x, y, shift); }
  // Press and release at the same point; only the press event is returned.
  TMapEvent Click(int x, int y, std::uint32_t shift = L) {
    const TMapEvent e = Press(x, y, shift);
    Release(x, y, shift);
    return e;
  }

  void Select(std::initializer_list<TMapObj*> nodes) {
    Map.ResetSelection();
    for (TMapObj* o : nodes)
      o->Selected = true;
    Map.UpdateSelection();
  }

  // A table of rows x cols cells of the default size, arranged at (x, y).
  TTable* AddTable(int x, int y, int rows, int cols) {
    Map.SetPointer(x, y);
    Map.Situation->Tables.push_back(std::make_unique<TTable>(&Map));
    TTable* t = Map.Situation->Tables.back().get();
    t->nRows = rows;
    t->nCols = cols;
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) {
        TMapObj* o = NodeAt(x, y);
        o->TableID = t->ID;
        o->TableRow = r;
        o->TableCol = c;
      }
    Map.ResetSelection();
    Map.ArrangeTableObjects(t);
    return t;
  }

  // The cells in stacking order, which need not follow row and column.
  std::vector<TMapObj*> Cells(const TTable* t) const {
    std::vector<TMapObj*> cells;
    for (const auto& o : Map.Situation->Objects)
      if (o->TableID == t->ID)
        cells.push_back(o.get());
    return cells;
  }

  int UndoCount() const { return Map.UndoListCount(); }
};

// ---- Press, move and release over a table of cases ----

struct Step {
  // Shift defaults to the left button alone; a shift of 0 means no button held.
  enum Kind { Press, Move, Release } kind;
  int x;
  int y;
  std::uint32_t shift = L;
};

struct GestureCase {
  const char* name;
  // May be null, so the case runs on the three nodes as SetUp leaves them.
  std::function<void(Gestures&)> arrange;
  std::vector<Step> steps;
  // Gets the event of the first press only, and how many undo states the steps added.
  std::function<void(Gestures&, TMapEvent firstPress, int undoStates)> check;
};

class GestureTable : public Gestures {
protected:
  // Later presses in a case do not replace the first press's event.
  void Run(const GestureCase& c) {
    SCOPED_TRACE(c.name);
    if (c.arrange)
      c.arrange(*this);
    const int undoBefore = UndoCount();
    TMapEvent first = mevNoEvent;
    bool pressed = false;
    for (const Step& s : c.steps) {
      switch (s.kind) {
      case Step::Press: {
        const TMapEvent e = Press(s.x, s.y, s.shift);
        if (!pressed)
          first = e;
        pressed = true;
        break;
      }
      case Step::Move:
        Move(s.x, s.y, s.shift);
        break;
      case Step::Release:
        Release(s.x, s.y, s.shift);
        break;
      }
    }
    c.check(*this, first, UndoCount() - undoBefore);
  }
};

// A's box as SetUp makes it, used to show that A did not move.
const TArea ABox{-6000, -4000, 6000, 4000};

TEST_F(GestureTable, SelectToggleAndDrag) {
  const std::vector<GestureCase> cases = {
      {"a click on a node selects it alone and changes nothing",
       [](Gestures& g) { g.Select({g.B}); },
       {{Step::Press, 500, 300}, {Step::Release, 500, 300}},
       [](Gestures& g, TMapEvent e, int undo) {
         // A plain click on A selects it alone and reports no event; only shift-clicks report
         // mevObjClicked.
         EXPECT_EQ(e, mevNoEvent);
         EXPECT_TRUE(g.A->Selected);
         EXPECT_FALSE(g.B->Selected);
         EXPECT_EQ(g.A->AreaInfo.Area, ABox);
         EXPECT_FALSE(g.Map.Dragging);
         EXPECT_EQ(undo, 0);
       }},
      {"a shift-click adds a node to the selection",
       [](Gestures& g) { g.Select({g.A}); },
       {{Step::Press, 800, 300, L | Sh}, {Step::Release, 800, 300, L | Sh}},
       [](Gestures& g, TMapEvent e, int) {
         EXPECT_EQ(e, mevObjClicked);
         EXPECT_TRUE(g.A->Selected);
         EXPECT_TRUE(g.B->Selected);
         // The selection box spans A's left edge to B's right edge.
         EXPECT_EQ(g.Map.Selection, (TArea{-6000, -4000, 36000, 4000}));
       }},
      {"a shift-click on a selected node deselects it",
       [](Gestures& g) {
         g.Select({g.A, g.B});
       },
       {{Step::Press, 500, 300, L | Sh},
        {Step::Move, 520, 300, L | Sh},
        {Step::Release, 520, 300, L | Sh}},
       [](Gestures& g, TMapEvent e, int undo) {
         EXPECT_EQ(e, mevObjClicked);
         EXPECT_FALSE(g.A->Selected);
         EXPECT_TRUE(g.B->Selected);
         EXPECT_EQ(g.A->AreaInfo.Area, ABox); // a shift press never drags
         EXPECT_EQ(undo, 0);
       }},
      {"a click on empty space clears the selection and places the pointer",
       [](Gestures& g) {
         g.Select({g.A, g.B});
       },
       {{Step::Press, 601, 401}, {Step::Release, 601, 401}},
       [](Gestures& g, TMapEvent e, int) {
         EXPECT_EQ(e, mevNoEvent);
         EXPECT_EQ(g.Map.CountSelectedObjects(), 0);
         EXPECT_FALSE(g.Map.SelExists);
         EXPECT_TRUE(g.Map.Pointing);
         // The raw mapping of (601, 401) is (10100, 10100); the pointer is expected at (10000,
         // 10000).
         EXPECT_EQ(g.Map.GetPointerX(), 10000);
         EXPECT_EQ(g.Map.GetPointerY(), 10000);
       }},
      {"dragging a node moves it with the mouse and records one undo state",
       nullptr,
       {{Step::Press, 500, 300},
        {Step::Move, 530, 310},
        {Step::Move, 550, 320},
        {Step::Release, 550, 320}},
       [](Gestures& g, TMapEvent, int undo) {
         // Two moves add (30, 10) then (20, 10) pixels, 5000 by 2000 map units in all, and only
         // the release records one undo state.
         EXPECT_EQ(g.A->AreaInfo.Area, (TArea{-1000, -2000, 11000, 6000}));
         EXPECT_EQ(g.Map.Selection, g.A->AreaInfo.Area);
         EXPECT_FALSE(g.Map.Dragging);
         EXPECT_EQ(undo, 1);
       }},
      {"dragging a selection of two nodes moves both",
       [](Gestures& g) {
         g.Select({g.A, g.C});
       },
       {{Step::Press, 500, 500}, {Step::Move, 490, 480}, {Step::Release, 490, 480}},
       [](Gestures& g, TMapEvent, int undo) {
         // Pressed on C's centre; moving by (-10, -20) pixels shifts both selected nodes by
         // (-1000, -2000) while B stays put.
         EXPECT_EQ(g.A->AreaInfo.Area, (TArea{-7000, -6000, 5000, 2000}));
         EXPECT_EQ(g.C->AreaInfo.Area, (TArea{-7000, 14000, 5000, 22000}));
         EXPECT_EQ(g.B->AreaInfo.Area, (TArea{24000, -4000, 36000, 4000}));
         EXPECT_EQ(undo, 1);
       }},
      {"a drag that ends where it started records no undo state",
       nullptr,
       {{Step::Press, 500, 300},
        {Step::Move, 560, 330},
        {Step::Move, 500, 300},
        {Step::Release, 500, 300}},
       [](Gestures& g, TMapEvent, int undo) {
         EXPECT_EQ(g.A->AreaInfo.Area, ABox);
         EXPECT_EQ(undo, 0);
       }},
      {"moving without a button held does nothing",
       nullptr,
       {{Step::Press, 500, 300}, {Step::Move, 560, 330, 0}, {Step::Release, 500, 300}},
       [](Gestures& g, TMapEvent, int undo) {
         EXPECT_EQ(g.A->AreaInfo.Area, ABox);
         EXPECT_EQ(undo, 0);
       }},
      {"the middle button drags too",
       nullptr,
       {{Step::Press, 500, 300, TMap::ssMiddle},
        {Step::Move, 510, 300, TMap::ssMiddle},
        {Step::Release, 510, 300, TMap::ssMiddle}},
       [](Gestures& g, TMapEvent, int undo) {
         // 10 pixels to the right is 1000 map units.
         EXPECT_EQ(g.A->AreaInfo.Area.x1, -5000);
         EXPECT_EQ(undo, 1);
       }},
  };
  // Without clearing, SetUp would add a fresh A, B and C beside the old ones each round.
  for (const auto& c : cases) {
    // Each case starts from the same three nodes.
    Map.Situation->Clear();
    SetUp();
    Run(c);
  }
}

TEST_F(GestureTable, RubberBandAndRelations) {
  const std::vector<GestureCase> cases = {
      {"a rubber band selects the nodes and relations whose centres it holds",
       [](Gestures& g) { g.Select({g.B}); },
       {{Step::Press, 400, 200},
        {Step::Move, 600, 350},
        {Step::Move, 700, 400},
        {Step::Release, 700, 400}},
       [](Gestures& g, TMapEvent, int undo) {
         // The band from map (-10000, -10000) to (20000, 10000) holds A's centre (0, 0) and R's
         // midpoint, but not B's (30000, 0) or C's (0, 20000); B loses its earlier selection.
         EXPECT_TRUE(g.A->Selected);
         EXPECT_FALSE(g.B->Selected);
         EXPECT_FALSE(g.C->Selected);
         EXPECT_TRUE(g.R->Selected); // halfway between A and B: (15000, 0)
         EXPECT_TRUE(g.Map.SelExists);
         EXPECT_FALSE(g.Map.Pointing);
         EXPECT_EQ(g.Map.Selecting, TMap::slNone);
         EXPECT_EQ(undo, 0);
       }},
      {"a rubber band drawn toward the top left selects the same",
       nullptr,
       {{Step::Press, 700, 400}, {Step::Move, 401, 201}, {Step::Release, 401, 201}},
       [](Gestures& g, TMapEvent, int) {
         EXPECT_TRUE(g.A->Selected);
         EXPECT_TRUE(g.R->Selected);
         EXPECT_FALSE(g.B->Selected);
       }},
      {"a rubber band over nothing leaves the pointer where it was released",
       [](Gestures& g) { g.Select({g.A}); },
       {{Step::Press, 100, 100}, {Step::Move, 150, 150}, {Step::Release, 201, 151}},
       [](Gestures& g, TMapEvent, int) {
         EXPECT_EQ(g.Map.CountSelectedObjects(), 0);
         EXPECT_TRUE(g.Map.Pointing);
         // Released at (201, 151), whose raw mapping is (-29900, -14900); the pointer is expected
         // at (-30000, -15000).
         EXPECT_EQ(g.Map.GetPointerX(), -30000);
         EXPECT_EQ(g.Map.GetPointerY(), -15000);
       }},
      {"moving after a press on a node is no rubber band",
       [](Gestures& g) {
         g.Select({g.A, g.B});
       },
       {{Step::Press, 500, 300, L | Sh},
        {Step::Move, 700, 400, L | Sh},
        {Step::Release, 700, 400, L | Sh}},
       [](Gestures& g, TMapEvent, int) {
         // The shift press lands on A, so the move is no band and R, whose midpoint the band would
         // hold, stays unselected.
         EXPECT_NE(g.Map.Selecting, TMap::slRubberBand);
         EXPECT_FALSE(g.R->Selected);
       }},
      {"a click on a relation selects it alone",
       [](Gestures& g) { g.Select({g.A}); },
       {{Step::Press, 650, 302}, {Step::Release, 650, 302}},
       [](Gestures& g, TMapEvent e, int) {
         // Two pixels below R's line still hits it; the node selection is dropped and SelExists
         // turns false.
         EXPECT_EQ(e, mevArrClicked);
         EXPECT_TRUE(g.R->Selected);
         EXPECT_FALSE(g.A->Selected);
         EXPECT_FALSE(g.Map.SelExists);
       }},
      {"a shift-click on a relation keeps the node selection",
       [](Gestures& g) { g.Select({g.A}); },
       {{Step::Press, 650, 298, L | Sh}, {Step::Release, 650, 298, L | Sh}},
       [](Gestures& g, TMapEvent e, int) {
         EXPECT_EQ(e, mevArrClicked);
         EXPECT_TRUE(g.R->Selected);
         EXPECT_TRUE(g.A->Selected);
       }},
      {"a shift-click on a selected relation deselects it",
       [](Gestures& g) { g.R->Selected = true; },
       {{Step::Press, 650, 300, L | Sh}, {Step::Release, 650, 300, L | Sh}},
       [](Gestures& g, TMapEvent e, int) {
         EXPECT_EQ(e, mevArrClicked);
         EXPECT_FALSE(g.R->Selected);
       }},
      {"dragging the end handle onto another node re-attaches the relation",
       [](Gestures& g) { g.R->Selected = true; },
       // The end handle lies 7 pixels from the end point (740, 300) toward the start.
       {{Step::Press, 733, 300},
        {Step::Move, 600, 450},
        {Step::Move, 500, 500},
        {Step::Release, 500, 500}},
       [](Gestures& g, TMapEvent e, int undo) {
         // After the re-attach R stays selected, the grab ends with ArrGrabbing back at 0, and one
         // undo state is recorded.
         EXPECT_EQ(e, mevNoEvent);
         EXPECT_EQ(g.R->Obj[0], g.A);
         EXPECT_EQ(g.R->Obj[1], g.C);
         EXPECT_TRUE(g.R->Selected);
         EXPECT_EQ(g.Map.ArrGrabbing, 0);
         EXPECT_EQ(undo, 1);
       }},
      {"dragging the start handle onto another node re-attaches the start",
       [](Gestures& g) { g.R->Selected = true; },
       {{Step::Press, 567, 300}, {Step::Move, 500, 500}, {Step::Release, 500, 500}},
       [](Gestures& g, TMapEvent, int) {
         EXPECT_EQ(g.R->Obj[0], g.C);
         EXPECT_EQ(g.R->Obj[1], g.B);
       }},
      {"re-attaching onto the relation's other node is refused",
       [](Gestures& g) { g.R->Selected = true; },
       {{Step::Press, 733, 300}, {Step::Move, 500, 300}, {Step::Release, 500, 300}},
       [](Gestures& g, TMapEvent, int) {
         EXPECT_EQ(g.R->Obj[0], g.A);
         EXPECT_EQ(g.R->Obj[1], g.B);
       }},
      {"re-attaching onto a node already joined to the other end is refused",
       [](Gestures& g) {
         // C already has a relation with A, so moving R's end from B to C would join the same pair
         // twice, even though C -> A runs the other way.
         g.Map.AddNewArrow(g.C, g.A);
         g.R->Selected = true;
       },
       {{Step::Press, 733, 300}, {Step::Move, 500, 500}, {Step::Release, 500, 500}},
       [](Gestures& g, TMapEvent, int) {
         EXPECT_EQ(g.R->Obj[1], g.B);
         EXPECT_EQ(g.Map.Situation->Arrows.size(), 2u);
       }},
      {"releasing an end over empty space leaves the relation as it was",
       [](Gestures& g) { g.R->Selected = true; },
       {{Step::Press, 733, 300}, {Step::Move, 650, 450}, {Step::Release, 650, 450}},
       [](Gestures& g, TMapEvent, int) {
         EXPECT_EQ(g.R->Obj[0], g.A);
         EXPECT_EQ(g.R->Obj[1], g.B);
       }},
  };
  // Each case starts again from the same three nodes.
  for (const auto& c : cases) {
    Map.Situation->Clear();
    SetUp();
    Run(c);
  }
}

TEST_F(Gestures, TheHandlesOfAnotherRelationDoNotGrabTheRelationUnderTheMouse) {
  // S runs down from D to E; its start handle lies exactly on R's line, at (710, 300).
  TMapObj* D = NodeAt(0, 0);
  // D spans screen x 690..730 and y 213..293; S leaves its bottom edge at y 293, so the start
  // handle 7 pixels on lies at (710, 300) on R.
  D->AreaInfo.Area = TArea{19000, -8700, 23000, -700};
  D->AreaInfo.ImageWidth = 4000;
  TMapObj* E = NodeAt(0, 0);
  E->AreaInfo.Area = TArea{19000, 20000, 23000, 28000};
  E->AreaInfo.ImageWidth = 4000;
  TArrow* S = Map.AddNewArrow(D, E);
  Map.ResetSelection();
  S->Selected = true;
  // Handles are computed from the display information, which must be brought up to date first.
  Map.UpdateDisplayInfo();
  ASSERT_EQ(Map.ArrowHandles(*S)[0], QPoint(710, 300));

  // The press hits R's line and selects R as a relation click; it grabs no handle of S, and S
  // loses its selection.
  EXPECT_EQ(Press(710, 300), mevArrClicked);
  EXPECT_EQ(Map.ArrGrabbing, 0);
  EXPECT_TRUE(R->Selected);
  EXPECT_FALSE(S->Selected);
  // As nothing was grabbed, the drag toward C cannot re-attach R.
  Move(500, 500);
  Release(500, 500);
  EXPECT_EQ(R->Obj[0], A);
  EXPECT_EQ(R->Obj[1], B);
}

TEST_F(Gestures, AClickOnTheLinkMarkReportsTheLink) {
  // Any link makes the mark appear; the link's contents play no part.
  A->Links.push_back(std::make_unique<TLink>());
  // The mark covers x 550..559, y 261..270 of A's screen box (440, 260)-(560, 340).
  EXPECT_EQ(Click(555, 265), mevLinkClicked);
  EXPECT_TRUE(A->Selected);
  // A second click on the mark still reports the link and takes A out of the selection.
  EXPECT_EQ(Click(555, 265), mevLinkClicked);
  EXPECT_FALSE(A->Selected);
  // Without the left button (a key or the middle button) the press is an ordinary one.
  EXPECT_EQ(Click(555, 265, TMap::ssMiddle), mevNoEvent);
  EXPECT_TRUE(A->Selected);
  Map.ShowLinks = false;
  // With the marks hidden, the same point is an ordinary part of A, and a shift-click reports the
  // node.
  EXPECT_EQ(Click(555, 265, L | Sh), mevObjClicked);
}

TEST_F(Gestures, HandModePansTheViewAndTouchesNothing) {
  Select({A});
  Map.SetHandMode(true);
  const int undo = UndoCount();
  TMapEvent event = mevNoEvent;
  // In hand mode the press reports no event and returns false.
  EXPECT_FALSE(Map.ScreenMouseDown(500, 300, L, event));
  EXPECT_EQ(event, mevNoEvent);
  // Without a button held, moving does not pan.
  EXPECT_FALSE(Move(550, 320, 0));
  EXPECT_EQ(Map.CenterX, 0);
  // The centre moves opposite to the mouse: (+50, +20) pixels from the press moves it by (-5000,
  // -2000).
  EXPECT_TRUE(Move(550, 320));
  EXPECT_EQ(Map.CenterX, -5000);
  EXPECT_EQ(Map.CenterY, -2000);
  // Measured from the press point, not the previous move: (-50, -20) pixels gives (5000, 2000).
  EXPECT_TRUE(Move(450, 280));
  EXPECT_EQ(Map.CenterX, 5000);
  EXPECT_EQ(Map.CenterY, 2000);
  EXPECT_FALSE(Release(450, 280));
  EXPECT_EQ(A->AreaInfo.Area, ABox);
  EXPECT_EQ(Map.Selecting, TMap::slPressed);
  EXPECT_EQ(UndoCount(), undo);

  // A press after panning pans on from the new centre.
  Map.ScreenMouseDown(450, 280, L, event);
  Move(460, 280);
  // A new press pans from the current centre: 10 pixels right takes 5000 to 4000.
  EXPECT_EQ(Map.CenterX, 4000);
}

// ---- Resizing ----

TEST_F(Gestures, DraggingAHandleResizesTheNodesOnRelease) {
  Select({A});
  // Handles lie 5 pixels outside the box: A's bottom right corner (560, 340) gives (565, 345).
  // Index 2 is handle number 3.
  ASSERT_EQ(Map.SelectionHandles()[2], QPoint(565, 345));
  const int undo = UndoCount();
  // A pixel off the handle's centre still grabs it; ObjGrabbing holds the handle number counted
  // from one.
  EXPECT_EQ(Press(566, 344), mevNoEvent);
  EXPECT_EQ(Map.ObjGrabbing, 3);
  EXPECT_TRUE(A->Selected);
  EXPECT_TRUE(Move(615, 365));
  // Only the frame follows until the release.
  EXPECT_EQ(Map.Selection, (TArea{-6000, -4000, 11000, 6000}));
  EXPECT_EQ(A->AreaInfo.Area, ABox);
  EXPECT_TRUE(Release(615, 365));
  EXPECT_EQ(A->AreaInfo.Area, (TArea{-6000, -4000, 11000, 6000}));
  // The node's image width follows its new 17000-unit width.
  EXPECT_EQ(A->AreaInfo.ImageWidth, 17000);
  EXPECT_EQ(Map.ObjGrabbing, 0);
  // Release applies the new box and records one undo state.
  EXPECT_EQ(UndoCount(), undo + 1);
}

// The selection box of A and C is (-6000, -4000, 6000, 24000).
TEST_F(Gestures, ShrinkingWithAHandleStopsAtTheMinimumSide) {
  Select({A, C});
  // Handle 1 (top left) dragged far past the bottom right corner.
  const QPoint handle = Map.SelectionHandles()[0];
  Press(handle.x(), handle.y());
  ASSERT_EQ(Map.ObjGrabbing, 1);
  Move(900, 590);
  Release(900, 590);
  // Dragged past the opposite corner, the box stops at the minimum side against that corner.
  EXPECT_EQ(Map.Selection.x2 - Map.Selection.x1, TMap::MinResizeSide);
  EXPECT_EQ(Map.Selection.y2 - Map.Selection.y1, TMap::MinResizeSide);
  EXPECT_EQ(Map.Selection.x2, 6000); // the opposite corner stays
  EXPECT_EQ(Map.Selection.y2, 24000);
  // Both nodes shrink to 1000 units wide with the selection box.
  EXPECT_EQ(A->GetSize().width(), 1000);
  EXPECT_EQ(C->GetSize().width(), 1000);
}

TEST_F(Gestures, HandlesAreOnlyTestedInTheEditor) {
  Select({A});
  // Outside the editor view the press at the handle point is not a grab but a click on empty
  // space.
  Map.ViewMode = vmFullScreen;
  TMapEvent event;
  Map.ScreenMouseDown(565, 345, L, event);
  EXPECT_EQ(Map.ObjGrabbing, 0);
  EXPECT_FALSE(A->Selected); // a press on empty space
}

struct ResizeCase {
  const char* name;
  int handle;
  std::uint32_t shift;
  int x, y; // mouse, screen pixels
  TArea expected;
};

TEST_F(Gestures, GrabResizerFollowsTheModifiers) {
  // Start box 12000 x 8000 around the origin: proportions 1.5, centre (0, 0).
  const ResizeCase cases[] = {
      {"bottom right, free", 3, 0, 615, 365, {-6000, -4000, 11000, 6000}},
      {"top left, free", 1, 0, 495, 295, {0, 0, 6000, 4000}},
      {"bottom right, shift keeps the proportions inside a wide box",
       3,
       Sh,
       615,
       365,
       {-6000, -4000, 9000, 6000}},
      {"bottom right, shift keeps the proportions inside a tall box",
       3,
       Sh,
       575,
       395,
       {-6000, -4000, 7000, 4667}},
      {"bottom right, control makes a square of the smaller side",
       3,
       TMap::ssCtrl,
       615,
       365,
       {-6000, -4000, 4000, 6000}},
      {"collapsed, free: both sides at the minimum", 3, 0, 445, 265, {-6000, -4000, -5000, -3000}},
      {"collapsed, shift: the minimum keeps the proportions",
       3,
       Sh,
       445,
       265,
       {-6000, -4000, -4500, -3000}},
      {"bottom left dragged past the opposite side", 4, 0, 655, 265, {5000, -4000, 6000, -3000}},
      {"alt sizes around the centre", 3, TMap::ssAlt, 615, 365, {-11000, -6000, 11000, 6000}},
      {"alt and control: a square around the centre",
       3,
       TMap::ssAlt | TMap::ssCtrl,
       615,
       365,
       {-6000, -6000, 6000, 6000}},
      {"alt and shift, height leading", 3, TMap::ssAlt | Sh, 615, 365, {-9000, -6000, 9000, 6000}},
      {"alt and shift, width leading", 3, TMap::ssAlt | Sh, 575, 395, {-7000, -4666, 7000, 4666}},
      {"alt at the centre: the minimum around it",
       2,
       TMap::ssAlt,
       495,
       305,
       {-500, -500, 500, 500}},
  };
  Map.UpdateOffset(QRect(0, 0, 999, 599));
  // StartSel is the box the resize is measured from; ObjGrabbing chooses which handle moves.
  Map.StartSel = ABox;
  // Worked cases: shift on a raw 17000 x 10000 box keeps the 1.5 ratio inside it, 15000 x 10000;
  // control makes a 10000 square; alt mirrors the corner about the centre (0, 0); a collapsed box
  // grows to 1000 per side, or 1500 x 1000 under shift.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Map.ObjGrabbing = c.handle;
    TArea dest = Map.StartSel;
    Map.GrabResizer(c.x, c.y, dest, c.shift);
    EXPECT_EQ(dest, c.expected);
    // Whatever the modifiers, neither side may end below the minimum.
    EXPECT_GE(dest.x2 - dest.x1, TMap::MinResizeSide);
    EXPECT_GE(dest.y2 - dest.y1, TMap::MinResizeSide);
  }
}

// One side of the start box is zero, so its proportions have no finite ratio; shift must still
// yield the 1000-unit minimum on both sides.
TEST_F(Gestures, GrabResizerOnAFlatStartBoxStaysFinite) {
  Map.UpdateOffset(QRect(0, 0, 999, 599));
  Map.ObjGrabbing = 3;
  for (const TArea start : {TArea{0, 0, 0, 5000}, TArea{0, 0, 5000, 0}}) {
    Map.StartSel = start;
    TArea dest = start;
    Map.GrabResizer(445, 265, dest, Sh);
    EXPECT_EQ(dest.x2 - dest.x1, 1000);
    EXPECT_EQ(dest.y2 - dest.y1, 1000);
  }
}

// ---- Tables under the mouse and the keyboard ----

TEST_F(Gestures, DraggingACellDragsItsWholeTable) {
  // A 2 x 2 table built by hand at (-48000, 10000).
  TTable* t = AddTable(-48000, 10000, 2, 2);
  const std::vector<TMapObj*> cells = Cells(t);
  std::vector<TArea> before;
  for (TMapObj* o : cells)
    before.push_back(o->AreaInfo.Area);
  const int left = t->Left, top = t->Top;
  const TArea first = cells[0]->AreaInfo.Area;
  const int undo = UndoCount();

  // Pressing on the first cell's centre selects that cell, and the drag of (20, 10) pixels moves
  // its table.
  const int px = Sx((first.x1 + first.x2) / 2), py = Sy((first.y1 + first.y2) / 2);
  Press(px, py);
  EXPECT_TRUE(cells[0]->Selected);
  Move(px + 20, py + 10);
  Release(px + 20, py + 10);
  // The table's corner and every cell move by (2000, 1000), recorded as one undo state.
  EXPECT_EQ(t->Left, left + 2000);
  EXPECT_EQ(t->Top, top + 1000);
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i]->AreaInfo.Area.x1, before[i].x1 + 2000);
    EXPECT_EQ(cells[i]->AreaInfo.Area.y2, before[i].y2 + 1000);
  }
  EXPECT_EQ(UndoCount(), undo + 1);
}

TEST_F(Gestures, ASelectionAcrossTwoTablesCannotBeDraggedOrNudged) {
  TTable* t1 = AddTable(-40000, 10000, 1, 2);
  TTable* t2 = AddTable(20000, 10000, 1, 2);
  TMapObj* c1 = Cells(t1)[0];
  TMapObj* c2 = Cells(t2)[0];
  Select({c1, c2});
  const TArea box1 = c1->AreaInfo.Area;
  const int undo = UndoCount();

  // A nudge with cells of two tables selected changes nothing and records no undo state.
  Map.MoveSelection(1000, 0);
  EXPECT_EQ(c1->AreaInfo.Area, box1);
  EXPECT_EQ(UndoCount(), undo);

  const int px = Sx((box1.x1 + box1.x2) / 2), py = Sy((box1.y1 + box1.y2) / 2);
  Press(px, py);
  // The press does not start a drag for such a selection.
  EXPECT_FALSE(Map.Dragging);
  Move(px + 30, py);
  Release(px + 30, py);
  EXPECT_EQ(c1->AreaInfo.Area, box1);
  EXPECT_EQ(UndoCount(), undo);
}

TEST_F(Gestures, NudgingMovesFreeNodesOrTheTableOfOneCell) {
  Select({A, C});
  int undo = UndoCount();
  // Free nodes move by the given map units, the selection box follows, and one undo state is
  // recorded.
  Map.MoveSelection(500, -200);
  EXPECT_EQ(A->AreaInfo.Area, (TArea{-5500, -4200, 6500, 3800}));
  EXPECT_EQ(C->AreaInfo.Area.x1, -5500);
  EXPECT_EQ(B->AreaInfo.Area.x1, 24000);
  EXPECT_EQ(Map.Selection.x1, -5500);
  EXPECT_EQ(UndoCount(), undo + 1);

  TTable* t = AddTable(-48000, 10000, 1, 2);
  const std::vector<TMapObj*> cells = Cells(t);
  const TArea other = cells[1]->AreaInfo.Area;
  const int left = t->Left;
  Select({cells[0]});
  undo = UndoCount();
  // Nudging the single selected cell moves its whole table, the unselected cell too.
  Map.MoveSelection(300, 0);
  EXPECT_EQ(t->Left, left + 300);
  EXPECT_EQ(cells[1]->AreaInfo.Area.x1, other.x1 + 300);
  EXPECT_EQ(UndoCount(), undo + 1);
}

TEST_F(Gestures, ResizingOneCellWithAHandleSizesItsRow) {
  TTable* t = AddTable(-48000, 10000, 1, 2);
  const std::vector<TMapObj*> cells = Cells(t);
  // Picks the column 1 cell, whatever order Cells returns.
  TMapObj* cell = cells[0]->TableCol == 1 ? cells[0] : cells[1];
  TMapObj* neighbour = cell == cells[0] ? cells[1] : cells[0];
  Select({cell});
  const int h = cell->GetSize().height();
  const QPoint handle = Map.SelectionHandles()[2];
  Press(handle.x(), handle.y());
  ASSERT_EQ(Map.ObjGrabbing, 3);
  // Thirty pixels down is 3000 map units; the neighbour in the same row takes the same height and
  // top.
  Move(handle.x(), handle.y() + 30);
  Release(handle.x(), handle.y() + 30);
  EXPECT_EQ(cell->GetSize().height(), h + 3000);
  EXPECT_EQ(neighbour->GetSize().height(), h + 3000);
  EXPECT_EQ(neighbour->AreaInfo.Area.y1, cell->AreaInfo.Area.y1);
}

// ---- Selection commands and queries ----

TEST_F(Gestures, SteppingThroughNodesAndRelationsWraps) {
  TArrow* R2 = Map.AddNewArrow(B, C);
  // The stacking order steps follow: Prev moves toward higher indices, Next toward lower.
  auto& objects = Map.Situation->Objects;
  TMapObj* top = objects[0].get();
  TMapObj* bottom = objects.back().get();

  EXPECT_EQ(Map.SelectPrevObj(), top); // nothing selected: the first
  EXPECT_EQ(Map.SelectPrevObj(), objects[1].get());
  EXPECT_EQ(Map.SelectNextObj(), top);
  // Next from the first node wraps to the last.
  EXPECT_EQ(Map.SelectNextObj(), bottom); // wraps below the first
  EXPECT_EQ(Map.SelectPrevObj(), top);    // and past the last
  EXPECT_EQ(Map.CountSelectedObjects(), 1);
  EXPECT_TRUE(Map.SelExists);

  Select({A, B});
  // With several selected, Next starts over from the first node.
  EXPECT_EQ(Map.SelectNextObj(), top); // several selected: the first

  // Stepping to a relation clears the node selection; the relations wrap in creation order, R then
  // R2.
  EXPECT_EQ(Map.SelectNextArr(), R);
  EXPECT_EQ(Map.CountSelectedObjects(), 0);
  EXPECT_EQ(Map.SelectNextArr(), R2);
  EXPECT_EQ(Map.SelectNextArr(), R);
  EXPECT_EQ(Map.SelectPrevArr(), R2);
  EXPECT_EQ(Map.CountSelectedArrows(), 1);

  // With no nodes or relations, the stepping methods return null.
  TMap empty(false);
  EXPECT_EQ(empty.SelectNextObj(), nullptr);
  EXPECT_EQ(empty.SelectPrevArr(), nullptr);
}

// Selecting all nodes clears R; GetSelectedObject is null because three are selected.
TEST_F(Gestures, SelectingAllOfOneKindClearsTheOther) {
  R->Selected = true;
  Map.SelectAllObjects();
  EXPECT_EQ(Map.CountSelectedObjects(), 3);
  EXPECT_EQ(Map.CountSelectedArrows(), 0);
  EXPECT_EQ(Map.GetSelectedObject(), nullptr);
  // Selecting all relations clears the nodes; R, the only relation, is the selected one.
  Map.SelectAllArrows();
  EXPECT_EQ(Map.CountSelectedObjects(), 0);
  EXPECT_FALSE(Map.SelExists);
  EXPECT_EQ(Map.GetSelectedArrow(), R);
  Map.ToggleArrowSelection(R);
  EXPECT_EQ(Map.GetSelectedArrow(), nullptr);
}

// CanStartDrag, OnlyFreeObjectsSelected and the in-table queries, expected per selection in this
// table.
TEST_F(Gestures, TableQueriesOfTheSelection) {
  TTable* t1 = AddTable(-40000, 10000, 1, 2);
  TTable* t2 = AddTable(20000, 10000, 1, 1);
  const auto cells1 = Cells(t1);
  TMapObj* c2 = Cells(t2)[0];
  struct Row {
    const char* name;
    std::vector<TMapObj*> selected;
    bool canDrag;
    bool onlyFree;
    bool inTable;
  };
  // Only a selection of nothing, free nodes alone or a single cell may start a drag; only the
  // single cell counts as in a table.
  const Row rows[] = {
      {"nothing", {}, true, true, false},
      {"free nodes", {A, B}, true, true, false},
      {"one cell", {cells1[0]}, true, false, true},
      {"one cell and a free node", {cells1[0], A}, false, false, false},
      {"two cells of one table", {cells1[0], cells1[1]}, false, false, false},
      {"cells of two tables", {cells1[0], c2}, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Map.ResetSelection();
    for (TMapObj* o : r.selected)
      o->Selected = true;
    Map.UpdateSelection();
    EXPECT_EQ(Map.CanStartDrag(), r.canDrag);
    EXPECT_EQ(Map.OnlyFreeObjectsSelected(), r.onlyFree);
    EXPECT_EQ(Map.GetSelectedObjectInTable() != nullptr, r.inTable);
    EXPECT_EQ(Map.SelTabItemExists(), r.inTable);
    EXPECT_EQ(Map.NumObjectSelected(), int(r.selected.size()));
  }

  // A cell whose table is gone still has a TableID but no table.
  Map.ResetSelection();
  c2->Selected = true;
  // Removes t2, the table pushed last; c2 still names it.
  Map.Situation->Tables.pop_back();
  // SelTabItemExists goes by the cell's TableID, while GetSelectedObjectInTable needs the table
  // itself and returns null.
  EXPECT_TRUE(Map.SelTabItemExists());
  EXPECT_EQ(Map.GetSelectedObjectInTable(), nullptr);
}

// ---- Applying looks ----

TEST_F(Gestures, ApplyKeepsTableCellsRectanglesOrImages) {
  TTable* t = AddTable(-40000, 10000, 1, 1);
  TMapObj* cell = Cells(t)[0];
  // Only the flagged fields of the mask are applied.
  TObjParamsMask typeOnly;
  typeOnly.Change_ObjType = true;
  TObjParams p = A->Params;

  cell->SetObjType(otRectangle);
  p.ObjType = otEllipse;
  // A cell refuses an ellipse and stays a rectangle, while the free node A takes it.
  cell->Apply(p, typeOnly);
  EXPECT_EQ(cell->ObjType(), otRectangle);
  A->Apply(p, typeOnly);
  EXPECT_EQ(A->ObjType(), otEllipse);

  cell->SetObjType(otRoundRect);
  p.ObjType = otTextOnly;
  // A cell refuses text-only too and becomes a rectangle, even from a rounded rectangle.
  cell->Apply(p, typeOnly);
  EXPECT_EQ(cell->ObjType(), otRectangle);

  // A shape cell never puts its title below or above.
  TObjParamsMask layoutOnly;
  layoutOnly.Change_TextLayout = true;
  p.TextLayout = tlBelow;
  cell->Apply(p, layoutOnly);
  EXPECT_EQ(cell->TextLayout(), tlInside);
  // Nor takes a layout together with a shape type it refuses.
  TObjParamsMask both = typeOnly;
  both.Change_TextLayout = true;
  p.ObjType = otEllipse;
  p.TextLayout = tlHidden;
  cell->Apply(p, both);
  EXPECT_EQ(cell->TextLayout(), tlInside);

  // An image in a cell is always framed.
  p.ObjType = otImage;
  p.FrameImage = false;
  TObjParamsMask image = typeOnly;
  image.Change_FrameImage = true;
  cell->Apply(p, image);
  EXPECT_EQ(cell->ObjType(), otImage);
  EXPECT_TRUE(cell->Params.FrameImage);
}

TEST_F(Gestures, ApplyingAnImageFollowsItsBorderFlag) {
  // GetBorder answers true only for frame.png.
  TImageLibrary library;
  library.GetBorder = [](const QString& name) { return name == QLatin1String("frame.png"); };
  TDocumentServices services;
  services.ImageLibrary = library;
  Map.SetServices(services);
  TObjParamsMask mask;
  mask.Change_ObjType = true;
  mask.Change_ImageFile = true;
  TObjParams p = A->Params;
  p.ObjType = otImage;

  p.ImageFile = QStringLiteral("tree.png");
  ASSERT_EQ(A->TextLayout(), tlInside);
  // Turning A into an unbordered image moves its title below.
  A->Apply(p, mask);
  EXPECT_EQ(A->TextLayout(), tlBelow);
  EXPECT_EQ(A->ImageFileName(), QStringLiteral("tree.png"));

  B->SetTextLayout(tlAbove);
  p.ImageFile = QStringLiteral("frame.png");
  // A bordered image puts B's title inside, even from above.
  B->Apply(p, mask);
  EXPECT_EQ(B->TextLayout(), tlInside);

  // An image node that stays one keeps its layout.
  p.ImageFile = QStringLiteral("tree.png");
  B->Apply(p, mask);
  EXPECT_EQ(B->TextLayout(), tlInside);
}

// Gives A a title before making it text-only.
TEST_F(Gestures, ATextOnlyNodeTakesItsColoursAsTitleColours) {
  A->SetText(QStringLiteral("word"),
             MakeRichText(&RichEdit, QStringLiteral("word"), A->TitleParams), true, {}, false,
             QStringLiteral("it-IT"));
  ASSERT_TRUE(A->SetObjType(otTextOnly));
  const TObjParams before = A->Params;
  TObjParams p = A->Params;
  p.BrushColor = 0x00FF00;
  p.PenColor = 0x0000FF;
  TObjParamsMask colours;
  colours.Change_BrushColor = true;
  colours.Change_PenColor = true;
  // On a text-only node brush and pen colours go to the title's background and foreground; its own
  // brush colour stays.
  A->Apply(p, colours);
  EXPECT_EQ(A->TitleParams.Background, TColor(0x00FF00));
  EXPECT_EQ(A->TitleParams.Foreground, TColor(0x0000FF));
  EXPECT_EQ(A->Params.BrushColor, before.BrushColor);

  // A node of another type takes them as its own brush and pen colours.
  B->Apply(p, colours);
  EXPECT_EQ(B->Params.BrushColor, TColor(0x00FF00));
  EXPECT_EQ(B->Params.PenColor, TColor(0x0000FF));
}

TEST_F(Gestures, ApplyToTheSelectionTouchesOnlySelectedElements) {
  Select({A});
  TObjParams p = A->Params;
  p.PenWidth = 4;
  TObjParamsMask pen;
  pen.Change_PenWidth = true;
  // Only A is selected, so B keeps the default pen width.
  Map.ApplyToObjSelection(p, pen);
  EXPECT_EQ(A->Params.PenWidth, 4);
  EXPECT_EQ(B->Params.PenWidth, DefaultUserParams.MapObj.PenWidth);

  TArrow* R2 = Map.AddNewArrow(B, C);
  R->Selected = true;
  TArrowParams ap;
  ap.ArrowType = 3;
  ap.PenColor = 0x123456;
  ap.DrawOver = true;
  TArrowParamsMask am;
  am.Change_ArrowType = true;
  am.Change_DrawOver = true;
  // Only the flagged fields change: R's pen colour stays the default though ap carries another,
  // and the unselected R2 keeps every default.
  Map.ApplyToArrowSelection(ap, am);
  EXPECT_EQ(R->Params.ArrowType, 3);
  EXPECT_TRUE(R->Params.DrawOver);
  EXPECT_EQ(R->Params.PenColor, DefaultUserParams.Arrow.PenColor); // not flagged
  EXPECT_EQ(R2->Params, DefaultUserParams.Arrow);
}

// ---- Children and split relations ----

TEST_F(Gestures, ChildrenGoAroundTheirParentRingByRing) {
  Select({A});
  std::vector<QPoint> offsets;
  // Each new child hangs below A by a relation from A to it, with a 12000 x 8000 box, and is left
  // unselected.
  for (int i = 0; i < 17; ++i) {
    TMapObj* child = nullptr;
    TArrow* arrow = nullptr;
    Map.AddNewChild(A, child, arrow);
    ASSERT_NE(child, nullptr);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->Obj[0], A);
    EXPECT_EQ(arrow->Obj[1], child);
    EXPECT_EQ(child->GetSize(), QSize(12000, 8000));
    EXPECT_FALSE(child->Selected);
    offsets.push_back(child->GetCenter() - A->GetCenter());
  }
  EXPECT_EQ(A->ChildCnt, 17);
  // First ring: distance + half the parent + half the child.
  EXPECT_EQ(offsets[0], QPoint(0, 14000)); // below
  EXPECT_GT(offsets[1].x(), 0);            // below right
  EXPECT_GT(offsets[1].y(), 0);
  EXPECT_LT(offsets[2].x(), 0);             // below left
  EXPECT_EQ(offsets[3], QPoint(18000, 0));  // right
  EXPECT_EQ(offsets[4], QPoint(-18000, 0)); // left
  // The first eight children take eight directions, above last; the ninth starts the next ring.
  EXPECT_EQ(offsets[7], QPoint(0, -14000)); // above
  // The ninth child: below, 22.5 degrees to the right, further out.
  // sin 22.5 * (6000 + 6000 + 6000 + 2/3 * 18000), cos 22.5 * (6000 + 4000 + 4000 + 2/3 * 14000)
  const QPoint ninth = offsets[8];
  EXPECT_EQ(ninth, QPoint(11481, 21557));
  EXPECT_GT(ninth.y(), offsets[0].y());
  // From the seventeenth on the directions repeat, on a third ring.
  EXPECT_EQ(offsets[16].x(), 0);
  EXPECT_GT(offsets[16].y(), offsets[0].y());

  TMapObj* none = nullptr;
  TArrow* noArrow = nullptr;
  // A null parent yields neither a child nor a relation.
  Map.AddNewChild(nullptr, none, noArrow);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(noArrow, nullptr);
}

TEST_F(Gestures, ANodesOwnAddNewChildPutsTheChildOnTop) {
  TMapObj* child = nullptr;
  TArrow* arrow = nullptr;
  // Map.AddNewChild appends the child at the back of the stack.
  Map.AddNewChild(B, child, arrow);
  EXPECT_EQ(Map.Situation->Objects.back().get(), child); // appended below everything
  // The node's own AddNewChild puts the child in front instead, still joined from B.
  B->AddNewChild(child, arrow);
  EXPECT_EQ(Map.Situation->Objects.front().get(), child);
  EXPECT_EQ(arrow->Obj[0], B);
}

TEST_F(Gestures, BreakingARelationWithoutTitleInsertsADot) {
  R->Params.PenColor = 0x3366CC;
  R->Params.PenWidth = 3;
  R->Params.ArrowType = 2;
  R->SetLangCode(QStringLiteral("en-GB"));
  R->Selected = true;
  // Brings R's display information up to date so its centre is known.
  Map.UpdateDisplayInfo();
  const QPoint mid = R->GetCenter();
  Map.BreakCurrentArrow();
  ASSERT_EQ(Map.Situation->Arrows.size(), 2u);
  // R now ends at the inserted dot, and a new relation leads from the dot to B.
  TMapObj* dot = R->Obj[1];
  ASSERT_NE(dot, B);
  EXPECT_EQ(R->Obj[0], A);
  EXPECT_EQ(dot->ObjType(), otEllipse);
  EXPECT_EQ(dot->TextLayout(), tlInside);
  EXPECT_EQ(dot->Params.BrushColor, TColor(0x3366CC));
  EXPECT_EQ(dot->Params.PenColor, TColor(0x3366CC));
  EXPECT_EQ(dot->LangCode(), QStringLiteral("en-GB")) << "a title typed later is in that language";
  // The dot is 2000 units square, centred on R's old midpoint, and filled and outlined in R's pen
  // colour.
  EXPECT_EQ(dot->AreaInfo.Area,
            (TArea{mid.x() - 1000, mid.y() - 1000, mid.x() + 1000, mid.y() + 1000}));
  const TArrow* rest = Map.Situation->Arrows[1].get();
  EXPECT_EQ(rest->Obj[0], dot);
  EXPECT_EQ(rest->Obj[1], B);
  // The appended relation copies every one of R's params.
  EXPECT_EQ(rest->Params, R->Params);
}

TEST_F(Gestures, BreakingATitledRelationMovesTheTitleIntoANode) {
  const QString title = QStringLiteral("causes");
  R->SetText(title, MakeRichText(&RichEdit, title, R->TitleParams), true, QStringLiteral("en-GB"));
  R->Selected = true;
  Map.BreakCurrentArrow();
  // R's title moves into the inserted text-only node, in R's language, and R is left without one.
  TMapObj* node = R->Obj[1];
  ASSERT_NE(node, B);
  EXPECT_FALSE(R->HasTitle);
  EXPECT_TRUE(R->Title.isEmpty());
  EXPECT_EQ(node->Title, title);
  EXPECT_EQ(node->ObjType(), otTextOnly);
  EXPECT_EQ(node->LangCode(), QStringLiteral("en-GB"));
  EXPECT_FALSE(node->HasDeep);
  // The node is sized to its text.
  EXPECT_EQ(node->GetSize(), QSize(node->AreaInfo.TextWidth, node->AreaInfo.TextHeight));
}

TEST_F(Gestures, BreakingNeedsExactlyOneSelectedRelation) {
  Map.AddNewArrow(B, C);
  // With two relations selected, breaking adds nothing.
  Map.SelectAllArrows();
  Map.BreakCurrentArrow();
  EXPECT_EQ(Map.Situation->Objects.size(), 3u);
  EXPECT_EQ(Map.Situation->Arrows.size(), 2u);
}

// ---- Title fonts ----

TEST_F(Gestures, FontCommandsChangeNodesFirstAndRecordUndo) {
  auto titled = [&](TMapObj* o, const QString& t) {
    o->SetText(t, MakeRichText(&RichEdit, t, o->TitleParams), true, {}, false,
               QStringLiteral("it-IT"));
  };
  titled(A, QStringLiteral("alpha"));
  titled(B, QStringLiteral("beta"));
  const QString rt = QStringLiteral("rel");
  R->SetText(rt, MakeRichText(&RichEdit, rt, R->TitleParams), true, QStringLiteral("it-IT"));
  const int relWidth = R->TWidth;

  // Loads a title stream into the shared editor and reads the size of the first item's style.
  auto sizeOf = [&](const QByteArray& stream) {
    RichEdit.LoadStream(stream);
    return RichEdit.Styles().at(RichEdit.Items().at(0).StyleNo).Size;
  };
  const int size = sizeOf(A->TitleText);

  Select({A});
  R->Selected = true;
  const int width = A->GetSize().width();
  int undo = UndoCount();
  // With a node and a relation selected, only the node's font grows: B and R keep theirs, and one
  // undo state is recorded.
  Map.BiggerFont(&RichEdit);
  EXPECT_EQ(sizeOf(A->TitleText), BiggerFontSize(size));
  EXPECT_EQ(sizeOf(B->TitleText), size);
  EXPECT_EQ(R->TWidth, relWidth); // nodes take precedence
  EXPECT_GE(A->GetSize().width(), width);
  EXPECT_EQ(UndoCount(), undo + 1);

  // ResetObjSelection leaves R selected, so the smaller font goes to R this time.
  Map.ResetObjSelection();
  Map.SmallerFont(nullptr);
  EXPECT_EQ(sizeOf(A->TitleText), BiggerFontSize(size));
  EXPECT_NE(R->TWidth, relWidth);

  Map.ResetSelection();
  undo = UndoCount();
  // With nothing selected, ToggleCase records no undo state.
  Map.ToggleCase(&RichEdit);
  EXPECT_EQ(UndoCount(), undo);
}

} // namespace
