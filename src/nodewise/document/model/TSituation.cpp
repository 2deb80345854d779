/*
 * Holds a map's nodes, relations and tables as owned lists and keeps them consistent when content
 * is copied, deleted or pasted. Assign builds an undo snapshot: it copies the nodes first, then
 * rejoins each relation to the copies through an index keyed by node address. CopySelection fills
 * a buffer situation with the selected nodes and the relations between them. PasteSelection,
 * called on that buffer, adds its content to another situation with fresh IDs, new tables and
 * positions relative to that situation's pointer. SourceIndex ties a copy to its position in the
 * situation it came from, and is only meaningful during these calls.
 */
#include "TSituation.h"

#include "MapIdentity.h"
#include "TCairoImage.h"
#include "TMap.h"
#include "TPicture.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <utility>

namespace {

// The copy of each source node, by the source node's address: an open-addressing table in one
// allocation, where a hash map would make one per node.
class TCopyIndex {
public:
  // Capacity is the next power of two at or above twice the count, and at least 16, so the table
  // is never more than half full and every probe run reaches an empty slot. Example: 100 nodes
  // give 200, which rounds up to 256; FShift becomes 64 - 8 = 56, so Slot keeps the top 8 bits of
  // the 64-bit product.
  explicit TCopyIndex(std::size_t Count) {
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, 2 * Count));
    FShift = 64 - std::countr_zero(capacity);
    FSlots.assign(capacity, {nullptr, nullptr});
  }

  // Linear probing from the hashed slot, wrapping with the power-of-two mask. A Source that is
  // already present keeps its first copy, and the call does nothing.
  void Add(const TMapObj* Source, TMapObj* Copy) {
    for (std::size_t i = Slot(Source);; i = (i + 1) & (FSlots.size() - 1)) {
      if (FSlots[i].first == Source)
        return;
      if (!FSlots[i].first) {
        FSlots[i] = {Source, Copy};
        return;
      }
    }
  }

  // Null when Source is not a node of the copied situation.
  TMapObj* Find(const TMapObj* Source) const {
    if (!Source)
      return nullptr;
    // Probing stops at the first empty slot, because Add would have filled that slot if Source had
    // been added.
    for (std::size_t i = Slot(Source);; i = (i + 1) & (FSlots.size() - 1)) {
      if (FSlots[i].first == Source)
        return FSlots[i].second;
      if (!FSlots[i].first)
        return nullptr;
    }
  }

private:
  // Multiplies the address by a fixed odd constant and keeps the top log2(capacity) bits of the
  // product, which depend on every bit of the address.
  std::size_t Slot(const TMapObj* Source) const {
    return std::size_t(
        (std::uint64_t(reinterpret_cast<std::uintptr_t>(Source)) * 0x9E3779B97F4A7C15ull) >>
        FShift);
  }

  // Pairs of a source node and its copy; a null source marks an empty slot.
  std::vector<std::pair<const TMapObj*, TMapObj*>> FSlots;
  int FShift = 0;
};

} // namespace

TSituation::TSituation(TMap* aMap) : Structure(std::make_unique<TStructure>(aMap)), FMap(aMap) {}

TSituation::~TSituation() {
  // Relations point at nodes: let them go first.
  Arrows.clear();
  Objects.clear();
}

void TSituation::Clear() {
  // Same order as the destructor: relations go before the nodes they point at.
  Arrows.clear();
  Objects.clear();
  Tables.clear();
}

void TSituation::Assign(const TSituation& Other) {
  if (&Other == this)
    return;
  // The self-check above prevents Clear from emptying the source; an empty Other leaves this
  // situation empty.
  Clear();
  Objects.reserve(Other.Objects.size());
  for (const auto& src : Other.Objects)
    Objects.push_back(std::make_unique<TMapObj>(FMap, *src));
  // Every undo snapshot comes through here: find the copies of a relation's nodes without a
  // search of the node list per relation.
  TCopyIndex copyOf(Objects.size());
  // Objects[i] is the copy of Other.Objects[i], because both lists were filled in the same order.
  for (std::size_t i = 0; i < Objects.size(); ++i)
    copyOf.Add(Other.Objects[i].get(), Objects[i].get());
  Arrows.reserve(Other.Arrows.size());
  for (const auto& src : Other.Arrows) {
    // Find also returns null for a null end, so a relation with a missing end is dropped rather
    // than copied.
    TMapObj* c1 = copyOf.Find(src->Obj[0]);
    TMapObj* c2 = copyOf.Find(src->Obj[1]);
    // A relation whose nodes are not in its situation cannot be joined to the copies.
    if (!c1 || !c2)
      continue;
    // This constructor copies the relation, ID included, onto the two copied nodes.
    Arrows.push_back(std::make_unique<TArrow>(FMap, c1, c2, *src));
  }
  Tables.reserve(Other.Tables.size());
  for (const auto& src : Other.Tables) {
    auto table = std::make_unique<TTable>(FMap);
    // Assign copies the table's ID, so the TableID of each copied node still names its table.
    table->Assign(*src);
    Tables.push_back(std::move(table));
  }
  Structure->Assign(*Other.Structure);
}

std::unique_ptr<TMapObj> TSituation::DeleteObject(TMapObj* nObj) {
  const int index = IndexOfObject(nObj);
  if (index < 0)
    return nullptr;
  // A relation never outlives one of its nodes.
  for (int i = int(Arrows.size()) - 1; i >= 0; --i)
    if (Arrows[i]->Touches(nObj))
      DeleteArrow(Arrows[i].get());
  // Arrows is walked from the end (above), which keeps the indexes not yet visited valid while
  // DeleteArrow erases entries. Each relation handed back is discarded and so freed. The node's
  // own reading-order entries go next, keyed by its ID narrowed to 32 bits.
  Structure->DeleteEntries(std::int32_t(nObj->ID), roNode);
  // The node is moved out before the erase, so the erase only drops an empty pointer.
  std::unique_ptr<TMapObj> obj = std::move(Objects[index]);
  Objects.erase(Objects.begin() + index);
  return obj;
}

std::unique_ptr<TArrow> TSituation::DeleteArrow(TArrow* nObj) {
  const int index = IndexOfArrow(nObj);
  if (index < 0)
    return nullptr;
  Structure->DeleteEntries(std::int32_t(nObj->ID), roArrow);
  std::unique_ptr<TArrow> arrow = std::move(Arrows[index]);
  Arrows.erase(Arrows.begin() + index);
  return arrow;
}

int TSituation::CountSelected() const {
  return int(
      std::count_if(Objects.begin(), Objects.end(), [](const auto& o) { return o->Selected; }));
}

void TSituation::SetMap(TMap* Value) {
  FMap = Value;
  for (auto& o : Objects)
    o->Map = Value;
  for (auto& a : Arrows)
    a->Map = Value;
  for (auto& t : Tables)
    t->Map = Value;
  Structure->SetMap(Value);
}

TMapObj* TSituation::GetSourceObj(const std::vector<std::unique_ptr<TMapObj>>& ObjList,
                                  std::int32_t SourceIndex) {
  for (const auto& o : ObjList)
    if (o->SourceIndex == SourceIndex)
      return o.get();
  return nullptr;
}

// Largest ID plus one, not a count: IDs 0, 4 and 7 give 8.
std::int64_t TSituation::GetFreeObjectID() const {
  if (Objects.empty())
    return 0;
  std::int64_t maxID = Objects.front()->ID;
  for (const auto& o : Objects)
    maxID = std::max(maxID, o->ID);
  return maxID + 1;
}

std::int64_t TSituation::GetFreeArrowID() const {
  if (Arrows.empty())
    return 0;
  std::int64_t maxID = Arrows.front()->ID;
  for (const auto& a : Arrows)
    maxID = std::max(maxID, a->ID);
  return maxID + 1;
}

TMapObj* TSituation::GetObjectByID(std::int32_t UniqueID) const {
  // Widened with its sign before comparing with the 64-bit IDs.
  const std::int64_t id = UniqueID;
  for (const auto& o : Objects)
    if (o->ID == id)
      return o.get();
  return nullptr;
}

TArrow* TSituation::GetArrowByID(std::int32_t UniqueID) const {
  const std::int64_t id = UniqueID;
  for (const auto& a : Arrows)
    if (a->ID == id)
      return a.get();
  return nullptr;
}

std::int32_t TSituation::GetMaxTableID() const {
  // Starting at -1 means a situation with no nodes, or none in a table, returns -1.
  std::int32_t maxID = -1;
  for (const auto& o : Objects)
    maxID = std::max(maxID, o->TableID);
  return maxID;
}

int TSituation::IndexOfObject(const TMapObj* Obj) const {
  for (int i = 0; i < int(Objects.size()); ++i)
    if (Objects[i].get() == Obj)
      return i;
  return -1;
}

int TSituation::IndexOfArrow(const TArrow* Arrow) const {
  for (int i = 0; i < int(Arrows.size()); ++i)
    if (Arrows[i].get() == Arrow)
      return i;
  return -1;
}

void TSituation::IndexesToIDs() {
  TReadOrder& order = *Structure->ReadOrder;
  for (int i = 0; i < order.Count(); ++i) {
    const std::int32_t item = order.Item[i];
    std::int32_t id = -1;
    // Item is an index into Objects or Arrows, as ItemType says. An index out of range gives ID
    // -1, and a stop entry is -2 in both directions.
    switch (order.ItemType[i]) {
    case roNode:
      if (item >= 0 && item < int(Objects.size()))
        id = std::int32_t(Objects[item]->ID);
      break;
    case roArrow:
      if (item >= 0 && item < int(Arrows.size()))
        id = std::int32_t(Arrows[item]->ID);
      break;
    case roStop:
      id = -2;
      break;
    default:
      id = -1;
      break;
    }
    order.ID[i] = id;
  }
}

void TSituation::IDsToIndexes() {
  TReadOrder& order = *Structure->ReadOrder;
  for (int i = 0; i < order.Count(); ++i) {
    const std::int32_t id = order.ID[i];
    std::int32_t item = -1;
    switch (order.ItemType[i]) {
    case roNode:
      // An ID that matches no node gives null, and IndexOfObject then finds no entry, so the item
      // ends as -1.
      item = IndexOfObject(GetObjectByID(id));
      break;
    case roArrow:
      item = IndexOfArrow(GetArrowByID(id));
      break;
    case roStop:
      item = -2;
      break;
    default:
      item = -1;
      break;
    }
    order.Item[i] = item;
  }
}

// ---- Copy and paste ----

void TSituation::CopySelection(const TSituation& Source) {
  Clear();
  const TMap* sourceMap = Source.Map();
  // Without a source map, offsets are taken from the origin.
  const std::int32_t px = sourceMap ? sourceMap->PointerX : 0;
  const std::int32_t py = sourceMap ? sourceMap->PointerY : 0;
  for (int i = 0; i < int(Source.Objects.size()); ++i) {
    const TMapObj& src = *Source.Objects[i];
    if (!src.Selected)
      continue;
    auto copy = std::make_unique<TMapObj>(FMap);
    copy->Assign(src);
    // The node's index in Source lets the relation loop below find the copy of a source node by
    // index.
    copy->SourceIndex = i;
    // Offset of the box's top-left corner from the pointer: a node at x1 = 120 with the pointer at
    // 100 gets DispX 20, and PasteSelection later puts it at its own pointer plus 20.
    copy->DispX = src.AreaInfo.Area.x1 - px;
    copy->DispY = src.AreaInfo.Area.y1 - py;
    Objects.push_back(std::move(copy));
  }
  for (const auto& a : Source.Arrows) {
    // IndexOfObject gives -1 for a node not in Source, and every copy here has a SourceIndex of 0
    // or more, so only relations with both ends selected are copied.
    TMapObj* o1 = GetSourceObj(Objects, Source.IndexOfObject(a->Obj[0]));
    TMapObj* o2 = GetSourceObj(Objects, Source.IndexOfObject(a->Obj[1]));
    if (!o1 || !o2)
      continue;
    // Made with the default look; Assign then overwrites it from the source relation, ID included.
    auto arrow = std::make_unique<TArrow>(FMap, o1, o2);
    arrow->Assign(*a);
    Arrows.push_back(std::move(arrow));
  }
}

namespace {

// One table of the copied content and the new table its cells go to in a paste, with the range
// of rows and columns the pasted cells cover.
struct TTabID {
  std::int32_t OldID = -1;
  std::int32_t NewID = -1;
  // Extreme start values, so the first cell seen sets both bounds of each range.
  std::int32_t MinC = 2147483647;
  std::int32_t MaxC = -2147483647;
  std::int32_t MinR = 2147483647;
  std::int32_t MaxR = -2147483647;
};

// The table remapping of a paste.
class TTabIDs {
public:
  TTabID* Add(std::int32_t OldID, std::int32_t NewID) {
    TTabID id;
    id.OldID = OldID;
    id.NewID = NewID;
    FItems.push_back(id);
    // PasteSelection widens the ranges through this pointer while it adds more records.
    return &FItems.back();
  }
  // The record whose OldID matches, or null.
  TTabID* GetNewID(std::int32_t OldID) {
    for (TTabID& t : FItems)
      if (t.OldID == OldID)
        return &t;
    return nullptr;
  }
  const std::deque<TTabID>& Items() const { return FItems; }

private:
  std::deque<TTabID> FItems; // records stay where they are as more are added
};

// One copied node onto a selected node: its picture and look, and its title unless the node
// keeps its own title under the new picture.
void TakeOverContent(const TMapObj& S, TMapObj& T) {
  const bool sHasImage = S.VCLImage() || S.CairoImage();
  if (const TPicture* picture = S.VCLImage()) {
    // T keeps its own fill and line colours unless the copied look frames the picture.
    const TColor brush = T.Params.BrushColor;
    const TColor pen = T.Params.PenColor;
    T.SetVCLImage(std::make_unique<TPicture>(*picture));
    T.Params = S.Params;
    if (!S.Params.FrameImage) {
      T.Params.BrushColor = brush;
      T.Params.PenColor = pen;
    }
    // A table cell always frames its picture, whatever the copied look says.
    if (T.IsInTable())
      T.Params.FrameImage = true;
    T.SetTransparent(T.Params.Transparent);
    T.RefitImageArea();
  } else if (const TCairoImage* cairo = S.CairoImage()) {
    auto image = std::make_unique<TCairoImage>();
    image->Assign(*cairo);
    T.SetCairoImage(std::move(image));
    T.Params = S.Params;
    T.RefitImageArea();
  }
  // When a picture was taken over, a T that already has a title keeps it. With no picture in S, or
  // no title on T, the text of S replaces T's.
  if (sHasImage && T.HasTitle)
    return;
  T.SetText(S.Title, S.TitleText, S.HasTitle, S.DeepText, S.HasDeep, S.LangCode());
  // Title below an image, inside the shape otherwise.
  T.SetTextLayout(T.VCLImage() || T.CairoImage() ? tlBelow : tlInside);
  T.UpdateTextArea(true);
}

} // namespace

void TSituation::PasteSelection(TSituation& Dest) {
  TMap* destMap = Dest.Map();

  // One buffered node onto a selection takes over content instead of adding anything. With nothing
  // selected in Dest, the node is pasted as a new node like any other content.
  if (Objects.size() == 1 && Dest.CountSelected() > 0) {
    const TMapObj& S = *Objects.front();
    for (const auto& T : Dest.Objects)
      if (T->Selected)
        TakeOverContent(S, *T);
    // Selected cells may have changed size, so Dest's tables are laid out again.
    if (destMap)
      destMap->ArrangeAllTablesInSituation(Dest);
    return;
  }

  const std::int32_t px = destMap ? destMap->PointerX : 0;
  const std::int32_t py = destMap ? destMap->PointerY : 0;
  // A single node is pasted as a free node: it makes no table of its own.
  const bool single = Objects.size() == 1;

  TTabIDs tabs;
  if (!single) {
    // Each source table gets one new table in Dest, made when its first cell is met.
    for (const auto& o : Objects) {
      if (o->TableID < 0)
        continue;
      TTabID* tab = tabs.GetNewID(o->TableID);
      if (!tab) {
        auto table = std::make_unique<TTable>(destMap);
        std::int32_t maxID = -1;
        // One more than the largest table ID already in Dest, recomputed for each new table: with
        // Dest's largest at 4, two source tables become 5 and 6. This replaces the ID the
        // constructor took from the map.
        for (const auto& t : Dest.Tables)
          maxID = std::max(maxID, t->ID);
        table->ID = maxID + 1;
        table->Left = px;
        table->Top = py;
        tab = tabs.Add(o->TableID, table->ID);
        Dest.Tables.push_back(std::move(table));
      }
      tab->MinR = std::min(tab->MinR, o->TableRow);
      tab->MaxR = std::max(tab->MaxR, o->TableRow);
      tab->MinC = std::min(tab->MinC, o->TableCol);
      tab->MaxC = std::max(tab->MaxC, o->TableCol);
    }
  }

  // Walked from the last buffered node to the first, with each copy appended to Dest.Objects.
  for (int i = int(Objects.size()) - 1; i >= 0; --i) {
    const TMapObj& src = *Objects[i];
    auto copy = std::make_unique<TMapObj>(destMap);
    // Assign copies the buffer node's ID, which is replaced below.
    copy->Assign(src);
    copy->SourceIndex = i;
    if (single) {
      copy->TableID = -1;
      copy->TableRow = -1;
      copy->TableCol = -1;
    } else if (src.TableID >= 0) {
      // Every table cell of the buffer got a record in the loop above, so this lookup finds one.
      copy->TableID = tabs.GetNewID(src.TableID)->NewID;
    }
    // Placed at Dest's pointer plus the offset stored by CopySelection.
    copy->MoveTopLeftTo(px + src.DispX, py + src.DispY);
    // A fresh ID above every node already in Dest. Reserving it keeps the shared counter from
    // handing out the same ID later.
    copy->ID = Dest.GetFreeObjectID();
    ReserveElementID(copy->ID);
    Dest.Objects.push_back(std::move(copy));
  }

  // Each new table is sized to the range its cells cover, and its cells are renumbered from 1:
  // rows 3 to 5 give nRows 3 and become rows 1 to 3.
  for (const TTabID& tab : tabs.Items()) {
    for (const auto& t : Dest.Tables)
      if (t->ID == tab.NewID) {
        t->nRows = tab.MaxR - tab.MinR + 1;
        t->nCols = tab.MaxC - tab.MinC + 1;
      }
    for (const auto& o : Dest.Objects)
      if (o->TableID == tab.NewID) {
        o->TableRow = o->TableRow + 1 - tab.MinR;
        o->TableCol = o->TableCol + 1 - tab.MinC;
      }
  }

  for (const auto& a : Arrows) {
    // IndexOfObject gives the buffer index of each end, which equals the SourceIndex of that end's
    // pasted copy in Dest.
    TMapObj* o1 = GetSourceObj(Dest.Objects, IndexOfObject(a->Obj[0]));
    TMapObj* o2 = GetSourceObj(Dest.Objects, IndexOfObject(a->Obj[1]));
    if (!o1 || !o2)
      continue;
    auto arrow = std::make_unique<TArrow>(destMap, o1, o2);
    arrow->Assign(*a);
    // As for nodes: one more than Dest's largest relation ID, reserved in the shared counter.
    arrow->ID = Dest.GetFreeArrowID();
    ReserveElementID(arrow->ID);
    Dest.Arrows.push_back(std::move(arrow));
  }

  // Reset so that later lookups by SourceIndex do not match these nodes.
  for (const auto& o : Dest.Objects)
    o->SourceIndex = -1;
}
