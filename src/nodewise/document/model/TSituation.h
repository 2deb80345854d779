#pragma once

// The content of a map: nodes, relations, tables and the reading structure. The map's current
// content, every undo snapshot and the copy buffer are situations.
//
// Objects is the stacking order: index 0 is the topmost node.

#include "TArrow.h"
#include "TMapObj.h"
#include "TStructure.h"
#include "TTable.h"

#include <cstdint>
#include <memory>
#include <vector>

class TMap;

class TSituation {
public:
  explicit TSituation(TMap* aMap);
  ~TSituation();
  TSituation(const TSituation&) = delete;
  TSituation& operator=(const TSituation&) = delete;

  // Replaces this content by a deep copy of Other: nodes in order, relations joined to the copies
  // at the same indexes, tables, then the reading structure. Identities are kept.
  void Assign(const TSituation& Other);
  // Frees every node, relation and table; the structure stays.
  void Clear();

  // Removes the node's reading-order entries, every relation that touches it (with their
  // entries), and takes the node out of Objects. The node is handed back to the caller, who
  // frees it; null when it is not in this situation.
  std::unique_ptr<TMapObj> DeleteObject(TMapObj* nObj);
  // Removes the relation's reading-order entries and takes it out of Arrows.
  std::unique_ptr<TArrow> DeleteArrow(TArrow* nObj);

  bool IsEmpty() const { return Objects.empty() && Arrows.empty(); }
  int CountSelected() const;

  TMap* Map() const { return FMap; }
  // Attaches the situation, its nodes, relations, tables and structure to a map.
  void SetMap(TMap* Value);

  // Copy and paste through a copy buffer. CopySelection replaces this
  // content by copies of Source's selected nodes, each remembering its index in Source and its
  // offset from the pointer, and of the relations between two of them.
  void CopySelection(const TSituation& Source);
  // One node here and nodes selected in Dest: every selected node takes over its picture, look
  // or title. Otherwise every node and relation here is added to Dest as a new one at Dest's
  // pointer, table cells regrouped into new tables.
  void PasteSelection(TSituation& Dest);

  // The first node of ObjList with that SourceIndex, or null.
  static TMapObj* GetSourceObj(const std::vector<std::unique_ptr<TMapObj>>& ObjList,
                               std::int32_t SourceIndex);

  // One more than the largest node (relation) ID, or 0 when there is none.
  std::int64_t GetFreeObjectID() const;
  std::int64_t GetFreeArrowID() const;
  // The first element whose ID equals UniqueID widened with its sign, or null.
  TMapObj* GetObjectByID(std::int32_t UniqueID) const;
  TArrow* GetArrowByID(std::int32_t UniqueID) const;
  // Largest TableID among the nodes; -1 when none.
  std::int32_t GetMaxTableID() const;

  // Index of an element in Objects / Arrows; -1 when not there.
  int IndexOfObject(const TMapObj* Obj) const;
  int IndexOfArrow(const TArrow* Arrow) const;

  // Reading-order identities from indexes (after loading) and back (before saving).
  void IndexesToIDs();
  void IDsToIndexes();

  std::vector<std::unique_ptr<TMapObj>> Objects;
  std::vector<std::unique_ptr<TArrow>> Arrows;
  std::vector<std::unique_ptr<TTable>> Tables;
  std::unique_ptr<TStructure> Structure;

private:
  TMap* FMap = nullptr; // not owned
};
