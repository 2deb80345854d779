// Copies of title layouts, relations and situations share what did not change (undo snapshots are
// made of such copies): each side must still read exactly what a copy made of everything would,
// whichever side is laid out again afterwards.

#include "RichTextBridge.h"
#include "TMap.h"
#include "TRichEdit.h"
#include "TSituation.h"
#include "TTextDesc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Everything a layout holds, one word or line a row.
std::string Dump(const TTextDesc& t) {
  // Compares layouts as text, so a failing check prints a readable difference. The text covers the
  // stream size, box, alignment, every word's metrics and position, and every line's metrics.
  std::ostringstream out;
  out << "stream " << t.TextStream.size() << " size " << t.TextW << " x " << t.TextH << " align "
      << int(t.Alignment) << '\n';
  for (int i = 0; i < t.WordCount(); ++i) {
    const TTextParams& p = t.ItemStyle[i].Params;
    out << '"' << t.ItemText[i].toStdString() << "\" " << p.FontName.toStdString() << ' ' << p.Size
        << ' ' << int(p.Style) << " w " << t.ItemWidth[i] << " h " << t.ItemHeight[i] << " a "
        << t.ItemAscent[i] << " d " << t.ItemDescent[i] << " line " << t.ItemLineNo[i] << " nl "
        << t.ItemNL[i] << " at " << t.ItemX[i] << ',' << t.ItemY[i] << '\n';
  }
  for (int l = 0; l < t.LineCount(); ++l)
    out << "line " << t.LineW[l] << ' ' << t.LineH[l] << ' ' << t.LineA[l] << ' ' << t.LineD[l]
        << '\n';
  return out.str();
}

// Adds the node's identity, box and measured text size to its layout.
std::string Dump(const TMapObj& o) {
  const TAreaInfo& a = o.AreaInfo;
  std::ostringstream out;
  out << "node " << o.ID << " box " << a.Area.x1 << ',' << a.Area.y1 << ',' << a.Area.x2 << ','
      << a.Area.y2 << " text " << a.TextWidth << " x " << a.TextHeight << '\n'
      << Dump(*o.TextDesc);
  return out.str();
}

std::string Dump(const TArrow& r) {
  std::ostringstream out;
  out << "relation " << r.ID << " title box " << r.TWidth << " x " << r.THeight << '\n'
      << Dump(*r.TextDesc);
  return out.str();
}

// Nodes come first and relations after, each in list order, so two situations match only if their
// order matches too.
std::string Dump(const TSituation& s) {
  std::string out;
  for (const auto& o : s.Objects)
    out += Dump(*o);
  for (const auto& r : s.Arrows)
    out += Dump(*r);
  return out;
}

class SnapshotSharing : public ::testing::Test {
public:
  // Builds a title stream with default parameters apart from the alignment.
  QByteArray Rich(const QString& text, std::uint8_t alignment = taCenter) {
    TTextParams p;
    p.Alignment = alignment;
    return MakeRichText(&RichEdit, text, p);
  }

protected:
  // The pointer sets where the node is placed, so each node gets its own x.
  TMapObj* AddNode(const QString& title, std::int32_t x) {
    Map.SetPointer(x, 0);
    TMapObj* o = Map.AddNewObject();
    o->SetText(title, MakeRichText(&RichEdit, title, o->TitleParams), true, {}, false,
               o->LangCode());
    return o;
  }

  // An empty title leaves the relation without a title stream.
  TArrow* AddRelation(TMapObj* a, TMapObj* b, const QString& title) {
    TArrow* r = Map.AddNewArrow(a, b);
    if (!title.isEmpty())
      r->SetText(title, MakeRichText(&RichEdit, title, r->TitleParams), true, r->LangCode());
    return r;
  }

  TRichEdit RichEdit;
  TMap Map{true, &RichEdit};
};

// Long enough to break over several lines once the width is narrowed.
const QString Title = QStringLiteral("a title of several words to break over lines");

// A named change applied to one layout. It is given the fixture so it can build new streams with
// Rich.
struct TLayoutChange {
  const char* Name;
  std::function<void(TTextDesc&, SnapshotSharing&)> Run;
};

// For each change, and for each side in turn, a layout is copied by Assign and the change is
// applied to one side. The changed side must match a layout that went through the same steps on
// its own. The other side must still match the dump taken before the change.
TEST_F(SnapshotSharing, LayoutCopiesStayIndependentWhicheverSideIsLaidOutAgain) {
  const TLayoutChange changes[] = {
      {"narrower lines", [](TTextDesc& t, SnapshotSharing&) { t.Format(t.TextW / 3); }},
      {"narrower, then the old width again",
       [](TTextDesc& t, SnapshotSharing&) {
         const std::int32_t wide = t.TextW;
         t.Format(wide / 4);
         // INT32_MAX is a width no line reaches, so the layout goes back to its unbroken form.
         t.Format(INT32_MAX);
       }},
      {"the same width again", [](TTextDesc& t, SnapshotSharing&) { t.Format(INT32_MAX); }},
      {"another text",
       [](TTextDesc& t, SnapshotSharing& f) {
         t.LoadStream(f.Rich(QStringLiteral("other words"), taRightJustify));
         t.Format(INT32_MAX);
       }},
      {"no text", [](TTextDesc& t, SnapshotSharing&) { t.LoadStream(QByteArray()); }},
      {"layout dropped", [](TTextDesc& t, SnapshotSharing&) { t.ClearLayout(); }},
  };
  for (const TLayoutChange& change : changes) {
    for (const bool changeTheCopy : {true, false}) {
      SCOPED_TRACE(std::string(change.Name) +
                   (changeTheCopy ? ", on the copy" : ", on the source"));
      TTextDesc source(&RichEdit);
      source.LoadStream(Rich(Title));
      source.Format(INT32_MAX);
      TTextDesc copy(&RichEdit);
      copy.Assign(source);
      const std::string before = Dump(source);
      ASSERT_EQ(Dump(copy), before);

      // What the changed side must read: the same steps on a layout of its own.
      TTextDesc alone(&RichEdit);
      alone.LoadStream(Rich(Title));
      alone.Format(INT32_MAX);
      change.Run(alone, *this);

      TTextDesc& changed = changeTheCopy ? copy : source;
      const TTextDesc& other = changeTheCopy ? source : copy;
      change.Run(changed, *this);
      EXPECT_EQ(Dump(changed), Dump(alone));
      EXPECT_EQ(Dump(other), before);
    }
  }
}

// Laying out again at the same width keeps the layout shared with the source. A new width ends the
// sharing.
TEST_F(SnapshotSharing, LayingOutAtTheSameWidthKeepsSharing) {
  TTextDesc source(&RichEdit);
  source.LoadStream(Rich(Title));
  source.Format(INT32_MAX);
  TTextDesc copy(&RichEdit);
  copy.Assign(source);
  copy.Format(INT32_MAX);
  EXPECT_TRUE(copy.SharesLayoutWith(source));
  copy.Format(copy.TextW / 2);
  EXPECT_FALSE(copy.SharesLayoutWith(source));
}

// Without a component, SetText stores the stream but measures no words. Once the component is
// attached, UpdateTextArea lays the title out.
TEST_F(SnapshotSharing, TitlesSetWithoutARichTextComponentAreMeasuredOnceOneIsThere) {
  TMap bare(false);
  TMapObj* node = bare.AddNewObject();
  node->SetText(Title, MakeRichText(&RichEdit, Title, node->TitleParams), true, {}, false,
                node->LangCode());
  EXPECT_EQ(node->TextDesc->WordCount(), 0);

  bare.RichEdit = &RichEdit;
  node->UpdateTextArea(true);
  EXPECT_GT(node->TextDesc->WordCount(), 3);
  EXPECT_GT(node->AreaInfo.TextWidth, 0);
}

// A relation built from another must measure the title stream it holds, as a new relation given
// that stream would. This holds even when the source's title changed after its last layout, and
// the source must be left unchanged.
TEST_F(SnapshotSharing, CopiedRelationsMeasureTheTitleTheyHold) {
  TMapObj* a = AddNode(QStringLiteral("A"), 0);
  TMapObj* b = AddNode(QStringLiteral("B"), 30000);

  const struct {
    const char* Name;
    QString Title; // set and laid out
    QString Later; // then a new title whose stream is built but not laid out
  } cases[] = {
      {"laid out title", QStringLiteral("leads to"), QString()},
      {"no title", QString(), QString()},
      {"title changed since its layout", QStringLiteral("leads to"),
       QStringLiteral("is a much longer relation title than before")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TArrow source(&Map, a, b);
    if (!c.Title.isEmpty())
      source.SetText(c.Title, MakeRichText(&RichEdit, c.Title, source.TitleParams), true,
                     source.LangCode());
    if (!c.Later.isEmpty()) {
      source.Title = c.Later;
      source.UpdateTitleStreamFromText();
    }
    const std::string sourceBefore = Dump(source);

    TArrow copy(&Map, a, b, source);

    // A relation given the copy's title from scratch.
    TArrow fresh(&Map, a, b);
    if (source.HasTitle)
      fresh.SetText(source.Title, source.TitleText, true, source.LangCode());
    EXPECT_EQ(copy.TWidth, fresh.TWidth);
    EXPECT_EQ(copy.THeight, fresh.THeight);
    EXPECT_EQ(Dump(*copy.TextDesc), Dump(*fresh.TextDesc));
    // Only a relation without a title has a zero title width.
    EXPECT_EQ(copy.TWidth == 0, c.Title.isEmpty());
    EXPECT_EQ(Dump(source), sourceBefore) << "copying left the source as it was";
  }
}

struct TTitleEdit {
  const char* Name;
  std::function<void(TMap&)> Run; // re-lays titles out in place and records the change
};

// Each edit lays titles out again in place and records an undo step. Undo and Redo must then bring
// back the exact layouts from before and after the edit.
TEST_F(SnapshotSharing, UndoBringsBackEveryTitleLayout) {
  const TTitleEdit edits[] = {
      {"bigger title fonts",
       [](TMap& m) {
         for (const auto& o : m.Situation->Objects)
           o->StepTitleFontSize(true);
         for (const auto& r : m.Situation->Arrows)
           r->StepTitleFontSize(true);
         m.SaveUndoSituation();
       }},
      {"titles in capitals",
       [](TMap& m) {
         for (const auto& o : m.Situation->Objects)
           o->ToggleTitleCase();
         for (const auto& r : m.Situation->Arrows)
           r->ToggleTitleCase();
         m.SaveUndoSituation();
       }},
      {"narrower boxes",
       [](TMap& m) {
         for (const auto& o : m.Situation->Objects) {
           const TArea a = o->AreaInfo.Area;
           // Keeps the left edge and cuts the width to a third.
           o->Resize(a, {a.x1, a.y1, a.x1 + (a.x2 - a.x1) / 3, a.y2});
         }
         m.SaveUndoSituation();
       }},
      {"titles below the picture",
       [](TMap& m) {
         for (const auto& o : m.Situation->Objects)
           o->SetTextLayout(tlBelow);
         m.SaveUndoSituation();
       }},
  };
  for (const TTitleEdit& edit : edits) {
    SCOPED_TRACE(edit.Name);
    TMap map(true, &RichEdit);
    std::vector<TMapObj*> nodes;
    // Four nodes 30000 apart, joined in a chain of three relations. The middle relation has no
    // title.
    for (int i = 0; i < 4; ++i) {
      map.SetPointer(i * 30000, 0);
      TMapObj* o = map.AddNewObject();
      const QString title = QStringLiteral("node %1 ").arg(i) + Title;
      o->SetText(title, MakeRichText(&RichEdit, title, o->TitleParams), true, {}, false,
                 o->LangCode());
      nodes.push_back(o);
    }
    for (int i = 0; i + 1 < 4; ++i) {
      TArrow* r = map.AddNewArrow(nodes[i], nodes[i + 1]);
      if (i != 1) // one relation without a title
        r->SetText(QStringLiteral("leads to"),
                   MakeRichText(&RichEdit, QStringLiteral("leads to"), r->TitleParams), true,
                   r->LangCode());
    }
    map.SaveUndoSituation();
    const std::string before = Dump(*map.Situation);

    edit.Run(map);
    const std::string after = Dump(*map.Situation);
    // An edit that changed nothing would make the undo checks below meaningless.
    ASSERT_NE(after, before) << "the edit laid nothing out again";

    map.Undo();
    EXPECT_EQ(Dump(*map.Situation), before);
    map.Redo();
    EXPECT_EQ(Dump(*map.Situation), after);

    // Laying the restored titles out again must not reach into the snapshots they came from.
    for (const auto& o : map.Situation->Objects)
      o->TextDesc->Format(1);
    for (const auto& r : map.Situation->Arrows)
      r->TextDesc->LoadStream(QByteArray());
    map.Undo();
    EXPECT_EQ(Dump(*map.Situation), before);
    edit.Run(map); // drops the redo part: the same change recorded again
    EXPECT_EQ(Dump(*map.Situation), after);
    map.Undo();
    EXPECT_EQ(Dump(*map.Situation), before);
  }
}

// Enough nodes that their copies are found through a table with collisions, not by luck.
TEST_F(SnapshotSharing, CopiedRelationsJoinTheCopiesAtTheSameIndexes) {
  // Relation i goes from node i to node (i*7+3) mod 300. For example, 299 goes to 2096 mod 300 =
  // 296.
  constexpr int count = 300;
  TSituation& sit = *Map.Situation;
  for (int i = 0; i < count; ++i)
    sit.Objects.push_back(std::make_unique<TMapObj>(&Map));
  std::vector<std::pair<int, int>> ends;
  for (int i = 0; i < count; ++i)
    ends.emplace_back(i, (i * 7 + 3) % count);
  for (const auto& [from, to] : ends)
    sit.Arrows.push_back(std::make_unique<TArrow>(&Map, sit.Objects[std::size_t(from)].get(),
                                                  sit.Objects[std::size_t(to)].get()));
  // A relation to a node that is not in the situation cannot be joined to a copy.
  TMapObj stranger(&Map);
  // The relation to the stranger is inserted at position 5. The copy must leave it out and keep
  // the others in their order, so copy.Arrows has exactly ends.size() entries.
  sit.Arrows.insert(sit.Arrows.begin() + 5,
                    std::make_unique<TArrow>(&Map, sit.Objects[0].get(), &stranger));
  const std::int64_t strangerRelation = sit.Arrows[5]->ID;

  TSituation copy(&Map);
  copy.Assign(sit);
  ASSERT_EQ(copy.Objects.size(), std::size_t(count));
  ASSERT_EQ(copy.Arrows.size(), ends.size());
  for (std::size_t k = 0; k < ends.size(); ++k) {
    SCOPED_TRACE(k);
    const TArrow& r = *copy.Arrows[k];
    EXPECT_NE(r.ID, strangerRelation);
    // Each copied end must be the copy's node at the index of the original end.
    EXPECT_EQ(copy.IndexOfObject(r.Obj[0]), ends[k].first);
    EXPECT_EQ(copy.IndexOfObject(r.Obj[1]), ends[k].second);
  }
}

} // namespace
