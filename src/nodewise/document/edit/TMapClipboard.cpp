// Copy and paste of map content through the copy buffer of the services, pictures and text from
// the system clipboard, pictures of the paint window and image files dropped on the view.

#include "TMap.h"

#include "TCairoImage.h"
#include "TPicture.h"

#include <QImage>
#include <QMimeData>

namespace {

// Names of images that did not come from a file; a saved map knows their kind by them.
const QString ClipboardBitmapName = QStringLiteral("clipboard.BMP");
const QString ClipboardMetafileName = QStringLiteral("clipboard.WMF");
const QString PaintBitmapName = QStringLiteral("paint.BMP");
const QString ImportBitmapName = QStringLiteral("import.BMP");

// Vector pictures reach the clipboard of this platform as SVG.
const QString SvgMimeType = QStringLiteral("image/svg+xml");

// What the clipboard offers that a map can take.
struct TClipContent {
  // Set when the clipboard holds SVG data, which the map handles as its metafile kind.
  bool Metafile = false;
  bool Bitmap = false;
  bool Text = false;
  QString TextValue;

  // Paste uses this to prefer the system clipboard over the internal copy buffer.
  bool Any() const { return Metafile || Bitmap || Text; }
};

// A null mime gives all-false content, so Any reports that there is nothing to take; the text is
// read only when it is offered.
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

QImage ClipboardBitmap(const QMimeData* mime) {
  if (!mime || !mime->hasImage())
    return QImage();
  // A failed cast gives a null QImage, which TakeBitmap then refuses.
  return qvariant_cast<QImage>(mime->imageData());
}

} // namespace

// ---- Pictures taken by a node ----

namespace {

// Common end of every picture intake: the picture is the user's own, named by its origin, and
// framed in a table cell.
void TookPicture(TMapObj& Obj, const QString& Name) {
  Obj.Params.ImageFile = Name;
  Obj.SetCustomImage(true);
  if (Obj.IsInTable())
    Obj.Params.FrameImage = true;
  Obj.RefitImageArea();
}

// For a null image it returns false and leaves the node as it was. Otherwise the node takes a new
// TPicture holding the bitmap. Transparency is only ever switched on here, never off.
bool TakeBitmap(TMapObj& Obj, const QImage& Bitmap, const QString& Name, bool Transparent) {
  if (Bitmap.isNull())
    return false;
  auto picture = std::make_unique<TPicture>();
  picture->SetBitmap(Bitmap);
  Obj.SetVCLImage(std::move(picture));
  if (Transparent)
    Obj.SetTransparent(true);
  TookPicture(Obj, Name);
  return true;
}

} // namespace

bool TMapObj::SetBitmapFromClipboard(const QMimeData* Content) {
  return TakeBitmap(*this, ClipboardBitmap(Content), ClipboardBitmapName, false);
}

// Fails and leaves the node unchanged when there is no SVG, when the data does not load, or when
// it yields no image.
bool TMapObj::SetMetaFileFromClipboard(const QMimeData* Content) {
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
// ---- Copy and paste of the map ----

TSituation& TMap::CopyBuffer() {
  // Created on first use and kept in the services; its situation has no map of its own.
  if (!FServices.CopyBuffer)
    FServices.CopyBuffer = std::make_shared<TSituation>(nullptr);
  return *FServices.CopyBuffer;
}

void TMap::CopySelection() {
  TSituation& buffer = CopyBuffer();
  // The buffer is tied to this map only for the copy and detached right after, so between calls it
  // refers to no map.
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

// The drop point plays no part in where content lands. Clipboard content the map can take wins
// over the copy buffer; with neither, nothing happens.
void TMap::Paste(std::int32_t DropX, std::int32_t DropY) {
  (void)DropX;
  (void)DropY;
  const QMimeData* content = FServices.ClipboardContent ? FServices.ClipboardContent() : nullptr;
  if (ReadClipContent(content).Any())
    PasteFromClipBoard(content);
  else if (!CopyBuffer().IsEmpty())
    PasteSelection();
}

// There are three cases. If any relation is selected, only text is used, as the title of every
// selected relation. If nodes but no relation are selected, each selected node takes the picture,
// or else the text. If nothing is selected, a new node is made. An undo step is saved even when
// the clipboard offers nothing.
void TMap::PasteFromClipBoard(const QMimeData* Content) {
  const TClipContent clip = ReadClipContent(Content);
  if (clip.Any()) {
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
          // A table cell puts its text below a picture it already has, and inside otherwise.
          if (o->IsInTable())
            o->SetTextLayout(o->HasImage() ? tlBelow : tlInside);
          o->UpdateTextArea(true);
        }
      }
      if (tookImage) {
        TObjParams params;
        params.ObjType = otImage;
        // Only ObjType is marked in the mask, so the other parameters of the selected nodes stay
        // as they are.
        TObjParamsMask mask;
        mask.Change_ObjType = true;
        ApplyToObjSelection(params, mask);
        UpdateSelection();
      }
    } else if (!arrowSelected) {
      // The node is created before it is known whether anything fits it, so it remains on the map
      // even when neither a picture nor text is taken.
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
    ArrangeAllTables();
  }
  SaveUndoSituation();
}

// With no node selected, a new one is added first. Each selected node that accepts the picture
// becomes an image node and is refitted; a node that refuses it, as with a null image, is left
// unchanged.
void TMap::PasteFromPaint(const QImage& aPicture) {
  if (Situation->CountSelected() == 0)
    AddNewObject();
  TObjParams params;
  params.ObjType = otImage;
  TObjParamsMask mask;
  mask.Change_ObjType = true;
  for (const auto& o : Situation->Objects) {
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

// The drop is taken one pixel up and left of the mouse, as a press is. A node under that point
// takes the file as its image and becomes the only selected node; elsewhere the pointer moves to
// the point and a new node gets the image with its text below.
void TMap::DropImage(const QString& buffer, std::int32_t DropX, std::int32_t DropY) {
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
