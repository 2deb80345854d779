#pragma once

// The reading structure of a map: a tree grown from the relations (TStrucNode) and the flat
// reading order walked when the map is read aloud, presented or published (TReadOrder).
//
// While a map is edited the entries' identities (ID) are authoritative; their indexes (Item) are
// recomputed from them before saving and after a rebuild (TSituation::IDsToIndexes), and the
// identities from the indexes after loading (TSituation::IndexesToIDs).

#include "MapTypes.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TMap;
class TMapObj;
class TArrow;

// A node of the reading tree.
class TStrucNode {
public:
  explicit TStrucNode(TMapObj* aOwner = nullptr) : Owner(aOwner) {}
  // Frees the subtree without recursion: a long chain of relations makes a deep tree.
  ~TStrucNode();
  TStrucNode(const TStrucNode&) = delete;
  TStrucNode& operator=(const TStrucNode&) = delete;

  void Clear();
  // Copies the owner, the relations and, recursively, the children.
  void Assign(const TStrucNode& Other);
  TStrucNode* AddTopRelation(TMapObj* aChild) { return AddRelation(nullptr, aChild); }
  // Appends a child for aChild reached through aRelation; returns the new child.
  TStrucNode* AddRelation(TArrow* aRelation, TMapObj* aChild);

  TMapObj* Owner = nullptr;       // the map node it stands for; null for the root
  std::vector<TArrow*> Relations; // per child, the relation that reached it (null under the root)
  std::vector<std::unique_ptr<TStrucNode>> Children;
};

// Four parallel lists of entries and the reading position.
class TReadOrder {
public:
  explicit TReadOrder(TMap* aMap = nullptr) : Map(aMap) {}

  // Copies the entries and the reading position; Map is kept.
  void Assign(const TReadOrder& Other);
  // Empties the lists; the reading position stays.
  void Clear();
  void AddItem(std::int32_t aItem, std::int32_t aID, std::int32_t aType, std::int32_t aLevel);
  // The field of entry ItemNo, or -1 out of range.
  std::int32_t GetItem(int ItemNo) const;
  std::int32_t GetItemID(int ItemNo) const;
  std::int32_t GetItemType(int ItemNo) const;
  std::int32_t GetItemLevel(int ItemNo) const;
  int Count() const { return int(Item.size()); }
  // These do nothing out of range.
  void SetItemIndex(int ItemNo, std::int32_t aIndex);
  void SetItemID(int ItemNo, std::int32_t aID);
  void Delete(int ItemNo);
  // Removes every entry of type aType whose identity is aID.
  void DeleteEntries(std::int32_t aID, std::int32_t aType);

  // Element kind of an entry type (roNode -> rtObject, ...).
  static TReadElementType ElementType(std::int32_t aType);

  // ---- Reading position ----
  //
  // The current entry is the one at ReadStep; its element is looked up by identity in the map's
  // current situation. Stepping marks what has been read (Visited, nVisits), which the slide show
  // uses to reveal the map piece by piece.

  bool CanGoBack() const { return ReadStep >= 0; }
  bool CanGoAhead() const { return ReadStep < Count() - 1; }
  // The kind of the current entry and its node or relation (either may be null: the element
  // may be gone). Before the first entry the kind is rtPause.
  TReadElementType GetCurrentElement(TMapObj*& Obj, TArrow*& Arrow) const;
  // Sets Visited of the current node or relation and counts the visit up (Visited true) or down.
  void MarkCurrentElement(bool Visited);
  // One entry on, marking it read; rtUnknown (and nothing changes) at the last entry.
  TReadElementType StepAhead(std::int32_t& X, std::int32_t& Y, std::int32_t& LY, std::int32_t& LX);
  // Unmarks the current entry and goes one back; rtUnknown (nothing changes) before the first.
  TReadElementType StepBack(std::int32_t& X, std::int32_t& Y, std::int32_t& LY, std::int32_t& LX);
  // The kind of the current entry. For a node (X, Y) is its centre and (LX, LY) its size, for a
  // relation its centre and title size; zeros when the element is gone. Pauses, stops and
  // unknown entries leave the outputs as they are.
  TReadElementType GetCurrentSizePos(std::int32_t& X, std::int32_t& Y, std::int32_t& LY,
                                     std::int32_t& LX) const;
  // Selects the current node or relation alone.
  void SelectCurrentElement() const;
  // Plain title of the current node or relation; empty otherwise.
  QString CurrentElementText() const;
  // Language of the current node or relation; "it-IT" when there is none.
  QString CurrentElementLangCode() const;
  // The entries, one line each, for diagnosis.
  QString Debug() const;

  std::vector<std::int32_t> Item;     // index in Objects / Arrows; -1 pause or unknown, -2 stop
  std::vector<std::int32_t> ID;       // low 32 bits of the element's ID; -1 pause, -2 stop
  std::vector<std::int32_t> ItemType; // roNode, roArrow, roPause, roStop
  std::vector<std::int32_t> Level;    // 1 for starting nodes, one more per relation followed
  std::int32_t ReadStep = 0;          // current entry; -1 before the first
  TMap* Map = nullptr;                // not owned
};

class TStructure {
public:
  explicit TStructure(TMap* aMap = nullptr);
  ~TStructure();

  // Copies Map, the flags and the entries, then drops (from the last entry down to the second)
  // node and relation entries whose element is not in the map's current situation.
  void Assign(const TStructure& Other);
  void SetMap(TMap* aMap);

  // Builds the reading tree from the relations of the map.
  void AutoCreate();
  // Replaces the reading order by the walk of the tree.
  void SetDefaultReadOrder();
  // AutoCreate and SetDefaultReadOrder, unless the order was Edited by the user.
  void RebuildDefaultOrder();

  // Removes the entries of a node or relation (pause and stop entries stay).
  void DeleteEntries(std::int32_t aID, std::int32_t aType) { ReadOrder->DeleteEntries(aID, aType); }

  TMap* Map = nullptr;       // not owned
  bool HasStructure = false; // a reading order was built or loaded
  bool Edited = false;       // the user arranged the order: never rebuilt
  std::unique_ptr<TStrucNode> Root;
  std::unique_ptr<TReadOrder> ReadOrder;
};
