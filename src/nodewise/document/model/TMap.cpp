/*
 * Builds a map with its author, date, zoom limits, undo list and current situation, then adds,
 * restacks, deletes and names the nodes, relations and tables of that situation. The order of
 * Situation->Objects is the stacking order: the front of the list is the top, since raising
 * inserts there. Deleting a node deletes its relations first, and any deletion clears ObjUnder or
 * ArrowUnder when they point at what goes. DeleteSelection and DeleteTable record an undo snapshot
 * once, after all their changes.
 */
#include "TMap.h"

#include "UserParams.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

TMap::TMap(bool CreateUndo, TRichEdit* aRichEdit, TDocumentServices aServices)
    : RichEdit(aRichEdit), FServices(std::move(aServices)) {
  if (FServices.UserName)
    MapProps.Author = FServices.UserName();
  MapProps.Date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
  // The zoom steps are reached by repeated multiplication and division, so that the limits equal
  // the steps the zoom commands arrive at.
  long double z = 0.01L;
  for (int i = 0; i < 10; ++i)
    z /= 1.25L;
  MinZoom = z;
  z = 0.01L;
  for (int i = 0; i < 10; ++i)
    z *= 1.25L;
  MaxZoom = z;
  ZoomFactor = 0.01L;

  // SaveUndoSituation runs only after both the undo list and the situation exist.
  UndoList = std::make_unique<TUndoList>(this);
  Situation = std::make_unique<TSituation>(this);
  if (CreateUndo)
    SaveUndoSituation();
  Pointing = true;
  SetSavePoint();
}

TMap::~TMap() {
  // Snapshots and content refer to this map; let them go while it is still whole.
  Situation.reset();
  UndoList.reset();
}

// Accepts a null map; without a map or its options service the defaults are used.
const TUserParams& TMap::OptionsOf(const TMap* Map) {
  return Map && Map->FServices.Options ? *Map->FServices.Options : DefaultUserParams;
}

QString TMap::UserLanguage() const {
  return OptionsOf(this).SpellCheck.LangCode;
}

void TMap::GiveUserLanguage(TMapObj* Obj) const {
  if (Obj)
    Obj->SetLangCode(UserLanguage());
}

// ---- Content ----

TMapObj* TMap::AddNewObject() {
  // The new box is centred on the pointer with integer halves: at PointerX 1000 and width 3001 it
  // runs from -500 to 1500.
  ResetSelection();
  auto obj = std::make_unique<TMapObj>(this);
  const std::int32_t w = OptionsOf(this).ObjWidth;
  const std::int32_t h = OptionsOf(this).ObjHeight;
  obj->AreaInfo.Area =
      TArea{PointerX - w / 2, PointerY - h / 2, PointerX + w / 2, PointerY + h / 2};
  obj->AreaInfo.ImageWidth = w;
  obj->AreaInfo.ImageHeight = h;
  obj->AreaInfo.TextWidth = 0;
  obj->AreaInfo.TextHeight = 0;
  obj->UpdateTextArea(true);
  obj->Selected = true;
  TMapObj* result = obj.get();
  // Inserted at the front, the new node is topmost, and being selected it is raised again with the
  // selection.
  Situation->Objects.insert(Situation->Objects.begin(), std::move(obj));
  UpdateSelection();
  RaiseSelection();
  return result;
}

bool TMap::ArrowExists(const TMapObj* aObj1, const TMapObj* aObj2) const {
  return std::any_of(Situation->Arrows.begin(), Situation->Arrows.end(),
                     [&](const auto& a) { return a->Joins(aObj1, aObj2); });
}

// Returns null when either node is not in the situation or the two are already joined.
TArrow* TMap::AddNewArrow(TMapObj* Obj1, TMapObj* Obj2) {
  if (Situation->IndexOfObject(Obj1) < 0 || Situation->IndexOfObject(Obj2) < 0)
    return nullptr;
  if (ArrowExists(Obj1, Obj2))
    return nullptr;
  Situation->Arrows.push_back(std::make_unique<TArrow>(this, Obj1, Obj2));
  return Situation->Arrows.back().get();
}

void TMap::MoveInStack(TMapObj* Obj, bool ToTop) {
  auto& objects = Situation->Objects;
  // A node not in the list is ignored.
  const int index = Situation->IndexOfObject(Obj);
  if (index < 0)
    return;
  std::unique_ptr<TMapObj> held = std::move(objects[index]);
  objects.erase(objects.begin() + index);
  if (ToTop)
    objects.insert(objects.begin(), std::move(held));
  else
    objects.push_back(std::move(held));
}

namespace {

// The cells of a table in row-major order (row 1 first, then column 1 first).
std::vector<TMapObj*> TableCells(const TSituation& situation, std::int32_t tableID) {
  std::vector<TMapObj*> cells;
  for (const auto& o : situation.Objects)
    if (o->TableID == tableID)
      cells.push_back(o.get());
  // The stable sort keeps the stacking order among cells with the same row and column.
  std::stable_sort(cells.begin(), cells.end(), [](const TMapObj* a, const TMapObj* b) {
    return a->TableRow != b->TableRow ? a->TableRow < b->TableRow : a->TableCol < b->TableCol;
  });
  return cells;
}

} // namespace

void TMap::RaiseObject(TMapObj* Obj) {
  if (!Obj)
    return;
  if (!Obj->IsInTable()) {
    MoveInStack(Obj, true);
    return;
  }
  // Cell after cell goes on top, so the last cell of the table ends topmost.
  for (TMapObj* cell : TableCells(*Situation, Obj->TableID))
    MoveInStack(cell, true);
}

void TMap::LowerObject(TMapObj* Obj) {
  if (!Obj)
    return;
  if (!Obj->IsInTable()) {
    MoveInStack(Obj, false);
    return;
  }
  // Walking the cells backwards sends the first cell to the bottom last, so the table keeps its
  // row-major order at the back of the stack.
  const std::vector<TMapObj*> cells = TableCells(*Situation, Obj->TableID);
  for (auto it = cells.rbegin(); it != cells.rend(); ++it)
    MoveInStack(*it, false);
}

void TMap::RaiseSelection() {
  // The selected nodes are gathered first because raising reorders the list being walked.
  std::vector<TMapObj*> selected;
  for (const auto& o : Situation->Objects)
    if (o->Selected)
      selected.push_back(o.get());
  for (TMapObj* o : selected)
    RaiseObject(o);
}

void TMap::LowerSelection() {
  std::vector<TMapObj*> selected;
  for (auto it = Situation->Objects.rbegin(); it != Situation->Objects.rend(); ++it)
    if ((*it)->Selected)
      selected.push_back(it->get());
  for (TMapObj* o : selected)
    LowerObject(o);
}

void TMap::DeleteArrowsOf(TMapObj* Obj) {
  auto& arrows = Situation->Arrows;
  // Walking from the end keeps the arrows not yet visited in place when one is removed.
  for (int i = int(arrows.size()) - 1; i >= 0; --i) {
    TArrow* a = arrows[i].get();
    if (!a->Touches(Obj))
      continue;
    if (ArrowUnder == a)
      ArrowUnder = nullptr;
    Situation->DeleteArrow(a);
  }
}

void TMap::DeleteObject(TMapObj* Obj) {
  if (!Obj)
    return;
  // The relations go first, while the node they touch still exists.
  DeleteArrowsOf(Obj);
  if (ObjUnder == Obj)
    ObjUnder = nullptr;
  Situation->DeleteObject(Obj);
}

void TMap::DeleteTableObjects(std::int32_t TableID) {
  auto& objects = Situation->Objects;
  for (int i = int(objects.size()) - 1; i >= 0; --i)
    if (objects[i]->TableID == TableID)
      DeleteObject(objects[i].get());
}

void TMap::DeleteSelection() {
  bool changed = false;
  bool emptied = false;
  // Nodes take precedence over relations in everything done to "the selection".
  const bool nodesSelected = Situation->CountSelected() > 0;

  // A whole selected table is deleted outright; its cells are then no longer in the list the loop
  // below walks.
  const std::int32_t wholeTable = SingleWholeTableSelected();
  if (wholeTable >= 0) {
    DeleteTableObjects(wholeTable);
    changed = true;
  }

  if (nodesSelected) {
    auto& objects = Situation->Objects;
    // Walks from the end so that deleting a node leaves the indexes yet to visit in place.
    for (int i = int(objects.size()) - 1; i >= 0; --i) {
      TMapObj* o = objects[i].get();
      if (!o->Selected)
        continue;
      if (!o->IsInTable()) {
        DeleteObject(o);
        changed = true;
      } else {
        // A table keeps its cells: an emptied cell is a plain rectangle without a title.
        o->SetObjType(otRectangle);
        o->HasTitle = false;
        o->Title.clear();
        emptied = true;
      }
    }
  } else {
    auto& arrows = Situation->Arrows;
    for (int i = int(arrows.size()) - 1; i >= 0; --i) {
      TArrow* a = arrows[i].get();
      if (!a->Selected)
        continue;
      if (ArrowUnder == a)
        ArrowUnder = nullptr;
      Situation->DeleteArrow(a);
      changed = true;
    }
  }

  // Emptied cells change their tables, so all tables are arranged again before the single undo
  // snapshot.
  if (emptied)
    ArrangeAllTables();
  if (changed || emptied)
    SaveUndoSituation();
  ResetSelection();
  SelExists = false;
  Pointing = true;
}

void TMap::DeleteTable() {
  TTable* table = nullptr;
  // The table is that of the single selected node, or else that of a whole selected table.
  if (Situation->CountSelected() == 1) {
    for (const auto& o : Situation->Objects)
      if (o->Selected) {
        table = GetTable(o->TableID);
        break;
      }
  }
  if (!table)
    table = GetTable(SingleWholeTableSelected());
  if (!table)
    return;
  DeleteTableObjects(table->ID);
  auto& tables = Situation->Tables;
  tables.erase(
      std::find_if(tables.begin(), tables.end(), [&](const auto& t) { return t.get() == table; }));
  ResetSelection();
  SelExists = false;
  SaveUndoSituation();
}

void TMap::Reset() {
  // The elements belong to whoever shares them with this map.
  for (auto& a : Situation->Arrows)
    (void)a.release();
  for (auto& o : Situation->Objects)
    (void)o.release();
  Situation->Arrows.clear();
  Situation->Objects.clear();
  ObjUnder = nullptr;
  ArrowUnder = nullptr;
}

void TMap::ClearVisited() {
  for (auto& o : Situation->Objects) {
    o->Visited = false;
    o->nVisits = 0;
  }
  for (auto& a : Situation->Arrows) {
    a->Visited = false;
    a->nVisits = 0;
  }
}

// ---- Names ----

QString TMap::GetMapName(const QString& FileName) {
  // Stored paths may come from a system that separates folders with "\".
  QString path = FileName;
  // For example, "C:\maps\plan.v2.nwm" gives "plan.v2": only the last suffix is dropped.
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return QFileInfo(path).completeBaseName();
}

void TMap::UpdateMapName() {
  if (Situation->Objects.empty())
    return;
  TStructure& structure = *Situation->Structure;
  // Unless the user has edited the reading order, it is rebuilt first, so the name follows the
  // current default order.
  if (!structure.Edited) {
    structure.RebuildDefaultOrder();
    Situation->IDsToIndexes();
  }
  const TReadOrder& order = *structure.ReadOrder;
  // The name changes only when the first entry is a node with a title; otherwise it stays as it
  // was.
  if (order.Count() == 0 || order.ItemType[0] != roNode)
    return;
  const TMapObj* first = Situation->GetObjectByID(order.ID[0]);
  if (first && !first->Title.isEmpty())
    name = first->Title;
}
