#pragma once

// A node of a map: an image or shape, a rich-text title and an optional deep text.

#include "MapTypes.h"
#include "TLink.h"
#include "TTextDesc.h"

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TMap;
class TPicture;
class TCairoImage;
class TRichEdit;
class QMimeData;
class TCairoCanvas;
class TArrow;
class QImage;

class TMapObj {
public:
  // Takes the next identity; the look, title style and image come from the user preferences
  // (UserParams). The box is left at zero for the creator to set.
  explicit TMapObj(TMap* aMap);
  // A node of aMap made as a copy of Source (see Assign), Source's identity included. It still
  // draws from the identity counter as every new node does, but skips the defaults (and the
  // default image) that Assign would overwrite at once.
  TMapObj(TMap* aMap, const TMapObj& Source);
  ~TMapObj();
  TMapObj(const TMapObj&) = delete;
  TMapObj& operator=(const TMapObj&) = delete;

  // A deep copy of Other (identity included); Map stays this node's own.
  void Assign(const TMapObj& Other);

  // ---- Properties that keep the node consistent ----

  const QString& ImageFileName() const { return Params.ImageFile; }
  // Frees both images and stores the name; when the image library has that file the image is
  // loaded through it (".SVG"/".PNG" as a cairo image, anything else as a picture). A failed
  // load leaves the node without an image.
  void SetImageFileName(const QString& Value);

  bool Transparent() const { return Params.Transparent; }
  // Applies the flag to the picture, if any (bitmaps take the fixed transparent colour).
  void SetTransparent(bool Value);

  bool CustomImage() const { return Params.CustomImg; }
  void SetCustomImage(bool Value) { Params.CustomImg = Value; }

  const QString& LangCode() const { return FLangCode; }
  // Stores the code padded or cut to five characters.
  void SetLangCode(const QString& Value) { FLangCode = NormalizeLangCode(Value); }

  std::int32_t ObjType() const { return Params.ObjType; }
  // Refused (returns false, nothing changes) for a text-only node without a title. Any type but
  // an image node drops the image, its file name and the custom flag; a text-only node is laid
  // out again around its title.
  bool SetObjType(std::int32_t Value);

  TPicture* VCLImage() const { return FVCLImage.get(); }
  TCairoImage* CairoImage() const { return FCairoImage.get(); }
  // Each frees the old image and clears the other kind (null clears both).
  void SetVCLImage(std::unique_ptr<TPicture> Value);
  void SetCairoImage(std::unique_ptr<TCairoImage> Value);
  bool HasImage() const;

  std::int32_t TextLayout() const { return Params.TextLayout; }
  // Refused (returns false) for 0 on a text-only node. Stores the layout, recomputes the box
  // around its centre and lays the title out again when there is one.
  bool SetTextLayout(std::int32_t Value);

  bool UpperCase() const { return TitleParams.UpperCase; }
  void SetUpperCase(bool Value);

  // ---- Pictures from elsewhere (edit/TMapClipboard.cpp) ----

  // Each replaces any image by the given picture and names it by where it came from
  // ("clipboard.BMP", "clipboard.WMF", "paint.BMP", "import.BMP"); the image is the user's own,
  // a table cell frames it, and the image part is re-fitted. Pictures of the paint window and
  // imports are transparent. False, and nothing changes, when there is no readable picture. The
  // clipboard's vector picture is SVG; Content is what the clipboard holds.
  bool SetBitmapFromClipboard(const QMimeData* Content);
  bool SetMetaFileFromClipboard(const QMimeData* Content);
  bool SetBitmapFromPaint(const QImage& aBitmap);
  bool SetBitmapFromImport(const QImage& aBitmap);

  // ---- Title and deep text ----

  // Title is the trimmed aTitle; the streams are copied (empty for none); the title is laid out
  // again and the box refitted; a table node makes its row and column fit it.
  void SetText(const QString& aTitle, const QByteArray& aTitleText, bool aHasTitle,
               const QByteArray& aDeepText, bool aHasDeep, const QString& aLangCode);
  const QByteArray& GetTitleText() const { return TitleText; }
  const QByteArray& GetDeepText() const { return DeepText; }
  // When Title is not empty, TitleText becomes the rich text of Title in TitleParams; HasTitle
  // becomes whether Title is not empty.
  void UpdateTitleStreamFromText();
  // Title font steps and case toggle over every text style of the rich title; the box is
  // refitted. False when there is no title or no rich-text component.
  bool StepTitleFontSize(bool Bigger);
  bool ToggleTitleCase();

  // The shared rich-text component, through the map (null without one).
  TRichEdit* RichEdit() const;

  // ---- Geometry (layout/TMapObjLayout.cpp; map units) ----

  QPoint GetCenter() const;
  QSize GetSize() const;
  bool IsInTable() const { return TableID >= 0; }
  // Shifts the box by (dX, dY) and recomputes Display.
  void Move(std::int32_t dX, std::int32_t dY);
  // Moves the box so that its top-left corner is (X, Y) and recomputes Display.
  void MoveTopLeftTo(std::int32_t X, std::int32_t Y);

  // Layout of the box around image and title.
  void UpdateTextArea(bool FitText);
  // Maps the box from the rectangle Start onto the rectangle Dest.
  void Resize(const TArea& Start, const TArea& Dest);
  // Re-centres the image part after an image or look change.
  void RefitImageArea();
  // Display = AreaInfo in screen pixels of the map's current view.
  void UpdateDisplayInfo();

  // Hit tests. ContainsPoint: the map point lies in the box, bounds included. LinkContainsPoint:
  // the screen point lies on the link icon of the display box.
  bool ContainsPoint(std::int32_t X, std::int32_t Y) const;
  bool LinkContainsPoint(std::int32_t X, std::int32_t Y) const;
  // The centre of the box lies in Selection (bounds included).
  bool IsInsideSelection(const TArea& Selection) const;
  // Widens Selection to hold the box.
  void UpdateSelection(TArea& Selection) const;

  // ---- Editing (edit/TMapLooks.cpp, edit/TMapChildren.cpp) ----

  // Takes the fields flagged in Mask from NewParams, keeping the node consistent: table cells
  // stay rectangles or images, a switch to an image follows the image's border flag, and the
  // image part is refitted.
  void Apply(const TObjParams& NewParams, const TObjParamsMask& Mask);
  // The map's AddNewChild for this node, with the child raised to the top.
  void AddNewChild(TMapObj*& ObjChild, TArrow*& ObjArrow);

  // ---- Painting (paint/TMapPaint.cpp) ----

  // Shape or image, title, link mark and, with DrawSel, the selection mark, at Display.
  void Paint(TCairoCanvas& Dest, bool DrawSel);
  // The node's image or shape fitted and centred in the bitmap, without title.
  void PaintToBitmap(QImage& Dest);

  // ---- Fields ----

  TMap* Map = nullptr;    // not owned
  std::int32_t DispX = 0; // grab offset during a drag; offset from the pointer in a copy
  std::int32_t DispY = 0;
  std::int32_t ChildCnt = 0; // children added with the add-child command
  std::unique_ptr<TTextDesc> TextDesc;
  std::int32_t SourceIndex = -1; // during copy and paste
  std::int64_t ID = 0;
  std::int32_t ImageIndex = -1; // thumbnail in an image list; -1 none
  TAreaInfo AreaInfo;           // map units
  TAreaInfo Display;            // screen pixels
  TObjParams Params;
  QString Title; // plain text
  TTextParams TitleParams;
  QByteArray TitleText; // rich text
  QByteArray DeepText;  // rich text
  bool Selected = false;
  std::vector<std::unique_ptr<TLink>> Links;
  bool Visited = false;
  std::int32_t nVisits = 0;
  bool HasTitle = false;
  bool HasDeep = false;
  std::int32_t TableID = -1;
  std::int32_t TableRow = -1;
  std::int32_t TableCol = -1;

private:
  // Lays the rich title out again (words measured, then broken at the box width).
  void LayoutTitle();

  std::unique_ptr<TPicture> FVCLImage;
  std::unique_ptr<TCairoImage> FCairoImage;
  QString FLangCode = DefaultLangCode;
};
