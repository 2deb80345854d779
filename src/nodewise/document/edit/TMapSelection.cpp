// The selection of nodes and relations: selecting, stepping through, counting, and what the
// selection allows.

#include "TMap.h"

#include "Keywords.h"
#include "MapGeometry.h"

#include <QRegularExpression>

#include <algorithm>

// Clears nodes and relations alike and drops SelExists, but leaves Selection and the pointer as
// they were until UpdateSelection next finds a selected node.
void TMap::ResetSelection() {
  for (auto& o : Situation->Objects)
    o->Selected = false;
  for (auto& a : Situation->Arrows)
    a->Selected = false;
  SelExists = false;
}

void TMap::UpdateSelection() {
  // The box starts inverted so the first selected node's area replaces every side: nodes at
  // (0,0,10,10) and (20,5,30,15) give (0,0,30,15). Only nodes count, so selected relations neither
  // widen the box nor make SelExists true.
  TArea box{2147483647, 2147483647, -2147483647, -2147483647};
  bool any = false;
  for (const auto& o : Situation->Objects) {
    if (!o->Selected)
      continue;
    any = true;
    const TArea& a = o->AreaInfo.Area;
    box.x1 = std::min(box.x1, a.x1);
    box.y1 = std::min(box.y1, a.y1);
    box.x2 = std::max(box.x2, a.x2);
    box.y2 = std::max(box.y2, a.y2);
  }
  SelExists = any;
  if (any) {
    Selection = box;
    // The pointer moves to the box's middle and stops pointing; with no node selected, Selection
    // and the pointer keep their previous values.
    PointerX = MapGeometry::Mid(box.x1, box.x2);
    PointerY = MapGeometry::Mid(box.y1, box.y2);
    Pointing = false;
  }
}

// Gives a table's ID only when every selected cell belongs to that one table and each of its cells
// is selected. Selected free nodes are skipped and don't change the result, and no selected cell
// at all gives -1.
std::int32_t TMap::SingleWholeTableSelected() const {
  std::int32_t table = -1;
  for (const auto& o : Situation->Objects) {
    if (!o->Selected || !o->IsInTable())
      continue;
    if (table < 0)
      table = o->TableID;
    else if (o->TableID != table)
      return -1;
  }
  if (table < 0)
    return -1;
  // Second pass: any unselected cell of the found table means only part of it is selected.
  for (const auto& o : Situation->Objects)
    if (o->TableID == table && !o->Selected)
      return -1;
  return table;
}

void TMap::GetSelectedKeywordList(QStringList* KWList) const {
  if (!KWList)
    return;
  // Titles of all selected nodes are joined with spaces, every kind of line break becomes a space
  // and runs of spaces shrink to one before normalising and splitting, so titles "a\r\nb" and "c"
  // become the text "a b c" first.
  KWList->clear();
  QStringList titles;
  for (const auto& o : Situation->Objects)
    if (o->Selected)
      titles.append(o->Title);
  QString text = titles.join(QLatin1Char(' '));
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  static const QRegularExpression blanks(QStringLiteral(" {2,}"));
  text.replace(blanks, QStringLiteral(" "));
  SplitWords(NormalizeKeyword(text), QLatin1Char(' '), *KWList);
}

void TMap::ResetObjSelection() {
  for (auto& o : Situation->Objects)
    o->Selected = false;
  SelExists = false;
}

void TMap::ResetArrowSelection() {
  for (auto& a : Situation->Arrows)
    a->Selected = false;
}

void TMap::SelectAllObjects() {
  // Selecting all nodes first drops the relation selection, and selecting all relations drops the
  // node one, so these calls never leave both kinds selected.
  ResetArrowSelection();
  for (auto& o : Situation->Objects)
    o->Selected = true;
  UpdateSelection();
}

void TMap::SelectAllArrows() {
  ResetObjSelection();
  for (auto& a : Situation->Arrows)
    a->Selected = true;
  UpdateSelection();
}

void TMap::ToggleObjSelection(TMapObj* Obj) {
  if (!Obj)
    return;
  // Only this element flips; the rest of the selection stays as it is.
  Obj->Selected = !Obj->Selected;
  UpdateSelection();
}

void TMap::ToggleArrowSelection(TArrow* Arrow) {
  if (!Arrow)
    return;
  Arrow->Selected = !Arrow->Selected;
  UpdateSelection();
}

void TMap::SelectBlock(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) {
  // Corners may come in any order: (10,50) and (4,2) give the block (4,2,10,50). Every node and
  // relation is set from its own test, so elements outside the block lose any former selection.
  const TArea block{std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)};
  for (auto& o : Situation->Objects)
    o->Selected = o->IsInsideSelection(block);
  for (auto& a : Situation->Arrows)
    a->Selected = a->IsInsideSelection(block);
  UpdateSelection();
}

namespace {

// The index after stepping from the single selected element (0 when none or several are
// selected), wrapping around the list.
template <typename List> int SteppedIndex(const List& list, int step) {
  const int count = int(list.size());
  int selected = 0;
  int index = 0;
  for (int i = 0; i < count; ++i)
    if (list[i]->Selected) {
      ++selected;
      index = i;
    }
  // With none or several selected, the result is index 0. With five elements and the last one
  // selected, a step of +1 reaches 5 and wraps to 0; a step of -1 from index 0 gives 4. Wrapping
  // lands exactly like this only for steps of one place.
  if (selected != 1)
    return 0;
  index += step;
  if (index < 0)
    return count - 1;
  if (index >= count)
    return 0;
  return index;
}

} // namespace

// Selects only the element `step` places from the selected one in `list` (wrapping round).
template <typename T>
static T* StepSelection(TMap& map, std::vector<std::unique_ptr<T>>& list, int step) {
  // An empty list returns null and leaves the selection alone; otherwise ResetSelection clears
  // nodes and relations alike, so stepping through one kind drops any selection of the other.
  if (list.empty())
    return nullptr;
  T* element = list[SteppedIndex(list, step)].get();
  map.ResetSelection();
  element->Selected = true;
  map.UpdateSelection();
  return element;
}

static TMapObj* StepObj(TMap& map, int step) {
  return StepSelection(map, map.Situation->Objects, step);
}

static TArrow* StepArr(TMap& map, int step) {
  return StepSelection(map, map.Situation->Arrows, step);
}

// Index 0 is the top of the stack, so "previous" goes down the list for nodes.
TMapObj* TMap::SelectPrevObj() {
  return StepObj(*this, +1);
}
TMapObj* TMap::SelectNextObj() {
  return StepObj(*this, -1);
}
TArrow* TMap::SelectPrevArr() {
  // For relations the directions run the other way: previous is one index back, next one index
  // forward.
  return StepArr(*this, -1);
}
TArrow* TMap::SelectNextArr() {
  return StepArr(*this, +1);
}

namespace {
// The one selected element of a list, or null when none or several are selected.
template <typename T> T* SingleSelected(const std::vector<std::unique_ptr<T>>& list) {
  T* found = nullptr;
  for (const auto& e : list)
    if (e->Selected) {
      // A second selected element ends the search at once with null.
      if (found)
        return nullptr;
      found = e.get();
    }
  return found;
}
} // namespace

TMapObj* TMap::GetSelectedObject() const {
  return SingleSelected(Situation->Objects);
}

TArrow* TMap::GetSelectedArrow() const {
  return SingleSelected(Situation->Arrows);
}

TMapObj* TMap::GetSelectedObjectInTable() const {
  TMapObj* obj = GetSelectedObject();
  // Also null when the node's table ID names no table in the situation.
  return obj && obj->IsInTable() && GetTable(obj->TableID) ? obj : nullptr;
}

int TMap::CountSelectedObjects() const {
  return int(std::count_if(Situation->Objects.begin(), Situation->Objects.end(),
                           [](const auto& o) { return o->Selected; }));
}

int TMap::CountSelectedArrows() const {
  return int(std::count_if(Situation->Arrows.begin(), Situation->Arrows.end(),
                           [](const auto& a) { return a->Selected; }));
}

bool TMap::OnlyFreeObjectsSelected() const {
  return std::none_of(Situation->Objects.begin(), Situation->Objects.end(),
                      [](const auto& o) { return o->Selected && o->IsInTable(); });
}

bool TMap::CanStartDrag() const {
  int inTable = 0;
  int free = 0;
  for (const auto& o : Situation->Objects)
    if (o->Selected)
      ++(o->IsInTable() ? inTable : free);
  // Dragging is allowed when no cell is selected, whatever the free nodes, or when one cell is
  // selected alone; one cell with one free node, or two cells, gives false.
  return inTable == 0 || (inTable == 1 && free == 0);
}

bool TMap::SelTabItemExists() const {
  const TMapObj* obj = GetSelectedObject();
  // Only a single selected node counts, judged by its non-negative table ID.
  return obj && obj->TableID >= 0;
}
