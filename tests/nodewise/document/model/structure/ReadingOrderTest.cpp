// The reading structure: the tree grown from the relations, the default order walked from it,
// copying an order into another situation, and stepping through an order with its reading marks.

#include "TMap.h"
#include "TSituation.h"
#include "TStructure.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <initializer_list>
#include <memory>
#include <vector>

namespace {

struct TRel {
  int From; // index of the first node in the node list
  int To;   // index of the second node
  std::int32_t Type;
};

// A map whose node list is exactly `titles`, in that order, and whose relations are `rels`, in
// that order. Nodes are placed on a row, 20000 units apart, each 10000 by 6000.
class TMapBuilder {
public:
  TMapBuilder(std::initializer_list<const char*> titles, std::initializer_list<TRel> rels)
      : Map(std::make_unique<TMap>(false)) {
    TSituation& sit = *Map->Situation;
    int x = 0;
    for (const char* title : titles) {
      auto obj = std::make_unique<TMapObj>(Map.get());
      obj->Title = QString::fromUtf8(title);
      obj->AreaInfo.Area = TArea{x, 0, x + 10000, 6000};
      x += 20000;
      sit.Objects.push_back(std::move(obj));
    }
    for (const TRel& r : rels) {
      auto arrow =
          std::make_unique<TArrow>(Map.get(), sit.Objects[r.From].get(), sit.Objects[r.To].get());
      arrow->Params.ArrowType = r.Type;
      sit.Arrows.push_back(std::move(arrow));
    }
  }

  TSituation& Sit() const { return *Map->Situation; }
  TStructure& Structure() const { return *Map->Situation->Structure; }
  TReadOrder& Order() const { return *Map->Situation->Structure->ReadOrder; }
  TMapObj* Obj(int i) const { return Sit().Objects[i].get(); }
  TArrow* Arrow(int i) const { return Sit().Arrows[i].get(); }

  void BuildDefaultOrder() const {
    Structure().AutoCreate();
    Structure().SetDefaultReadOrder();
  }

  // The order as "A:1", "A>B:2" (a relation, named by its first and second node), "pause:0"...
  // looked up by identity, and checked against the index each entry carries.
  QStringList Describe() const {
    QStringList out;
    const TReadOrder& order = Order();
    for (int i = 0; i < order.Count(); ++i) {
      QString name;
      const std::int32_t item = order.GetItem(i);
      switch (order.GetItemType(i)) {
      case roNode: {
        const TMapObj* obj = Sit().GetObjectByID(order.GetItemID(i));
        name = obj ? obj->Title : QStringLiteral("?");
        EXPECT_EQ(item, Sit().IndexOfObject(obj)) << "entry " << i;
        break;
      }
      case roArrow: {
        const TArrow* arrow = Sit().GetArrowByID(order.GetItemID(i));
        name = arrow ? arrow->Obj[0]->Title + QLatin1Char('>') + arrow->Obj[1]->Title
                     : QStringLiteral("?");
        EXPECT_EQ(item, Sit().IndexOfArrow(arrow)) << "entry " << i;
        break;
      }
      case roPause:
        name = QStringLiteral("pause");
        break;
      case roStop:
        name = QStringLiteral("stop");
        break;
      default:
        name = QStringLiteral("unknown");
        break;
      }
      out << name + QLatin1Char(':') + QString::number(order.GetItemLevel(i));
    }
    return out;
  }

  std::unique_ptr<TMap> Map;
};

struct TOrderCase {
  const char* Name;
  std::initializer_list<const char*> Titles;
  std::initializer_list<TRel> Rels;
  const char* Expected; // entries joined with blanks
};

const TOrderCase OrderCases[] = {
    {"chain", {"A", "B", "C"}, {{0, 1, 1}, {1, 2, 1}}, "A:1 A>B:2 B:2 B>C:3 C:3"},
    {"chain listed backwards", {"C", "B", "A"}, {{2, 1, 1}, {1, 0, 1}}, "A:1 A>B:2 B:2 B>C:3 C:3"},
    {"tip at the first node leads from the second", {"A", "B"}, {{0, 1, 2}}, "B:1 A>B:2 A:2"},
    // Both nodes start the tree, in the reverse order of the node list; the line is not read.
    {"plain line", {"A", "B"}, {{0, 1, 0}}, "B:1 A:1"},
    {"unrelated nodes", {"A", "B", "C"}, {}, "C:1 B:1 A:1"},
    // Nothing leads to a cycle from outside: the last of its nodes in the list starts it, and the
    // node that closes it is read again as a leaf.
    {"cycle",
     {"A", "B", "C"},
     {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}},
     "C:1 C>A:2 A:2 A>B:3 B:3 B>C:4 C:4"},
    {"both ways", {"A", "B"}, {{0, 1, 3}}, "B:1 A>B:2 A:2 A>B:3 B:3"},
    // C is reached from A and from B: read after each relation. The starting nodes are expanded
    // from the last child of the root to the first, so A (read second) gets C's subtree.
    {"node reached twice",
     {"A", "B", "C", "D"},
     {{0, 2, 1}, {1, 2, 1}, {2, 3, 1}},
     "B:1 B>C:2 C:2 A:1 A>C:2 C:2 C>D:3 D:3"},
    // Children of a node come in the order of the relation list, each fully read before the
    // next.
    {"branches in relation order",
     {"R", "X", "Y", "Z"},
     {{0, 2, 1}, {2, 3, 1}, {0, 1, 1}},
     "R:1 R>Y:2 Y:2 Y>Z:3 Z:3 R>X:2 X:2"},
    // A cycle hanging off a starting node is read from there, not started on its own.
    {"cycle reached from outside",
     {"A", "B", "C", "S"},
     {{3, 0, 1}, {0, 1, 1}, {1, 2, 1}, {2, 0, 1}},
     "S:1 S>A:2 A:2 A>B:3 B:3 B>C:4 C:4 C>A:5 A:5"},
    // The first node of the list lies on a loop of its own: the search for unread nodes
    // reaches the very first one.
    {"first node on a loop", {"A", "B"}, {{0, 0, 1}}, "B:1 A:1 A>A:2 A:2"},
};

TEST(ReadingOrder, DefaultOrderFollowsTheRelations) {
  for (const TOrderCase& c : OrderCases) {
    SCOPED_TRACE(c.Name);
    TMapBuilder m(c.Titles, c.Rels);
    m.BuildDefaultOrder();
    EXPECT_TRUE(m.Structure().HasStructure);
    EXPECT_EQ(m.Describe().join(QLatin1Char(' ')), QString::fromUtf8(c.Expected));
  }
}

TEST(ReadingOrder, AutoCreateBuildsTheTreeAndKeepsTheEditedFlag) {
  TMapBuilder m({"A", "B", "C"}, {{0, 1, 1}, {0, 2, 1}});
  m.Structure().Edited = true;
  m.Structure().AutoCreate();
  EXPECT_TRUE(m.Structure().Edited);
  EXPECT_TRUE(m.Structure().HasStructure);

  const TStrucNode& root = *m.Structure().Root;
  EXPECT_EQ(root.Owner, nullptr);
  ASSERT_EQ(root.Children.size(), 1u);
  ASSERT_EQ(root.Relations.size(), 1u);
  EXPECT_EQ(root.Relations[0], nullptr);
  const TStrucNode& a = *root.Children[0];
  EXPECT_EQ(a.Owner, m.Obj(0));
  ASSERT_EQ(a.Children.size(), 2u);
  EXPECT_EQ(a.Relations[0], m.Arrow(0));
  EXPECT_EQ(a.Children[0]->Owner, m.Obj(1));
  EXPECT_EQ(a.Relations[1], m.Arrow(1));
  EXPECT_EQ(a.Children[1]->Owner, m.Obj(2));
  // The walk marks the nodes it expanded and clears the marks of relations.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(m.Obj(i)->Visited) << i;
  EXPECT_FALSE(m.Arrow(0)->Visited);

  // A copy of the tree is deep and points at the same map elements.
  TStrucNode copy;
  copy.Assign(root);
  ASSERT_EQ(copy.Children.size(), 1u);
  EXPECT_NE(copy.Children[0].get(), root.Children[0].get());
  EXPECT_EQ(copy.Children[0]->Owner, m.Obj(0));
  EXPECT_EQ(copy.Children[0]->Children[1]->Owner, m.Obj(2));
}

// A chain of relations as long as a large map can hold gives a tree as deep: copying and
// freeing it must not depend on the depth of the call stack.
TEST(ReadingOrder, AVeryDeepTreeIsCopiedAndFreed) {
  constexpr int depth = 300000;
  auto root = std::make_unique<TStrucNode>();
  TStrucNode* node = root.get();
  for (int i = 0; i < depth; ++i)
    node = node->AddTopRelation(nullptr);
  TStrucNode copy;
  copy.Assign(*root);
  int copied = 0;
  for (const TStrucNode* n = &copy; !n->Children.empty(); n = n->Children[0].get())
    ++copied;
  EXPECT_EQ(copied, depth);
  root.reset();
  copy.Clear();
  EXPECT_TRUE(copy.Children.empty());
}

TEST(ReadingOrder, RebuildingReplacesTheOrderUnlessEdited) {
  TMapBuilder m({"A", "B"}, {{0, 1, 1}});
  m.BuildDefaultOrder();
  ASSERT_EQ(m.Describe().join(QLatin1Char(' ')), QStringLiteral("A:1 A>B:2 B:2"));

  m.Arrow(0)->Params.ArrowType = 2;
  m.BuildDefaultOrder();
  EXPECT_EQ(m.Describe().join(QLatin1Char(' ')), QStringLiteral("B:1 A>B:2 A:2"));

  // The order arranged by the user survives a rebuild request.
  m.Order().Clear();
  m.Order().AddItem(-1, std::int32_t(m.Obj(0)->ID), roNode, 1);
  m.Order().AddItem(-1, -1, roPause, 1);
  m.Sit().IDsToIndexes();
  m.Structure().Edited = true;
  m.Structure().RebuildDefaultOrder();
  EXPECT_EQ(m.Describe().join(QLatin1Char(' ')), QStringLiteral("A:1 pause:1"));
}

TEST(ReadingOrder, ReadOrderAccessorsAreSafeOutOfRange) {
  TReadOrder order;
  order.AddItem(3, 30, roNode, 1);
  order.AddItem(-2, -2, roStop, 1);
  for (int outside : {-1, 2, 100}) {
    SCOPED_TRACE(outside);
    EXPECT_EQ(order.GetItem(outside), -1);
    EXPECT_EQ(order.GetItemID(outside), -1);
    EXPECT_EQ(order.GetItemType(outside), -1);
    EXPECT_EQ(order.GetItemLevel(outside), -1);
    order.SetItemIndex(outside, 7);
    order.SetItemID(outside, 7);
    order.Delete(outside);
  }
  ASSERT_EQ(order.Count(), 2);
  EXPECT_EQ(order.GetItem(0), 3);
  EXPECT_EQ(order.GetItemID(1), -2);

  order.ReadStep = 1;
  order.Clear();
  EXPECT_EQ(order.Count(), 0);
  EXPECT_EQ(order.ReadStep, 1); // the position is not part of the entries
}

TEST(ReadingOrder, DebugListsEveryEntry) {
  TReadOrder order;
  order.AddItem(0, 12, roNode, 1);
  order.AddItem(-1, -1, roPause, 2);
  EXPECT_EQ(order.Debug(), QStringLiteral("Count= 2\n"
                                          "0: Item=0, ID=12, Type=0, Lev=1\n"
                                          "1: Item=-1, ID=-1, Type=-1, Lev=2\n"));
}

TEST(ReadingOrder, AssignDropsEntriesOfMissingElementsButTheFirst) {
  TMapBuilder m({"A", "B", "C"}, {{0, 1, 1}, {1, 2, 1}});
  m.BuildDefaultOrder();
  m.Order().AddItem(-1, -1, roPause, 1);
  m.Order().AddItem(-2, -2, roStop, 1);
  m.Structure().Edited = true;

  // Another structure of the same map, whose order names elements gone from the map.
  TStructure other(m.Map.get());
  other.HasStructure = true;
  other.Edited = true;
  other.ReadOrder->AddItem(-1, 999999, roNode, 1); // the first entry is never dropped
  other.ReadOrder->AddItem(-1, std::int32_t(m.Obj(1)->ID), roNode, 1);
  other.ReadOrder->AddItem(-1, 999998, roArrow, 2);
  other.ReadOrder->AddItem(-1, std::int32_t(m.Arrow(1)->ID), roArrow, 2);
  other.ReadOrder->AddItem(-1, 999997, roNode, 2);
  other.ReadOrder->AddItem(-1, -1, roPause, 1);
  other.ReadOrder->AddItem(-2, -2, roStop, 1);

  TStructure copy(nullptr);
  copy.Assign(other);
  EXPECT_EQ(copy.Map, m.Map.get());
  EXPECT_TRUE(copy.HasStructure);
  EXPECT_TRUE(copy.Edited);
  const TReadOrder& o = *copy.ReadOrder;
  ASSERT_EQ(o.Count(), 5);
  const std::int32_t expectedIDs[] = {999999, std::int32_t(m.Obj(1)->ID),
                                      std::int32_t(m.Arrow(1)->ID), -1, -2};
  const std::int32_t expectedTypes[] = {roNode, roNode, roArrow, roPause, roStop};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(o.GetItemID(i), expectedIDs[i]);
    EXPECT_EQ(o.GetItemType(i), expectedTypes[i]);
  }
  EXPECT_EQ(o.GetItemLevel(2), 2);
}

// ---- Stepping ----

TEST(ReadingOrder, SteppingMarksAndUnmarksElements) {
  TMapBuilder m({"A", "B"}, {{0, 1, 1}});
  m.BuildDefaultOrder(); // A, A>B, B
  m.Map->ClearVisited();
  TReadOrder& order = m.Order();
  order.ReadStep = -1;

  int x = 0, y = 0, ly = 0, lx = 0;
  EXPECT_TRUE(order.CanGoAhead());
  EXPECT_FALSE(order.CanGoBack());
  EXPECT_EQ(order.StepBack(x, y, ly, lx), rtUnknown);
  EXPECT_EQ(order.ReadStep, -1);

  EXPECT_EQ(order.StepAhead(x, y, ly, lx), rtObject);
  EXPECT_EQ(order.ReadStep, 0);
  EXPECT_EQ(x, 5000); // centre and size of A
  EXPECT_EQ(y, 3000);
  EXPECT_EQ(lx, 10000);
  EXPECT_EQ(ly, 6000);
  EXPECT_EQ(order.StepAhead(x, y, ly, lx), rtArrow);
  EXPECT_EQ(order.StepBack(x, y, ly, lx), rtObject);

  EXPECT_EQ(order.ReadStep, 0);
  EXPECT_TRUE(m.Obj(0)->Visited);
  EXPECT_EQ(m.Obj(0)->nVisits, 1);
  EXPECT_FALSE(m.Arrow(0)->Visited);
  EXPECT_EQ(m.Arrow(0)->nVisits, 0);

  EXPECT_EQ(order.StepAhead(x, y, ly, lx), rtArrow);
  EXPECT_EQ(order.StepAhead(x, y, ly, lx), rtObject);
  EXPECT_FALSE(order.CanGoAhead());
  EXPECT_EQ(order.StepAhead(x, y, ly, lx), rtUnknown);
  EXPECT_EQ(order.ReadStep, 2);
  EXPECT_EQ(m.Arrow(0)->nVisits, 1);
  EXPECT_EQ(m.Obj(1)->nVisits, 1);

  // Back to the start: every mark is taken away again.
  while (order.CanGoBack())
    order.StepBack(x, y, ly, lx);
  EXPECT_EQ(order.ReadStep, -1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(m.Obj(i)->Visited) << i;
    EXPECT_EQ(m.Obj(i)->nVisits, 0) << i;
  }
  EXPECT_EQ(m.Arrow(0)->nVisits, 0);
}

TEST(ReadingOrder, ANodeReadTwiceCountsBothVisits) {
  TMapBuilder m({"A", "B", "C"}, {{0, 2, 1}, {1, 2, 1}});
  m.BuildDefaultOrder(); // B, B>C, C, A, A>C, C
  m.Map->ClearVisited();
  TReadOrder& order = m.Order();
  order.ReadStep = -1;
  int x = 0, y = 0, ly = 0, lx = 0;
  while (order.CanGoAhead())
    order.StepAhead(x, y, ly, lx);
  EXPECT_EQ(m.Obj(2)->nVisits, 2);
  order.StepBack(x, y, ly, lx);
  // Still shown: it was reached once before.
  EXPECT_EQ(m.Obj(2)->nVisits, 1);
  EXPECT_FALSE(m.Obj(2)->Visited);
}

TEST(ReadingOrder, PausesStopsAndMissingElements) {
  TMapBuilder m({"A", "B"}, {{0, 1, 1}});
  TReadOrder& order = m.Order();
  order.AddItem(-1, -1, roPause, 1);
  order.AddItem(-2, -2, roStop, 1);
  order.AddItem(-1, 424242, roArrow, 1); // a relation that is gone
  order.AddItem(-1, 434343, roNode, 1);  // a node that is gone
  order.AddItem(-1, -1, 7, 1);           // a kind this program does not know
  order.ReadStep = -1;

  int x = 11, y = 12, ly = 13, lx = 14;
  EXPECT_EQ(order.StepAhead(x, y, ly, lx), rtPause);
  EXPECT_EQ(order.StepAhead(x, y, ly, lx), rtStop);
  // Positions are only given for nodes and relations.
  EXPECT_EQ(x, 11);
  EXPECT_EQ(lx, 14);
  EXPECT_EQ(order.CurrentElementText(), QString());
  EXPECT_EQ(order.CurrentElementLangCode(), QStringLiteral("it-IT"));

  EXPECT_EQ(order.StepAhead(x, y, ly, lx), rtArrow);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(lx, 0);
  EXPECT_EQ(ly, 0);
  EXPECT_EQ(order.CurrentElementText(), QString());

  x = y = lx = ly = 5;
  EXPECT_EQ(order.StepAhead(x, y, ly, lx), rtObject);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(lx, 0);
  EXPECT_EQ(order.CurrentElementLangCode(), QStringLiteral("it-IT"));
  order.SelectCurrentElement(); // nothing to select, nothing to crash on
  EXPECT_FALSE(m.Map->SelExists);

  EXPECT_EQ(order.StepAhead(x, y, ly, lx), rtUnknown);
  EXPECT_EQ(order.ReadStep, 4);
  EXPECT_EQ(order.StepBack(x, y, ly, lx), rtObject);
}

TEST(ReadingOrder, CurrentElementTextLanguageAndSelection) {
  TMapBuilder m({"A", "B"}, {{0, 1, 1}});
  m.Obj(0)->SetLangCode(QStringLiteral("en-GB"));
  m.Arrow(0)->Title = QStringLiteral("leads to");
  m.Arrow(0)->SetLangCode(QStringLiteral("fr"));
  m.BuildDefaultOrder();
  TReadOrder& order = m.Order();

  order.ReadStep = -1;
  EXPECT_EQ(order.CurrentElementLangCode(), QStringLiteral("it-IT"));
  EXPECT_EQ(order.CurrentElementText(), QString());

  order.ReadStep = 0;
  EXPECT_EQ(order.CurrentElementText(), QStringLiteral("A"));
  EXPECT_EQ(order.CurrentElementLangCode(), QStringLiteral("en-GB"));
  m.Obj(1)->Selected = true;
  order.SelectCurrentElement();
  EXPECT_TRUE(m.Obj(0)->Selected);
  EXPECT_FALSE(m.Obj(1)->Selected);
  EXPECT_TRUE(m.Map->SelExists);

  order.ReadStep = 1;
  EXPECT_EQ(order.CurrentElementText(), QStringLiteral("leads to"));
  EXPECT_EQ(order.CurrentElementLangCode(), QStringLiteral("fr___"));
  order.SelectCurrentElement();
  EXPECT_TRUE(m.Arrow(0)->Selected);
  EXPECT_FALSE(m.Obj(0)->Selected);
  EXPECT_FALSE(m.Map->SelExists);

  TMapObj* obj = nullptr;
  TArrow* arrow = nullptr;
  EXPECT_EQ(order.GetCurrentElement(obj, arrow), rtArrow);
  EXPECT_EQ(arrow, m.Arrow(0));
  EXPECT_EQ(obj, nullptr);
}

// ---- Slide show ----

TEST(ReadingOrder, ResetSlideShowStartsFromTheFirstElement) {
  TMapBuilder m({"A", "B"}, {{1, 0, 1}}); // B leads to A
  m.Map->ZoomFactor = 0.02L;
  m.Obj(0)->Visited = true;
  m.Obj(0)->nVisits = 3;
  m.Arrow(0)->nVisits = 1;
  m.Order().ReadStep = 2;

  m.Map->ResetSlideShow();
  EXPECT_EQ(m.Map->ZoomFactor, 0.01L);
  EXPECT_EQ(m.Order().ReadStep, -1);
  EXPECT_TRUE(m.Structure().HasStructure);
  EXPECT_EQ(m.Describe().join(QLatin1Char(' ')), QStringLiteral("B:1 B>A:2 A:2"));
  EXPECT_EQ(m.Obj(0)->nVisits, 0);
  EXPECT_EQ(m.Arrow(0)->nVisits, 0);
  // The view waits on B, the first element read.
  EXPECT_EQ(m.Map->CenterX, 25000);
  EXPECT_EQ(m.Map->CenterY, 3000);
}

TEST(ReadingOrder, ResetSlideShowKeepsAnEditedOrder) {
  TMapBuilder m({"A", "B"}, {{1, 0, 1}});
  m.Order().AddItem(-1, -1, roPause, 1);
  m.Order().AddItem(-1, std::int32_t(m.Obj(0)->ID), roNode, 1);
  m.Sit().IDsToIndexes();
  m.Structure().HasStructure = true;
  m.Structure().Edited = true;
  m.Map->CenterX = 777;

  m.Map->ResetSlideShow();
  EXPECT_EQ(m.Describe().join(QLatin1Char(' ')), QStringLiteral("pause:1 A:1"));
  EXPECT_EQ(m.Order().ReadStep, -1);
  // The first entry is a pause: the view stays where it was.
  EXPECT_EQ(m.Map->CenterX, 777);
}

TEST(ReadingOrder, ResetSlideShowOnAnEmptyMap) {
  TMap map(true);
  map.ResetSlideShow();
  EXPECT_EQ(map.Situation->Structure->ReadOrder->ReadStep, -1);
  EXPECT_EQ(map.Situation->Structure->ReadOrder->Count(), 0);
  EXPECT_EQ(map.CenterX, 0);
}

} // namespace
