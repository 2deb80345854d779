/*
 * Keeps a map's reading structure: a tree of TStrucNode entries, where Relations[i] is the
 * relation leading to Children[i], and a TReadOrder of four parallel lists (item, ID, type,
 * level). AddItem, Delete, Clear and Assign change all four lists together, so they stay the same
 * length. Copying a structure copies the order but starts an empty tree, then drops order entries
 * whose node or relation is missing from the map's current situation.
 */
#include "TStructure.h"

#include "TMap.h"
#include "TSituation.h"

// ---- TStrucNode ----

void TStrucNode::Clear() {
  Relations.clear();
  Children.clear();
}

// Deep copy: each child is rebuilt recursively, so the copy owns its own subtree, while the
// relation pointers are copied as they stand.
void TStrucNode::Assign(const TStrucNode& Other) {
  Clear();
  Owner = Other.Owner;
  Relations = Other.Relations;
  Children.reserve(Other.Children.size());
  for (const auto& child : Other.Children) {
    auto copy = std::make_unique<TStrucNode>();
    copy->Assign(*child);
    Children.push_back(std::move(copy));
  }
}

// Returns the new child entry so the caller can add grandchildren under it; the entry is held by
// unique_ptr, so the pointer stays valid when Children grows.
TStrucNode* TStrucNode::AddRelation(TArrow* aRelation, TMapObj* aChild) {
  Relations.push_back(aRelation);
  Children.push_back(std::make_unique<TStrucNode>(aChild));
  return Children.back().get();
}

// ---- TReadOrder ----

void TReadOrder::Assign(const TReadOrder& Other) {
  Item = Other.Item;
  ID = Other.ID;
  ItemType = Other.ItemType;
  Level = Other.Level;
  ReadStep = Other.ReadStep;
}

void TReadOrder::Clear() {
  Item.clear();
  ID.clear();
  ItemType.clear();
  Level.clear();
}

void TReadOrder::AddItem(std::int32_t aItem, std::int32_t aID, std::int32_t aType,
                         std::int32_t aLevel) {
  Item.push_back(aItem);
  ID.push_back(aID);
  ItemType.push_back(aType);
  Level.push_back(aLevel);
}

namespace {

// Bounds-checked read used by the four getters: any index outside the list, negative ones
// included, gives -1 instead of failing.
std::int32_t At(const std::vector<std::int32_t>& list, int i) {
  return (i >= 0 && i < int(list.size())) ? list[i] : -1;
}

} // namespace

std::int32_t TReadOrder::GetItem(int ItemNo) const { return At(Item, ItemNo); }
std::int32_t TReadOrder::GetItemID(int ItemNo) const { return At(ID, ItemNo); }
std::int32_t TReadOrder::GetItemType(int ItemNo) const { return At(ItemType, ItemNo); }
std::int32_t TReadOrder::GetItemLevel(int ItemNo) const { return At(Level, ItemNo); }

void TReadOrder::SetItemIndex(int ItemNo, std::int32_t aIndex) {
  if (ItemNo >= 0 && ItemNo < Count())
    Item[ItemNo] = aIndex;
}

void TReadOrder::SetItemID(int ItemNo, std::int32_t aID) {
  if (ItemNo >= 0 && ItemNo < Count())
    ID[ItemNo] = aID;
}

void TReadOrder::Delete(int ItemNo) {
  if (ItemNo < 0 || ItemNo >= Count())
    return;
  Item.erase(Item.begin() + ItemNo);
  ID.erase(ID.begin() + ItemNo);
  ItemType.erase(ItemType.begin() + ItemNo);
  Level.erase(Level.begin() + ItemNo);
}

// Walks backward so erasing entry i does not shift entries still to be checked; every entry
// matching both ID and type is removed, duplicates included.
void TReadOrder::DeleteEntries(std::int32_t aID, std::int32_t aType) {
  for (int i = Count() - 1; i >= 0; --i)
    if (ItemType[i] == aType && ID[i] == aID)
      Delete(i);
}

TReadElementType TReadOrder::ElementType(std::int32_t aType) {
  switch (aType) {
  case roNode: return rtObject;
  case roArrow: return rtArrow;
  case roPause: return rtPause;
  case roStop: return rtStop;
  default: return rtUnknown;
  }
}

// ---- TStructure ----

TStructure::TStructure(TMap* aMap)
    : Map(aMap), Root(std::make_unique<TStrucNode>()),
      ReadOrder(std::make_unique<TReadOrder>(aMap)) {}

TStructure::~TStructure() = default;

void TStructure::SetMap(TMap* aMap) {
  Map = aMap;
  ReadOrder->Map = aMap;
}

void TStructure::Assign(const TStructure& Other) {
  SetMap(Other.Map);
  HasStructure = Other.HasStructure;
  Edited = Other.Edited;
  ReadOrder->Assign(*Other.ReadOrder);
  // The tree is not copied: every reader rebuilds it before walking it.
  Root = std::make_unique<TStrucNode>();

  const TSituation* current = Map ? Map->Situation.get() : nullptr;
  if (!current)
    return;
  // The first entry is never dropped here.
  for (int i = ReadOrder->Count() - 1; i >= 1; --i) {
    // The loop stops above entry 0 and walks down, so Delete never shifts an unchecked index;
    // entries of any type other than node or relation, such as pauses and stops, are always kept.
    const std::int32_t type = ReadOrder->ItemType[i];
    const std::int32_t id = ReadOrder->ID[i];
    if ((type == roNode && !current->GetObjectByID(id)) ||
        (type == roArrow && !current->GetArrowByID(id)))
      ReadOrder->Delete(i);
  }
}

// The tree building and the default walk come with the reading-order code; until then a rebuild
// leaves an empty tree and an empty order.
void TStructure::AutoCreate() {
  Root = std::make_unique<TStrucNode>();
  HasStructure = true;
}

void TStructure::SetDefaultReadOrder() { ReadOrder->Clear(); }

// An order the user has edited is kept as it is, together with the tree.
void TStructure::RebuildDefaultOrder() {
  if (Edited)
    return;
  AutoCreate();
  SetDefaultReadOrder();
}
