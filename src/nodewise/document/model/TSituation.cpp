#include "TSituation.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace {

// The copy of each source node, by the source node's address: an open-addressing table in one
// allocation, where a hash map would make one per node.
class TCopyIndex {
public:
  explicit TCopyIndex(std::size_t Count) {
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, 2 * Count));
    FShift = 64 - std::countr_zero(capacity);
    FSlots.assign(capacity, {nullptr, nullptr});
  }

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
    for (std::size_t i = Slot(Source);; i = (i + 1) & (FSlots.size() - 1)) {
      if (FSlots[i].first == Source)
        return FSlots[i].second;
      if (!FSlots[i].first)
        return nullptr;
    }
  }

private:
  std::size_t Slot(const TMapObj* Source) const {
    return std::size_t(
        (std::uint64_t(reinterpret_cast<std::uintptr_t>(Source)) * 0x9E3779B97F4A7C15ull) >>
        FShift);
  }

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
  Arrows.clear();
  Objects.clear();
  Tables.clear();
}

void TSituation::Assign(const TSituation& Other) {
  if (&Other == this)
    return;
  Clear();
  Objects.reserve(Other.Objects.size());
  for (const auto& src : Other.Objects)
    Objects.push_back(std::make_unique<TMapObj>(FMap, *src));
  // Every undo snapshot comes through here: find the copies of a relation's nodes without a
  // search of the node list per relation.
  TCopyIndex copyOf(Objects.size());
  for (std::size_t i = 0; i < Objects.size(); ++i)
    copyOf.Add(Other.Objects[i].get(), Objects[i].get());
  Arrows.reserve(Other.Arrows.size());
  for (const auto& src : Other.Arrows) {
    TMapObj* c1 = copyOf.Find(src->Obj[0]);
    TMapObj* c2 = copyOf.Find(src->Obj[1]);
    // A relation whose nodes are not in its situation cannot be joined to the copies.
    if (!c1 || !c2)
      continue;
    Arrows.push_back(std::make_unique<TArrow>(FMap, c1, c2, *src));
  }
  Tables.reserve(Other.Tables.size());
  for (const auto& src : Other.Tables) {
    auto table = std::make_unique<TTable>(FMap);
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
  Structure->DeleteEntries(std::int32_t(nObj->ID), roNode);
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
