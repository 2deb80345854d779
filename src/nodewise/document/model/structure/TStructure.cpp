#include "TStructure.h"

#include "TMap.h"
#include "TSituation.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

// ---- TStrucNode ----

TStrucNode::~TStrucNode() {
  Clear();
}

void TStrucNode::Clear() {
  Relations.clear();
  // Detach every descendant before it goes, so that no destructor has children left to free.
  std::vector<std::unique_ptr<TStrucNode>> doomed = std::move(Children);
  Children.clear();
  while (!doomed.empty()) {
    std::unique_ptr<TStrucNode> node = std::move(doomed.back());
    doomed.pop_back();
    for (auto& child : node->Children)
      doomed.push_back(std::move(child));
    node->Children.clear();
  }
}

void TStrucNode::Assign(const TStrucNode& Other) {
  if (&Other == this)
    return;
  Clear();
  // Copied level by level with a list of its own, for the same reason as the destructor.
  std::vector<std::pair<TStrucNode*, const TStrucNode*>> pending{{this, &Other}};
  while (!pending.empty()) {
    auto [target, source] = pending.back();
    pending.pop_back();
    target->Owner = source->Owner;
    target->Relations = source->Relations;
    target->Children.reserve(source->Children.size());
    for (const auto& child : source->Children) {
      target->Children.push_back(std::make_unique<TStrucNode>());
      pending.emplace_back(target->Children.back().get(), child.get());
    }
  }
}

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

std::int32_t At(const std::vector<std::int32_t>& list, int i) {
  return (i >= 0 && i < int(list.size())) ? list[i] : -1;
}

} // namespace

std::int32_t TReadOrder::GetItem(int ItemNo) const {
  return At(Item, ItemNo);
}
std::int32_t TReadOrder::GetItemID(int ItemNo) const {
  return At(ID, ItemNo);
}
std::int32_t TReadOrder::GetItemType(int ItemNo) const {
  return At(ItemType, ItemNo);
}
std::int32_t TReadOrder::GetItemLevel(int ItemNo) const {
  return At(Level, ItemNo);
}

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

void TReadOrder::DeleteEntries(std::int32_t aID, std::int32_t aType) {
  for (int i = Count() - 1; i >= 0; --i)
    if (ItemType[i] == aType && ID[i] == aID)
      Delete(i);
}

TReadElementType TReadOrder::ElementType(std::int32_t aType) {
  switch (aType) {
  case roNode:
    return rtObject;
  case roArrow:
    return rtArrow;
  case roPause:
    return rtPause;
  case roStop:
    return rtStop;
  default:
    return rtUnknown;
  }
}

// ---- Reading position ----

TReadElementType TReadOrder::GetCurrentElement(TMapObj*& Obj, TArrow*& Arrow) const {
  Obj = nullptr;
  Arrow = nullptr;
  const std::int32_t type = GetItemType(ReadStep);
  const TSituation* sit = Map ? Map->Situation.get() : nullptr;
  if (sit) {
    if (type == roNode)
      Obj = sit->GetObjectByID(GetItemID(ReadStep));
    else if (type == roArrow)
      Arrow = sit->GetArrowByID(GetItemID(ReadStep));
  }
  return ElementType(type);
}

void TReadOrder::MarkCurrentElement(bool Visited) {
  TMapObj* obj = nullptr;
  TArrow* arrow = nullptr;
  GetCurrentElement(obj, arrow);
  const std::int32_t delta = Visited ? 1 : -1;
  if (obj) {
    obj->Visited = Visited;
    obj->nVisits += delta;
  } else if (arrow) {
    arrow->Visited = Visited;
    arrow->nVisits += delta;
  }
}

TReadElementType TReadOrder::StepAhead(std::int32_t& X, std::int32_t& Y, std::int32_t& LY,
                                       std::int32_t& LX) {
  if (!CanGoAhead())
    return rtUnknown;
  ++ReadStep;
  MarkCurrentElement(true);
  return GetCurrentSizePos(X, Y, LY, LX);
}

TReadElementType TReadOrder::StepBack(std::int32_t& X, std::int32_t& Y, std::int32_t& LY,
                                      std::int32_t& LX) {
  if (!CanGoBack())
    return rtUnknown;
  MarkCurrentElement(false);
  --ReadStep;
  return GetCurrentSizePos(X, Y, LY, LX);
}

TReadElementType TReadOrder::GetCurrentSizePos(std::int32_t& X, std::int32_t& Y, std::int32_t& LY,
                                               std::int32_t& LX) const {
  TMapObj* obj = nullptr;
  TArrow* arrow = nullptr;
  const TReadElementType kind = GetCurrentElement(obj, arrow);
  if (kind != rtObject && kind != rtArrow)
    return kind;
  // An entry whose element has gone (an order edited by hand, a damaged file) still gets a
  // defined position rather than a stale one.
  QPoint centre;
  QSize size(0, 0);
  if (obj) {
    centre = obj->GetCenter();
    size = obj->GetSize();
  } else if (arrow) {
    centre = arrow->GetCenter();
    size = arrow->GetSize();
  }
  X = centre.x();
  Y = centre.y();
  LX = size.width();
  LY = size.height();
  return kind;
}

void TReadOrder::SelectCurrentElement() const {
  if (!Map)
    return;
  TMapObj* obj = nullptr;
  TArrow* arrow = nullptr;
  GetCurrentElement(obj, arrow);
  Map->ResetSelection();
  if (obj)
    obj->Selected = true;
  else if (arrow)
    arrow->Selected = true;
  Map->UpdateSelection();
}

QString TReadOrder::CurrentElementText() const {
  TMapObj* obj = nullptr;
  TArrow* arrow = nullptr;
  GetCurrentElement(obj, arrow);
  if (obj)
    return obj->Title;
  if (arrow)
    return arrow->Title;
  return QString();
}

QString TReadOrder::CurrentElementLangCode() const {
  TMapObj* obj = nullptr;
  TArrow* arrow = nullptr;
  GetCurrentElement(obj, arrow);
  if (obj)
    return obj->LangCode();
  if (arrow)
    return arrow->LangCode();
  return DefaultLangCode;
}

QString TReadOrder::Debug() const {
  QString text = QStringLiteral("Count= %1\n").arg(Count());
  for (int i = 0; i < Count(); ++i)
    text += QStringLiteral("%1: Item=%2, ID=%3, Type=%4, Lev=%5\n")
                .arg(i)
                .arg(Item[i])
                .arg(ID[i])
                .arg(ItemType[i])
                .arg(Level[i]);
  return text;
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
  TReadOrder& order = *ReadOrder;
  // The first entry is never dropped here, so an order of one entry has nothing to check.
  if (!current || order.Count() <= 1)
    return;
  // Every undo snapshot and every undo step comes through here: look the identities up in sorted
  // lists (one allocation each, unlike a hash set) and drop the entries in one pass rather than
  // searching and erasing entry by entry.
  auto sortedIDs = [](const auto& elements) {
    std::vector<std::int64_t> ids;
    ids.reserve(elements.size());
    for (const auto& e : elements)
      ids.push_back(e->ID);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  const std::vector<std::int64_t> objectIDs = sortedIDs(current->Objects);
  const std::vector<std::int64_t> arrowIDs = sortedIDs(current->Arrows);
  auto has = [](const std::vector<std::int64_t>& ids, std::int64_t id) {
    return std::binary_search(ids.begin(), ids.end(), id);
  };
  int kept = 1;
  for (int i = kept; i < order.Count(); ++i) {
    // Identities are the low 32 bits of an element's ID, widened with their sign.
    const std::int64_t id = order.ID[i];
    const std::int32_t type = order.ItemType[i];
    if ((type == roNode && !has(objectIDs, id)) || (type == roArrow && !has(arrowIDs, id)))
      continue;
    order.Item[kept] = order.Item[i];
    order.ID[kept] = order.ID[i];
    order.ItemType[kept] = order.ItemType[i];
    order.Level[kept] = order.Level[i];
    ++kept;
  }
  order.Item.resize(std::size_t(kept));
  order.ID.resize(std::size_t(kept));
  order.ItemType.resize(std::size_t(kept));
  order.Level.resize(std::size_t(kept));
}

// ---- Reading tree ----

namespace {

// The relations leading away from each node, in the order of Arrows; a relation of type 3 leads
// away from both of its nodes, one of type 0 from neither.
using TLeadsAway = std::unordered_map<const TMapObj*, std::vector<std::pair<TArrow*, TMapObj*>>>;

TLeadsAway RelationsLeadingAway(const TSituation& Sit) {
  TLeadsAway result;
  for (const auto& arrow : Sit.Arrows) {
    TMapObj* first = arrow->Obj[0];
    TMapObj* second = arrow->Obj[1];
    const std::int32_t type = arrow->Params.ArrowType;
    if (type & atTipAtSecond)
      result[first].emplace_back(arrow.get(), second);
    if (type & atTipAtFirst)
      result[second].emplace_back(arrow.get(), first);
  }
  return result;
}

// Depth first, each child fully expanded before its next sibling. A node already visited stays a
// leaf, so a node reached a second time is read again without its subtree. The walk keeps its
// own stack: a long chain of relations must not exhaust the call stack.
void Expand(TStrucNode& Start, const TLeadsAway& Leads) {
  std::vector<TStrucNode*> pending{&Start};
  while (!pending.empty()) {
    TStrucNode* node = pending.back();
    pending.pop_back();
    TMapObj* obj = node->Owner;
    if (!obj || obj->Visited)
      continue;
    obj->Visited = true;
    const auto it = Leads.find(obj);
    if (it == Leads.end())
      continue;
    for (const auto& [arrow, other] : it->second)
      node->AddRelation(arrow, other);
    for (auto child = node->Children.rbegin(); child != node->Children.rend(); ++child)
      pending.push_back(child->get());
  }
}

} // namespace

void TStructure::AutoCreate() {
  const bool wasEdited = Edited;
  Root = std::make_unique<TStrucNode>();
  Edited = false;
  HasStructure = false;
  TSituation* sit = Map ? Map->Situation.get() : nullptr;
  if (sit) {
    for (const auto& obj : sit->Objects)
      obj->Visited = false;
    for (const auto& arrow : sit->Arrows)
      arrow->Visited = false;

    std::unordered_set<const TMapObj*> reached;
    for (const auto& arrow : sit->Arrows) {
      if (arrow->Params.ArrowType & atTipAtSecond)
        reached.insert(arrow->Obj[1]);
      if (arrow->Params.ArrowType & atTipAtFirst)
        reached.insert(arrow->Obj[0]);
    }
    for (auto obj = sit->Objects.rbegin(); obj != sit->Objects.rend(); ++obj)
      if (!reached.count(obj->get()))
        Root->AddTopRelation(obj->get());

    const TLeadsAway leads = RelationsLeadingAway(*sit);
    for (auto child = Root->Children.rbegin(); child != Root->Children.rend(); ++child)
      Expand(**child, leads);

    // Nodes that only lie on cycles: nothing outside leads to them. The last unread node starts
    // a further tree; once it is expanded every node after it has been read, so going down the
    // list finds the next one.
    for (int i = int(sit->Objects.size()) - 1; i >= 0; --i) {
      TMapObj* obj = sit->Objects[i].get();
      if (!obj->Visited)
        Expand(*Root->AddTopRelation(obj), leads);
    }
  }
  HasStructure = true;
  Edited = wasEdited;
}

namespace {

// Appends the entries of the subtree under Start, whose children are read at StartLevel.
void AppendSubtree(TReadOrder& Order, const TStrucNode& Start, std::int32_t StartLevel) {
  // Depth first with a stack of its own, like the expansion.
  struct TPending {
    const TStrucNode* Node;
    std::size_t NextChild;
    std::int32_t Level;
  };
  std::vector<TPending> pending{{&Start, 0, StartLevel}};
  while (!pending.empty()) {
    TPending& top = pending.back();
    if (top.NextChild >= top.Node->Children.size()) {
      pending.pop_back();
      continue;
    }
    const std::size_t i = top.NextChild++;
    const TStrucNode& child = *top.Node->Children[i];
    const TArrow* relation = i < top.Node->Relations.size() ? top.Node->Relations[i] : nullptr;
    const std::int32_t level = top.Level;
    if (relation)
      Order.AddItem(-1, std::int32_t(relation->ID), roArrow, level);
    Order.AddItem(-1, child.Owner ? std::int32_t(child.Owner->ID) : -1, roNode, level);
    pending.push_back({&child, 0, level + 1}); // top is no longer valid from here
  }
}

// The indexes of the entries from their identities, as TSituation::IDsToIndexes gives them (the
// first element with the identity), without a search of the lists per entry.
void IDsToIndexes(TReadOrder& Order, const TSituation& Sit) {
  std::unordered_map<std::int64_t, std::int32_t> objects, arrows;
  objects.reserve(Sit.Objects.size());
  arrows.reserve(Sit.Arrows.size());
  for (int i = 0; i < int(Sit.Objects.size()); ++i)
    objects.emplace(Sit.Objects[i]->ID, i);
  for (int i = 0; i < int(Sit.Arrows.size()); ++i)
    arrows.emplace(Sit.Arrows[i]->ID, i);
  const auto lookup = [](const auto& index, std::int32_t id) {
    const auto it = index.find(std::int64_t(id));
    return it == index.end() ? -1 : it->second;
  };
  for (int i = 0; i < Order.Count(); ++i) {
    switch (Order.ItemType[i]) {
    case roNode:
      Order.Item[i] = lookup(objects, Order.ID[i]);
      break;
    case roArrow:
      Order.Item[i] = lookup(arrows, Order.ID[i]);
      break;
    case roStop:
      Order.Item[i] = -2;
      break;
    default:
      Order.Item[i] = -1;
      break;
    }
  }
}

} // namespace

void TStructure::SetDefaultReadOrder() {
  ReadOrder->Clear();
  for (const auto& child : Root->Children) {
    ReadOrder->AddItem(-1, child->Owner ? std::int32_t(child->Owner->ID) : -1, roNode, 1);
    AppendSubtree(*ReadOrder, *child, 2);
  }
  if (Map && Map->Situation)
    IDsToIndexes(*ReadOrder, *Map->Situation);
}

void TStructure::RebuildDefaultOrder() {
  if (Edited)
    return;
  AutoCreate();
  SetDefaultReadOrder();
}
