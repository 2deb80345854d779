// The undo history: whole snapshots of the content, compared through the saved map file (and
// through what the file does not hold: identities and selection), over a table of edits; the
// limits of the history and the save point.

#include "MapFile.h"
#include "PictureBytes.h"
#include "RichTextBridge.h"
#include "TCairoImage.h"
#include "TMap.h"
#include "TPicture.h"
#include "TRichEdit.h"
#include "TSituation.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <functional>
#include <memory>

namespace {

// Every picture made here is 6 by 4; the 6 is the width RestoredContentIsRebuiltConsistently
// expects back from a restored picture.
QByteArray ImageBytes(QColor colour, const char* format) {
  return nwtest::PictureBytes(6, 4, colour, format);
}

std::unique_ptr<TCairoImage> PngImage(QColor colour) {
  auto image = std::make_unique<TCairoImage>();
  image->LoadPNGFromBuffer(ImageBytes(colour, "PNG"));
  return image;
}

// What the map file does not hold but a snapshot must bring back.
QString Extras(const TSituation& Sit) {
  // Each node and relation gives its ID and selection flag, then each reading-order entry its ID
  // and type. Two states whose files match but whose identities or selection differ therefore
  // still compare unequal.
  QString out;
  for (const auto& o : Sit.Objects)
    out += QStringLiteral("node %1 sel %2\n").arg(o->ID).arg(o->Selected);
  for (const auto& a : Sit.Arrows)
    out += QStringLiteral("rel %1 sel %2\n").arg(a->ID).arg(a->Selected);
  // Dereferenced without a check, so the situation must already have a structure with a reading
  // order.
  const TReadOrder& order = *Sit.Structure->ReadOrder;
  for (int i = 0; i < order.Count(); ++i)
    out += QStringLiteral("entry %1 %2\n").arg(order.GetItemID(i)).arg(order.GetItemType(i));
  return out;
}

// Objects are in stacking order with index 0 on top. In the sample map that is A, the last node
// added.
TMapObj* Node(TMap& m, int i) {
  return m.Situation->Objects[i].get();
}
TArrow* Relation(TMap& m, int i) {
  return m.Situation->Arrows[i].get();
}

void SetTitle(TRichEdit& rich, TMapObj* obj, const QString& title,
              const QString& deep = QString()) {
  obj->SetText(title, MakeRichText(&rich, title, obj->TitleParams), true,
               deep.isEmpty() ? QByteArray() : MakeRichText(&rich, deep, obj->TitleParams),
               !deep.isEmpty(), obj->LangCode());
}

// One recorded moment of the map, compared member by member: the saved file byte for byte and the
// extras text.
struct TState {
  QByteArray File;
  QString Extra;
  bool operator==(const TState&) const = default;
};

// Called by gtest when an expectation fails; prints only the file's size, not its bytes.
void PrintTo(const TState& s, std::ostream* os) {
  *os << s.File.size() << " bytes, " << s.Extra.toStdString();
}

class UndoTest : public ::testing::Test {
protected:
  // Passing true gives a new map its first history entry, as NewMapsStartAtTheirSavePoint checks.
  UndoTest() : Map(std::make_unique<TMap>(true, &Rich)) {}

  TState State() const {
    return {SaveSituationToBytes(*Map->Situation, Map->MapProps), Extras(*Map->Situation)};
  }

  TMapObj* Node(int i) const { return ::Node(*Map, i); }
  TArrow* Relation(int i) const { return ::Relation(*Map, i); }

  // Three titled nodes A, B, C (A with a PNG picture, B with a bitmap and a deep text), the
  // relations A -> B and B -> C, and the default reading order; recorded as one undo state.
  void BuildSampleMap() {
    // Added as C, B, A, so Node(0) is A, Node(1) is B and Node(2) is C afterwards.
    const char* titles[] = {"C", "B", "A"}; // each new node goes on top
    for (int i = 0; i < 3; ++i) {
      // The pointer moves 20000 map units to the right for each new node.
      Map->SetPointer(i * 20000, 0);
      TMapObj* obj = Map->AddNewObject();
      SetTitle(Rich, obj, QString::fromLatin1(titles[i]),
               i == 1 ? QStringLiteral("deep") : QString());
    }
    Node(0)->SetObjType(otImage);
    Node(0)->SetCairoImage(PngImage(Qt::red));
    auto bitmap = std::make_unique<TPicture>();
    bitmap->LoadFromBuffer(ImageBytes(Qt::blue, "BMP"), QStringLiteral(".BMP"));
    Node(1)->SetObjType(otImage);
    Node(1)->SetVCLImage(std::move(bitmap));
    // Because of the order above, these are A -> B and B -> C.
    Map->AddNewArrow(Node(0), Node(1));
    Map->AddNewArrow(Node(1), Node(2));
    // The default order gives "arrange the reading order" an entry 0 it can delete.
    Map->Situation->Structure->AutoCreate();
    Map->Situation->Structure->SetDefaultReadOrder();
    // The recorded state has nothing selected, so edits that only select still differ from it.
    Map->ResetSelection();
    Map->UpdateSelection();
    Map->SaveUndoSituation();
  }

  TRichEdit Rich;
  std::unique_ptr<TMap> Map;
};

// Each edit must change the state and record exactly one undo state, because the test expects the
// count to grow by one.
struct TEdit {
  const char* Name;
  std::function<void(TMap&, TRichEdit&)> Run; // changes the map and records the change
};

// Changes every node and relation of the current content in place, without recording: a
// snapshot that shares anything with the current content would change with it.
void Scribble(TMap& map) {
  // Pictures are reloaded through the existing objects rather than replaced. A snapshot that
  // shared a picture object would take on the new colour.
  for (const auto& o : map.Situation->Objects) {
    o->Move(123, 456);
    o->Title += QStringLiteral("!");
    o->TitleText.append("junk");
    o->DeepText.append("junk");
    o->Selected = !o->Selected;
    if (o->CairoImage())
      o->CairoImage()->LoadPNGFromBuffer(ImageBytes(Qt::green, "PNG"));
    if (o->VCLImage())
      o->VCLImage()->LoadFromBuffer(ImageBytes(Qt::yellow, "BMP"), QStringLiteral(".BMP"));
    auto link = std::make_unique<TLink>();
    link->URI = QStringLiteral("scribble");
    o->Links.push_back(std::move(link));
  }
  for (const auto& a : map.Situation->Arrows) {
    a->Params.PenWidth = 5;
    a->Title = QStringLiteral("scribble");
  }
  // ItemType[0] exists even on an empty order, because AddItem has just added an entry.
  map.Situation->Structure->ReadOrder->AddItem(-1, -1, roPause, 9);
  map.Situation->Structure->ReadOrder->ItemType[0] = roStop;
  // Tables exist only after "add a table"; elsewhere this loop has nothing to do.
  for (const auto& tbl : map.Situation->Tables)
    tbl->ColWidth.assign(tbl->ColWidth.size(), 1);
}

// Each edit runs on a freshly built sample map, so indices 0, 1 and 2 are A, B and C.
const TEdit Edits[] = {
    {"add a node",
     [](TMap& m, TRichEdit&) {
       m.SetPointer(5000, 30000);
       m.AddNewObject();
       m.SaveUndoSituation();
     }},
    {"move a node",
     [](TMap& m, TRichEdit&) {
       Node(m, 2)->Move(700, -300);
       m.SaveUndoSituation();
     }},
    {"retitle a node with a deep text",
     [](TMap& m, TRichEdit& rich) {
       SetTitle(rich, Node(m, 0), QStringLiteral("a longer title"),
                QStringLiteral("and a deep text"));
       Node(m, 0)->SetLangCode(QStringLiteral("en-GB"));
       m.SaveUndoSituation();
     }},
    {"add a relation",
     [](TMap& m, TRichEdit&) {
       // A failing ASSERT here returns only from the lambda. The undo checks then still run and
       // report against an unchanged map.
       ASSERT_NE(m.AddNewArrow(Node(m, 2), Node(m, 0)), nullptr);
       m.SaveUndoSituation();
     }},
    {"restyle a relation",
     [](TMap& m, TRichEdit&) {
       Relation(m, 0)->Params.ArrowType = 3;
       Relation(m, 0)->Params.PenWidth = 4;
       m.SaveUndoSituation();
     }},
    {"delete a node with its relations",
     [](TMap& m, TRichEdit&) {
       // B is an end of both relations, so deleting it also removes both.
       Node(m, 1)->Selected = true;
       m.UpdateSelection();
       m.DeleteSelection(); // records the change itself
     }},
    {"raise the bottom node",
     [](TMap& m, TRichEdit&) {
       // C starts at the bottom; raising it changes the stacking order that the file and the
       // extras both record.
       m.RaiseObject(Node(m, 2));
       m.SaveUndoSituation();
     }},
    {"select a node",
     [](TMap& m, TRichEdit&) {
       // Only the selection changes here, so only the extras can tell before from after.
       Node(m, 2)->Selected = true;
       m.UpdateSelection();
       m.SaveUndoSituation();
     }},
    {"replace a picture",
     [](TMap& m, TRichEdit&) {
       Node(m, 0)->SetCairoImage(PngImage(Qt::cyan));
       m.SaveUndoSituation();
     }},
    {"change a picture in place",
     [](TMap& m, TRichEdit&) {
       // Both pictures are changed through the objects the nodes already hold, not replaced by new
       // ones.
       Node(m, 0)->CairoImage()->LoadPNGFromBuffer(ImageBytes(Qt::magenta, "PNG"));
       Node(m, 1)->VCLImage()->LoadFromBuffer(ImageBytes(Qt::gray, "BMP"), QStringLiteral(".BMP"));
       m.SaveUndoSituation();
     }},
    {"remove a picture",
     [](TMap& m, TRichEdit&) {
       // Turning B from an image node into an ellipse is the only change recorded here.
       Node(m, 1)->SetObjType(otEllipse);
       m.SaveUndoSituation();
     }},
    {"add a link",
     [](TMap& m, TRichEdit&) {
       auto link = std::make_unique<TLink>();
       link->name = QStringLiteral("home");
       link->URI = QStringLiteral("https://example.org/");
       Node(m, 2)->Links.push_back(std::move(link));
       m.SaveUndoSituation();
     }},
    {"add a table",
     [](TMap& m, TRichEdit&) {
       // C gets a table position and the table goes into the situation, so the saved file must
       // carry both.
       auto table = std::make_unique<TTable>(&m);
       table->nRows = 1;
       table->nCols = 2;
       table->RowHeight = {3000};
       table->ColWidth = {4000, 5000};
       Node(m, 2)->TableID = table->ID;
       Node(m, 2)->TableRow = 1;
       Node(m, 2)->TableCol = 2;
       m.Situation->Tables.push_back(std::move(table));
       m.SaveUndoSituation();
     }},
    {"reshape the selected node",
     [](TMap& m, TRichEdit&) {
       Node(m, 2)->Selected = true;
       m.UpdateSelection();
       TObjParams p;
       p.ObjType = otEllipse;
       TObjParamsMask mask;
       mask.Change_ObjType = true;
       ASSERT_TRUE(m.SetSelectionNodeLooks(p, mask)); // records the change itself
     }},
    {"turn the selected relation's arrows",
     [](TMap& m, TRichEdit&) {
       Relation(m, 0)->Selected = true;
       m.UpdateSelection();
       TArrowParams a;
       a.ArrowType = 3;
       TArrowParamsMask mask;
       mask.Change_ArrowType = true;
       // This returns true and records its own state; the count check expects exactly one new
       // state.
       ASSERT_TRUE(m.SetSelectionRelationLooks(a, mask));
     }},
    {"widen the lines of a node and a relation",
     [](TMap& m, TRichEdit&) {
       Node(m, 2)->Selected = true;
       Relation(m, 0)->Selected = true;
       m.UpdateSelection();
       // One call covers a selected node and a selected relation together and must still record a
       // single state.
       ASSERT_TRUE(m.SetSelectionPenWidth(4));
     }},
    {"enlarge the selected title",
     [](TMap& m, TRichEdit& rich) {
       Node(m, 0)->Selected = true;
       m.UpdateSelection();
       // The rich-text editor is passed for the change to the title's font size.
       ASSERT_TRUE(m.ChangeSelectionFont(TMap::fcBigger, &rich));
     }},
    {"put the bottom node on top",
     [](TMap& m, TRichEdit&) {
       Node(m, 2)->Selected = true;
       m.UpdateSelection();
       ASSERT_TRUE(m.StackSelection(true));
     }},
    {"draw the selected relation over the nodes",
     [](TMap& m, TRichEdit&) {
       Relation(m, 0)->Selected = true;
       m.UpdateSelection();
       // Same call as the previous edit, applied this time to a relation.
       ASSERT_TRUE(m.StackSelection(true));
     }},
    {"arrange the reading order",
     [](TMap& m, TRichEdit&) {
       TStructure& s = *m.Situation->Structure;
       // The first default entry is removed, then a pause and a stop are appended, and Edited is
       // set before recording.
       s.ReadOrder->Delete(0);
       s.ReadOrder->AddItem(-1, -1, roPause, 1);
       s.ReadOrder->AddItem(-2, -2, roStop, 1);
       s.Edited = true;
       m.SaveUndoSituation();
     }},
};

TEST_F(UndoTest, UndoAndRedoBringBackEachEdit) {
  for (const TEdit& edit : Edits) {
    SCOPED_TRACE(edit.Name);
    // A fresh map for every edit, so edits never build on one another.
    Map = std::make_unique<TMap>(true, &Rich);
    BuildSampleMap();
    const TState before = State();
    const int count = Map->UndoListCount();

    edit.Run(*Map, Rich);
    const TState after = State();
    // An edit that changed nothing would make the undo and redo comparisons prove nothing.
    ASSERT_NE(before, after) << "the edit changed nothing";
    EXPECT_EQ(Map->UndoListCount(), count + 1);

    Map->Undo();
    EXPECT_EQ(State(), before);
    EXPECT_TRUE(Map->CanRedo());
    Map->Redo();
    EXPECT_EQ(State(), after);
    // Redo has just reached the newest state, so nothing is left to redo.
    EXPECT_FALSE(Map->CanRedo());

    // Snapshots stay as they were recorded whatever happens to the content restored from them.
    Scribble(*Map);
    // Undo must give back the recorded "before" state, not the scribbled content.
    Map->Undo();
    EXPECT_EQ(State(), before);
    Scribble(*Map);
    Map->Redo();
    EXPECT_EQ(State(), after);
  }
}

TEST_F(UndoTest, LooksAndStackingWithoutASelectionRecordNothing) {
  BuildSampleMap();
  const TState before = State();
  const int count = Map->UndoListCount();
  // Nothing is selected after BuildSampleMap, so every call below has to return false and record
  // nothing.
  const TObjParamsMask nodeMask{.Change_ObjType = true};
  const TArrowParamsMask arrowMask{.Change_ArrowType = true};
  EXPECT_FALSE(Map->SetSelectionNodeLooks(TObjParams{}, nodeMask));
  EXPECT_FALSE(Map->SetSelectionRelationLooks(TArrowParams{}, arrowMask));
  EXPECT_FALSE(Map->SetSelectionPenWidth(4));
  EXPECT_FALSE(Map->ChangeSelectionFont(TMap::fcBigger, &Rich));
  EXPECT_FALSE(Map->StackSelection(true));
  EXPECT_EQ(Map->UndoListCount(), count);
  EXPECT_EQ(State(), before);
}

TEST_F(UndoTest, RestoredContentIsRebuiltConsistently) {
  BuildSampleMap();
  // First recorded state: C selected. Second: nothing selected, with ObjUnder and ArrowUnder
  // pointing into the current content.
  Node(2)->Selected = true;
  Map->UpdateSelection();
  Map->SaveUndoSituation();
  Map->ResetSelection();
  Map->UpdateSelection();
  Map->ObjUnder = Node(0);
  Map->ArrowUnder = Relation(0);
  Map->SaveUndoSituation();

  // Goes back to the state with C selected.
  Map->Undo();
  // The selection travels with the snapshot and the map's view of it is brought up to date.
  EXPECT_TRUE(Map->SelExists);
  EXPECT_TRUE(Node(2)->Selected);
  // Nothing points into the content that was replaced.
  EXPECT_EQ(Map->ObjUnder, nullptr);
  EXPECT_EQ(Map->ArrowUnder, nullptr);
  // Relations join the restored nodes, and the reading order finds them by identity.
  for (const auto& a : Map->Situation->Arrows) {
    EXPECT_GE(Map->Situation->IndexOfObject(a->Obj[0]), 0);
    EXPECT_GE(Map->Situation->IndexOfObject(a->Obj[1]), 0);
  }
  const TReadOrder& order = *Map->Situation->Structure->ReadOrder;
  ASSERT_GT(order.Count(), 0);
  // The first entry of the sample map's default order is expected to name the topmost node, A.
  EXPECT_EQ(Map->Situation->GetObjectByID(order.GetItemID(0)), Node(0));
  // Restored pictures are pictures of their own.
  ASSERT_NE(Node(0)->CairoImage(), nullptr);
  EXPECT_EQ(Node(0)->CairoImage()->Width(), 6);
  // The restored picture object differs from the one held by the snapshot at the current level, so
  // the two are separate copies.
  EXPECT_NE(Node(0)->CairoImage(),
            Map->UndoList->Situations[Map->UndoList->UndoLevel]->Objects[0]->CairoImage());
}

// ---- The history and its save point ----

TEST_F(UndoTest, NewMapsStartAtTheirSavePoint) {
  // A map made with history holds one state, and that state is the save point.
  EXPECT_EQ(Map->UndoListCount(), 1);
  EXPECT_TRUE(Map->IsAtSavePoint());
  EXPECT_FALSE(Map->CanUndo());
  EXPECT_FALSE(Map->CanRedo());

  // Made without history: no states, and Undo and Redo on the empty history change nothing.
  TMap bare(false);
  EXPECT_EQ(bare.UndoListCount(), 0);
  EXPECT_TRUE(bare.IsAtSavePoint());
  bare.Undo();
  bare.Redo();
  EXPECT_EQ(bare.UndoListCount(), 0);
  // A map made without history records its loaded content as its first, unmodified state.
  bare.AddNewObject();
  bare.SaveUndoSituation();
  EXPECT_EQ(bare.UndoListCount(), 1);
  EXPECT_TRUE(bare.IsAtSavePoint());
}

TEST_F(UndoTest, UndoAndRedoStopAtTheEnds) {
  // The fixture map's single, empty state; undoing from level 0 leaves it unchanged.
  const TState empty = State();
  Map->Undo();
  EXPECT_EQ(State(), empty);
  Map->AddNewObject();
  Map->SaveUndoSituation();
  const TState one = State();
  // Already at the newest state, so Redo does nothing and the level stays 1.
  Map->Redo();
  EXPECT_EQ(State(), one);
  EXPECT_EQ(Map->UndoList->UndoLevel, 1);
  Map->Undo();
  Map->Undo();
  EXPECT_EQ(State(), empty);
  EXPECT_EQ(Map->UndoList->UndoLevel, 0);
}

// After k changes there are k + 1 states until the cap. At k = 9 there are 10; at k = 10 the
// oldest state is dropped and it stays 10.
TEST_F(UndoTest, TheHistoryKeepsTheLastTenStates) {
  // Change k leaves k nodes.
  for (int k = 1; k <= 10; ++k) {
    Map->AddNewObject();
    Map->SaveUndoSituation();
    EXPECT_EQ(Map->UndoListCount(), std::min(k + 1, 10));
  }
  // The tenth state, the newest one, is at index 9.
  EXPECT_EQ(Map->UndoList->UndoLevel, 9);
  // The saved (empty) state was dropped: the map cannot get back to it.
  EXPECT_LT(Map->UndoList->LastSave, 0);
  EXPECT_FALSE(Map->IsAtSavePoint());
  while (Map->CanUndo())
    Map->Undo();
  // The oldest kept state is the one after change 1, holding a single node.
  EXPECT_EQ(Map->Situation->Objects.size(), 1u);
  EXPECT_FALSE(Map->IsAtSavePoint());
}

TEST_F(UndoTest, SavePoint) {
  // The steps of a case run in order on one map, and the save point is checked after each step.
  struct TStep {
    const char* Name;
    std::function<void(TMap&)> Run;
    bool AtSavePoint;
  };
  const auto change = [](TMap& m) {
    m.AddNewObject();
    m.SaveUndoSituation();
  };
  const auto undo = [](TMap& m) { m.Undo(); };
  const auto redo = [](TMap& m) { m.Redo(); };
  const auto save = [](TMap& m) { m.SetSavePoint(); };
  // A property edit moves the map off its save point without recording a state.
  const auto editProperties = [](TMap& m) {
    m.MapProps.Author = QStringLiteral("someone else");
    m.PropChanged = true;
  };
  struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
  };
  // Case two: saving at state 1, undoing to 0 and then changing drops the saved state from the
  // history. No later undo or redo can reach it.
  const TCase cases[] = {
      {"save, change, undo",
       {{"save", save, true},
        {"change", change, false},
        {"undo", undo, true},
        {"redo", redo, false},
        {"undo", undo, true},
        {"edit properties", editProperties, false}}},
      {"save, undo, change",
       {{"change", change, false},
        {"save", save, true},
        {"undo", undo, false},
        {"change", change, false},
        {"undo", undo, false},
        {"redo", redo, false}}},
      {"save after undo",
       {{"change", change, false},
        {"change", change, false},
        {"undo", undo, false},
        {"save", save, true},
        {"redo", redo, false},
        {"undo", undo, true}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from a fresh map with history.
    Map = std::make_unique<TMap>(true, &Rich);
    for (const TStep& step : c.Steps) {
      SCOPED_TRACE(step.Name);
      step.Run(*Map);
      EXPECT_EQ(Map->IsAtSavePoint(), step.AtSavePoint);
    }
  }
}

TEST_F(UndoTest, AChangeAfterUndoDropsTheRedoPart) {
  // Three changes give states 0 to 3. The two undos below leave level 1, holding one node.
  for (int k = 0; k < 3; ++k) {
    Map->AddNewObject();
    Map->SaveUndoSituation();
  }
  Map->Undo();
  Map->Undo();
  ASSERT_TRUE(Map->CanRedo());
  Map->SetPointer(40000, 0);
  Map->AddNewObject();
  // This change replaces states 2 and 3 with a single new state. Three states remain, and the
  // content has 1 + 1 = 2 nodes.
  Map->SaveUndoSituation();
  EXPECT_FALSE(Map->CanRedo());
  EXPECT_EQ(Map->UndoListCount(), 3);
  EXPECT_EQ(Map->Situation->Objects.size(), 2u);
}

TEST_F(UndoTest, SavingUnderTheMapsNameSetsTheSavePoint) {
  nwtest::TTempDir dir;
  BuildSampleMap();
  // BuildSampleMap recorded a state after the map's first one, so the map is already modified.
  EXPECT_FALSE(Map->IsAtSavePoint());
  ASSERT_TRUE(Map->SaveToFile(dir.File(QStringLiteral("map.NW")), false));
  EXPECT_TRUE(Map->IsAtSavePoint());
  Map->AddNewObject();
  Map->SaveUndoSituation();
  // An autosave leaves the map modified.
  ASSERT_TRUE(Map->SaveToFile(dir.File(QStringLiteral("auto.ASV")), true));
  EXPECT_FALSE(Map->IsAtSavePoint());
  // Undo returns to the state saved under the map's name.
  Map->Undo();
  EXPECT_TRUE(Map->IsAtSavePoint());

  // A loaded map is unmodified, and its first state is what the file holds.
  TMap loaded(false, &Rich);
  ASSERT_TRUE(loaded.LoadFromFile(dir.File(QStringLiteral("map.NW")), false));
  EXPECT_EQ(loaded.UndoListCount(), 1);
  EXPECT_TRUE(loaded.IsAtSavePoint());
  EXPECT_FALSE(loaded.CanUndo());
}

} // namespace
