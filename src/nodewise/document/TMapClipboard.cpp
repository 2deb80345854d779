// Copy and paste of map content through the copy buffer of the services, pictures and text from
// the system clipboard, pictures of the paint window and image files dropped on the view.

#include "MapClipboard.h"

#include "MapIdentity.h"
#include "TCairoImage.h"
#include "TMap.h"
#include "TPicture.h"

#include <QImage>
#include <QMimeData>

#include <algorithm>

namespace {

// Names of images that did not come from a file; a saved map knows their kind by them.
const QString ClipboardBitmapName = QStringLiteral("clipboard.BMP");
// Name given to vector pictures that SetMetaFileFromClipboard reads, even though the clipboard
// offers them as SVG.
const QString ClipboardMetafileName = QStringLiteral("clipboard.WMF");
// Name given to pictures from the paint window by SetBitmapFromPaint.
const QString PaintBitmapName = QStringLiteral("paint.BMP");
// Name given to imported pictures by SetBitmapFromImport.
const QString ImportBitmapName = QStringLiteral("import.BMP");

// Vector pictures reach the clipboard of this platform as SVG.
const QString SvgMimeType = QStringLiteral("image/svg+xml");

// What the clipboard offers that a map can take.
struct TClipContent {
  // True when the clipboard offers SVG data; the three flags can be true together.
  bool Metafile = false;
  bool Bitmap = false;
  bool Text = false;
  QString TextValue;

  // Paste uses this to let the system clipboard win over the copy buffer whenever it offers
  // anything a map can take.
  bool Any() const { return Metafile || Bitmap || Text; }
};

// A null mime object gives all flags false and an empty text. The text is read only when text is
// offered.
TClipContent ReadClipContent(const QMimeData* mime) {
  TClipContent c;
  if (!mime)
    return c;
  c.Metafile = mime->hasFormat(SvgMimeType);
  c.Bitmap = mime->hasImage();
  c.Text = mime->hasText();
  if (c.Text)
    c.TextValue = mime->text();
  return c;
}

// Gives a null image when nothing or no picture is offered; TakeBitmap turns that into a false
// result.
QImage ClipboardBitmap(const QMimeData* mime) {
  if (!mime || !mime->hasImage())
    return QImage();
  return qvariant_cast<QImage>(mime->imageData());
}

// An identity handed out as the largest plus one must never come again from the counter.
void ReserveElementID(std::int64_t ID) {
  // Draws identities from the counter until the next one exceeds ID. For example, with 5 next and
  // ID 7, the values 5, 6 and 7 are used up and 8 comes next; if the next value is already above
  // ID, nothing is drawn.
  while (PeekNextElementID() <= ID)
    NewElementID();
}

} // namespace

// ---- Table remapping ----

TTabID* TTabIDs::Add(std::int32_t OldID, std::int32_t NewID) {
  // Appends without checking for an existing OldID; PasteSelection calls it only after GetNewID
  // has missed, so each old table ID is entered once.
  TTabID id;
  id.OldID = OldID;
  id.NewID = NewID;
  FItems.push_back(id);
  return &FItems.back();
}

// Linear search by old table ID, giving the first matching entry, or null for a table not seen
// yet.
TTabID* TTabIDs::GetNewID(std::int32_t OldID) {
  for (TTabID& t : FItems)
    if (t.OldID == OldID)
      return &t;
  return nullptr;
}

// The reverse lookup, by the ID of the table made in the destination.
TTabID* TTabIDs::GetOldID(std::int32_t NewID) {
  for (TTabID& t : FItems)
    if (t.NewID == NewID)
      return &t;
  return nullptr;
}

// ---- Pictures taken by a node ----

namespace {

// Common end of every picture intake: the picture is the user's own, named by its origin, and
// framed in a table cell.
void TookPicture(TMapObj& Obj, const QString& Name) {
  // The origin name replaces any file name. The picture is set before this call, so RefitImageArea
  // fits the box to the new picture.
  Obj.Params.ImageFile = Name;
  Obj.SetCustomImage(true);
  if (Obj.IsInTable())
    Obj.Params.FrameImage = true;
  Obj.RefitImageArea();
}

// A null image returns false and leaves the node untouched, which lets the callers fall back to
// the text.
bool TakeBitmap(TMapObj& Obj, const QImage& Bitmap, const QString& Name, bool Transparent) {
  if (Bitmap.isNull())
    return false;
  auto picture = std::make_unique<TPicture>();
  picture->SetBitmap(Bitmap);
  Obj.SetVCLImage(std::move(picture));
  // Only the paint and import pictures pass true; a clipboard bitmap leaves the node's
  // transparency as it was.
  if (Transparent)
    Obj.SetTransparent(true);
  TookPicture(Obj, Name);
  return true;
}

} // namespace

bool TMapObj::SetBitmapFromClipboard(const QMimeData* Content) {
  return TakeBitmap(*this, ClipboardBitmap(Content), ClipboardBitmapName, false);
}

bool TMapObj::SetMetaFileFromClipboard(const QMimeData* Content) {
  // Fails without content or an SVG flavour, and also when the data does not parse or gives no
  // image; in each case the node is unchanged.
  if (!Content || !Content->hasFormat(SvgMimeType))
    return false;
  auto image = std::make_unique<TCairoImage>();
  if (!image->LoadSVGFromBuffer(Content->data(SvgMimeType)) || !image->HasImage())
    return false;
  SetCairoImage(std::move(image));
  TookPicture(*this, ClipboardMetafileName);
  return true;
}

bool TMapObj::SetBitmapFromPaint(const QImage& aBitmap) {
  return TakeBitmap(*this, aBitmap, PaintBitmapName, true);
}

bool TMapObj::SetBitmapFromImport(const QImage& aBitmap) {
  return TakeBitmap(*this, aBitmap, ImportBitmapName, true);
}

// ---- The copy buffer ----

void TSituation::CopySelection(const TSituation& Source) {
  // The buffer is cleared first so it holds only this copy. Positions are kept relative to the
  // source pointer: with the pointer at (100,50) and a node's top-left at (130,70), DispX is 30
  // and DispY is 20, and a paste puts it 30,20 from the new pointer.
  Clear();
  const TMap* sourceMap = Source.Map();
  const std::int32_t px = sourceMap ? sourceMap->PointerX : 0;
  const std::int32_t py = sourceMap ? sourceMap->PointerY : 0;
  for (int i = 0; i < int(Source.Objects.size()); ++i) {
    const TMapObj& src = *Source.Objects[i];
    if (!src.Selected)
      continue;
    auto copy = std::make_unique<TMapObj>(FMap);
    copy->Assign(src);
    // The index in Source.Objects lets GetSourceObj find the copy that stands for a relation's
    // source node.
    copy->SourceIndex = i;
    copy->DispX = src.AreaInfo.Area.x1 - px;
    copy->DispY = src.AreaInfo.Area.y1 - py;
    Objects.push_back(std::move(copy));
  }
  // A relation is copied only when both of its nodes were selected and copied; its own selection
  // plays no part.
  for (const auto& a : Source.Arrows) {
    TMapObj* o1 = GetSourceObj(Objects, Source.IndexOfObject(a->Obj[0]));
    TMapObj* o2 = GetSourceObj(Objects, Source.IndexOfObject(a->Obj[1]));
    if (!o1 || !o2)
      continue;
    auto arrow = std::make_unique<TArrow>(FMap, o1, o2);
    arrow->Assign(*a);
    Arrows.push_back(std::move(arrow));
  }
}

namespace {

// One copied node onto a selected node: its picture and look, and its title unless the node
// keeps its own title under the new picture.
void TakeOverContent(const TMapObj& S, TMapObj& T) {
  // Taken before T changes, so the title rule at the end sees the source's picture.
  const bool sHasImage = S.VCLImage() || S.CairoImage();
  if (const TPicture* picture = S.VCLImage()) {
    // The target's colours are saved because the whole parameter set is overwritten next; they
    // come back unless the source frames its picture.
    const TColor brush = T.Params.BrushColor;
    const TColor pen = T.Params.PenColor;
    T.SetVCLImage(std::make_unique<TPicture>(*picture));
    T.Params = S.Params;
    if (!S.Params.FrameImage) {
      T.Params.BrushColor = brush;
      T.Params.PenColor = pen;
    }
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
  // When a picture arrived and the target has a title, the target keeps its title.
  if (sHasImage && T.HasTitle)
    return;
  T.SetText(S.Title, S.TitleText, S.HasTitle, S.DeepText, S.HasDeep, S.LangCode());
  T.SetTextLayout(T.VCLImage() || T.CairoImage() ? tlBelow : tlInside);
  T.UpdateTextArea(true);
}

} // namespace

void TSituation::PasteSelection(TSituation& Dest) {
  TMap* destMap = Dest.Map();

  // One copied node with a selection in the destination: the selected nodes take over its content,
  // and no node is added.
  if (Objects.size() == 1 && Dest.CountSelected() > 0) {
    const TMapObj& S = *Objects.front();
    for (const auto& T : Dest.Objects)
      if (T->Selected)
        TakeOverContent(S, *T);
    if (destMap)
      destMap->ArrangeAllTablesInSituation(Dest);
    return;
  }

  const std::int32_t px = destMap ? destMap->PointerX : 0;
  const std::int32_t py = destMap ? destMap->PointerY : 0;
  // A single node is pasted as a free node: it makes no table of its own.
  const bool single = Objects.size() == 1;

  // Maps each table ID in the buffer to a new table in Dest. A new ID is one above the largest in
  // Dest, and the new table is added before the next lookup: with tables 0 and 3, the first new
  // table is 4 and the next is 5.
  TTabIDs tabs;
  if (!single) {
    for (const auto& o : Objects) {
      if (o->TableID < 0)
        continue;
      TTabID* tab = tabs.GetNewID(o->TableID);
      if (!tab) {
        auto table = std::make_unique<TTable>(destMap);
        std::int32_t maxID = -1;
        for (const auto& t : Dest.Tables)
          maxID = std::max(maxID, t->ID);
        table->ID = maxID + 1;
        table->Left = px;
        table->Top = py;
        tab = tabs.Add(o->TableID, table->ID);
        Dest.Tables.push_back(std::move(table));
      }
      // The row and column range of each pasted table, used below to renumber its cells from 1.
      tab->MinR = std::min(tab->MinR, o->TableRow);
      tab->MaxR = std::max(tab->MaxR, o->TableRow);
      tab->MinC = std::min(tab->MinC, o->TableCol);
      tab->MaxC = std::max(tab->MaxC, o->TableCol);
    }
  }

  // The copies are appended in reverse buffer order. SourceIndex still records each copy's buffer
  // index, so the relation step can find them.
  for (int i = int(Objects.size()) - 1; i >= 0; --i) {
    const TMapObj& src = *Objects[i];
    auto copy = std::make_unique<TMapObj>(destMap);
    copy->Assign(src);
    copy->SourceIndex = i;
    if (single) {
      copy->TableID = -1;
      copy->TableRow = -1;
      copy->TableCol = -1;
    } else if (src.TableID >= 0) {
      // This lookup cannot miss, since the loop above entered every table ID of zero or more when
      // the paste is not single.
      copy->TableID = tabs.GetNewID(src.TableID)->NewID;
    }
    copy->MoveTopLeftTo(px + src.DispX, py + src.DispY);
    // The identity is taken from Dest and then reserved, so the shared counter never hands it out
    // again.
    copy->ID = Dest.GetFreeObjectID();
    ReserveElementID(copy->ID);
    Dest.Objects.push_back(std::move(copy));
  }

  // Cells are renumbered so the smallest row and column become 1: rows 3 to 5 become 1 to 3, with
  // nRows 3. New table IDs lie above every older one, so only pasted nodes match.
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

  // Relation ends are matched to the pasted copies through SourceIndex; a relation is dropped when
  // either end is not found.
  for (const auto& a : Arrows) {
    TMapObj* o1 = GetSourceObj(Dest.Objects, IndexOfObject(a->Obj[0]));
    TMapObj* o2 = GetSourceObj(Dest.Objects, IndexOfObject(a->Obj[1]));
    if (!o1 || !o2)
      continue;
    auto arrow = std::make_unique<TArrow>(destMap, o1, o2);
    arrow->Assign(*a);
    arrow->ID = Dest.GetFreeArrowID();
    ReserveElementID(arrow->ID);
    Dest.Arrows.push_back(std::move(arrow));
  }

  // Cleared on every node of Dest, so a later paste matches relation ends only to its own copies.
  for (const auto& o : Dest.Objects)
    o->SourceIndex = -1;
}

// ---- Copy and paste of the map ----

TSituation& TMap::CopyBuffer() {
  // Made on first use without a map, and shared through the services.
  if (!FServices.CopyBuffer)
    FServices.CopyBuffer = std::make_shared<TSituation>(nullptr);
  return *FServices.CopyBuffer;
}

void TMap::CopySelection() {
  TSituation& buffer = CopyBuffer();
  // The map is attached only for the call, since the copy reads the pointer through Map(), and is
  // detached afterwards.
  buffer.SetMap(this);
  buffer.CopySelection(*Situation);
  buffer.SetMap(nullptr);
}

void TMap::PasteSelection() {
  TSituation& buffer = CopyBuffer();
  buffer.SetMap(this);
  buffer.PasteSelection(*Situation);
  buffer.SetMap(nullptr);
  ArrangeAllTables();
  UpdateSelection();
  RaiseSelection();
  SaveUndoSituation();
}

void TMap::Paste(std::int32_t DropX, std::int32_t DropY) {
  (void)DropX;
  (void)DropY;
  // Without a ClipboardContent callback the content is null, and only the copy buffer can be
  // pasted.
  const QMimeData* content = FServices.ClipboardContent ? FServices.ClipboardContent() : nullptr;
  if (ReadClipContent(content).Any())
    PasteFromClipBoard(content);
  else if (!CopyBuffer().IsEmpty())
    PasteSelection();
}

void TMap::PasteFromClipBoard(const QMimeData* Content) {
  const TClipContent clip = ReadClipContent(Content);
  if (clip.Any()) {
    // Selected relations take the clipboard text. Nodes are considered only when no relation is
    // selected.
    bool arrowSelected = false;
    for (const auto& a : Situation->Arrows) {
      if (!a->Selected)
        continue;
      arrowSelected = true;
      if (clip.Text) {
        a->Title = clip.TextValue;
        a->UpdateTitleStreamFromText();
        a->UpdateTextArea();
      }
    }

    const bool nodesSelected = Situation->CountSelected() > 0;
    if (!arrowSelected && nodesSelected) {
      bool tookImage = false;
      for (const auto& o : Situation->Objects) {
        if (!o->Selected)
          continue;
        // The vector picture first, then the raster one; the text only without a picture.
        if ((clip.Metafile && o->SetMetaFileFromClipboard(Content)) ||
            (clip.Bitmap && o->SetBitmapFromClipboard(Content))) {
          tookImage = true;
        } else if (clip.Text) {
          o->Title = clip.TextValue;
          o->UpdateTitleStreamFromText();
          if (o->IsInTable())
            o->SetTextLayout(o->HasImage() ? tlBelow : tlInside);
          o->UpdateTextArea(true);
        }
      }
      // When any node took a picture, every selected node gets the image type, including nodes
      // that took only text.
      if (tookImage) {
        TObjParams params;
        params.ObjType = otImage;
        TObjParamsMask mask;
        mask.Change_ObjType = true;
        ApplyToObjSelection(params, mask);
        UpdateSelection();
      }
    } else if (!arrowSelected) {
      TMapObj* obj = AddNewObject();
      if ((clip.Metafile && obj->SetMetaFileFromClipboard(Content)) ||
          (clip.Bitmap && obj->SetBitmapFromClipboard(Content))) {
        obj->SetObjType(otImage);
        obj->RefitImageArea();
      } else if (clip.Text) {
        obj->Title = clip.TextValue;
        obj->UpdateTitleStreamFromText();
        obj->UpdateTextArea(true);
        obj->SetObjType(otTextOnly);
        obj->SetTextLayout(tlInside);
      } else {
        // The node stays as it was made, for the user to fill.
        if (FServices.PictureError)
          FServices.PictureError(PictureErrorTitleID, PictureErrorMessageID);
      }
      UpdateSelection();
    }
    // Tables are arranged only when the clipboard offered something, but an undo step is saved in
    // either case.
    ArrangeAllTables();
  }
  SaveUndoSituation();
}

void TMap::PasteFromPaint(const QImage& aPicture) {
  // With nothing selected, a new node is added first.
  if (Situation->CountSelected() == 0)
    AddNewObject();
  TObjParams params;
  params.ObjType = otImage;
  TObjParamsMask mask;
  mask.Change_ObjType = true;
  for (const auto& o : Situation->Objects) {
    // A node whose bitmap is refused, because the picture is null, keeps its type and box.
    if (!o->Selected || !o->SetBitmapFromPaint(aPicture))
      continue;
    o->Apply(params, mask);
    o->RefitImageArea();
    o->UpdateDisplayInfo();
  }
  ArrangeAllTables();
  UpdateSelection();
  SaveUndoSituation();
}

void TMap::DropImage(const QString& buffer, std::int32_t DropX, std::int32_t DropY) {
  // One pixel up and left, the same hot-spot rule as the mouse press.
  const std::int32_t dx = GetMapX(DropX - 1);
  const std::int32_t dy = GetMapY(DropY - 1);
  TObjParams params;
  params.ObjType = otImage;
  params.ImageFile = buffer;
  params.CustomImg = true;
  TObjParamsMask mask;
  mask.Change_ObjType = true;
  mask.Change_ImageFile = true;
  mask.Change_CustomImg = true;
  // Dropped on a node: that node becomes the only selection and takes the file as its picture,
  // framed when it is a cell. Otherwise a new node is made at the drop point, with its title below
  // the picture.
  if (TMapObj* obj = ObjectSearch(dx, dy)) {
    ResetSelection();
    obj->Selected = true;
    Pointing = false;
    if (obj->IsInTable()) {
      params.FrameImage = true;
      mask.Change_FrameImage = true;
    }
    obj->Apply(params, mask);
  } else {
    SetPointer(dx, dy);
    AddNewObject();
    params.TextLayout = tlBelow;
    mask.Change_TextLayout = true;
    ApplyToObjSelection(params, mask);
  }
  ArrangeAllTables();
  UpdateSelection();
  SaveUndoSituation();
}
