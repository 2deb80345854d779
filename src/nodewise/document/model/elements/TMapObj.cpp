/*
 * Creates nodes with preference defaults or as copies, and loads a node's image by file name
 * through the map's image library. It keeps image, type, title and table layout consistent as they
 * change. A node holds at most one image, either a picture or a cairo image, and each setter that
 * stores one clears the other. Title changes go through the shared rich-text component and refit
 * the box; for a table cell they also rearrange the table.
 */
#include "TMapObj.h"

#include "MapIdentity.h"
#include "RichTextBridge.h"
#include "TCairoImage.h"
#include "TMap.h"
#include "TPicture.h"
#include "UserParams.h"

TMapObj::TMapObj(TMap* aMap)
    : Map(aMap), TextDesc(std::make_unique<TTextDesc>()), ID(NewElementID()) {
  const TUserParams& options = TMap::OptionsOf(aMap);
  Params = options.MapObj;
  // Through the setters, so that the defaults stay consistent and a default image is loaded.
  SetObjType(Params.ObjType);
  SetTransparent(Params.Transparent);
  SetImageFileName(Params.ImageFile);
  SetCustomImage(Params.CustomImg);
  TitleParams = options.TextTitle;
  // The default layout is always title inside, whatever the preferences hold.
  Params.TextLayout = tlInside;
  TextDesc->RichEdit = RichEdit();
}

TMapObj::TMapObj(TMap* aMap, const TMapObj& Source)
    : Map(aMap), TextDesc(std::make_unique<TTextDesc>()), ID(NewElementID()) {
  TextDesc->RichEdit = RichEdit();
  // Assign replaces the ID drawn above with Source's.
  Assign(Source);
}

TMapObj::~TMapObj() = default;

TRichEdit* TMapObj::RichEdit() const {
  return Map ? Map->RichEdit : nullptr;
}

void TMapObj::Assign(const TMapObj& Other) {
  if (&Other == this)
    return;
  ID = Other.ID;
  ImageIndex = Other.ImageIndex;
  // Both images are freed first, so a source without images leaves this node with none.
  FVCLImage.reset();
  FCairoImage.reset();
  if (Other.FVCLImage)
    FVCLImage = std::make_unique<TPicture>(*Other.FVCLImage);
  if (Other.FCairoImage) {
    FCairoImage = std::make_unique<TCairoImage>();
    FCairoImage->Assign(*Other.FCairoImage);
  }
  ChildCnt = Other.ChildCnt;
  TextDesc->Assign(*Other.TextDesc);
  AreaInfo = Other.AreaInfo;
  Display = Other.Display;
  Params = Other.Params;
  Title = Other.Title;
  TitleParams = Other.TitleParams;
  TitleText = Other.TitleText;
  HasTitle = Other.HasTitle;
  Selected = Other.Selected;
  DispX = Other.DispX;
  DispY = Other.DispY;
  Links.clear();
  Links.reserve(Other.Links.size());
  // Each link is copied into a new object, so the two nodes share no link.
  for (const auto& link : Other.Links)
    Links.push_back(std::make_unique<TLink>(*link));
  DeepText = Other.DeepText;
  HasDeep = Other.HasDeep;
  FLangCode = Other.FLangCode;
  TableID = Other.TableID;
  TableRow = Other.TableRow;
  TableCol = Other.TableCol;
}

// ---- Image ----

namespace {

bool IsCairoImageName(const QString& name) {
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0)
    return false;
  // Compared in upper case from the last dot: "a.b.svg" gives ".SVG" and counts, while
  // "photo.jpeg" does not.
  const QString ext = name.mid(dot).toUpper();
  return ext == QLatin1String(".SVG") || ext == QLatin1String(".PNG");
}

} // namespace

void TMapObj::SetImageFileName(const QString& Value) {
  FVCLImage.reset();
  FCairoImage.reset();
  Params.ImageFile = Value;
  // The name is stored even when nothing is loaded; without a map there is no library to load
  // from.
  if (Value.isEmpty() || !Map)
    return;
  const TImageLibrary& library = Map->Services().ImageLibrary;
  // Each library function may be unset, and a missing one leaves the node without an image.
  if (!library.FileExists || !library.FileExists(Value))
    return;
  if (IsCairoImageName(Value)) {
    if (!library.LoadCairoFile)
      return;
    auto image = std::make_unique<TCairoImage>();
    // The new image is kept only when the load succeeds and yields an image; otherwise both images
    // stay empty.
    if (library.LoadCairoFile(*image, Value) && image->HasImage())
      FCairoImage = std::move(image);
  } else {
    if (!library.LoadVCLFile)
      return;
    auto picture = std::make_unique<TPicture>();
    if (library.LoadVCLFile(*picture, Value) && picture->HasData()) {
      // The node's transparency is applied before the picture is stored.
      picture->SetTransparent(Params.Transparent);
      FVCLImage = std::move(picture);
    }
  }
}

void TMapObj::SetTransparent(bool Value) {
  Params.Transparent = Value;
  if (FVCLImage)
    FVCLImage->SetTransparent(Value);
}

void TMapObj::SetVCLImage(std::unique_ptr<TPicture> Value) {
  FCairoImage.reset();
  FVCLImage = std::move(Value);
  if (FVCLImage)
    FVCLImage->SetTransparent(Params.Transparent);
}

void TMapObj::SetCairoImage(std::unique_ptr<TCairoImage> Value) {
  FVCLImage.reset();
  FCairoImage = std::move(Value);
}

bool TMapObj::HasImage() const {
  return (FVCLImage && !FVCLImage->IsEmpty()) || (FCairoImage && FCairoImage->HasImage());
}

bool TMapObj::SetObjType(std::int32_t Value) {
  // A text-only node is nothing but its title.
  if (Value == otTextOnly && !HasTitle)
    return false;
  if (Value != otImage) {
    Params.ImageFile.clear();
    Params.CustomImg = false;
    FVCLImage.reset();
    FCairoImage.reset();
  }
  Params.ObjType = Value;
  // Only a text-only node is laid out again here, with its current layout.
  if (Value == otTextOnly)
    SetTextLayout(Params.TextLayout);
  return true;
}

void TMapObj::SetUpperCase(bool Value) {
  TitleParams.UpperCase = Value;
}

// ---- Title and deep text ----

void TMapObj::SetText(const QString& aTitle, const QByteArray& aTitleText, bool aHasTitle,
                      const QByteArray& aDeepText, bool aHasDeep, const QString& aLangCode) {
  Title = aTitle.trimmed();
  TitleText = aTitleText;
  DeepText = aDeepText;
  HasTitle = aHasTitle;
  HasDeep = aHasDeep;
  UpdateTextArea(true);
  SetLangCode(aLangCode);
  // A table cell arranges its table, forces its row and column to fit this node, then arranges the
  // table again.
  if (IsInTable() && Map) {
    TTable* table = Map->GetTable(TableID);
    Map->ArrangeTableObjects(table);
    Map->ForceRowColSize(this);
    Map->ArrangeTableObjects(table);
  }
}

void TMapObj::UpdateTitleStreamFromText() {
  // An empty Title leaves TitleText as it was; only HasTitle turns false.
  if (!Title.isEmpty())
    TitleText = MakeRichText(RichEdit(), Title, TitleParams);
  HasTitle = !Title.isEmpty();
}

bool TMapObj::StepTitleFontSize(bool Bigger) {
  // Without a title, no rich-text call is made, and the box is refitted only after a change.
  if (!HasTitle || !StepRichTextFontSize(RichEdit(), TitleText, Bigger))
    return false;
  UpdateTextArea(true);
  return true;
}

bool TMapObj::ToggleTitleCase() {
  if (!HasTitle || !ToggleRichTextCase(RichEdit(), TitleText))
    return false;
  UpdateTextArea(true);
  return true;
}
