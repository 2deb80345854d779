#pragma once

// A map and its view. The map owns its current content (Situation) and its undo history; the
// main window calls it for every gesture, command and file operation, and the map never calls a
// window. The operations here keep the content consistent: at most one relation between two
// nodes, no relation without both nodes, reading-order entries only for existing elements.
//
// The map reaches the program only through the services it is given (DocumentServices.h): the
// window layer makes every map with the program's services, `TMap(true, RichEdit, Services)`;
// a map made without them works on its own, with neutral services.
//
// Threads. A map and everything it owns (situation, nodes, relations, tables, reading structure,
// undo snapshots), the copy buffer of its services and the rich-text component it is given
// belong to the thread that uses the map: in the program, the user-interface thread. Nothing in
// the document takes a lock. The identity counter (MapIdentity.h) and the preferences the
// services point to are shared by the maps without a guard, so maps are used from
// one thread at a time; another thread may make and use maps of its own only while no other
// thread does (a test, an export that the user-interface thread waits for).
// Painting and measuring keep caches per thread (title fonts, the widths of drawn words, the
// line height of each face, the off-screen bitmap of the canvas): a thread starts with nothing
// remembered, never sees another thread's entries, and frees them when it ends. They hold font
// keys, texts and sizes only, never a pointer into a map, so maps come and go freely; what they
// remember depends on the fonts installed, which the program reports with
// ForgetTitleFontMeasures (MapPaint.h). Fonts need a QGuiApplication for as long as titles are
// measured or painted.

#include "DocumentServices.h"
#include "MapFile.h"
#include "MapTypes.h"
#include "TSituation.h"
#include "TUndoList.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class TRichEdit;
class QMimeData;
class QPagedPaintDevice;
class QPainter;
class TCanvas;
struct TImageList;

class TMap {
public:
  // CreateUndo: record the empty content as the first undo state (the main window's maps);
  // maps created only to be shown or converted pass false. RichEdit is the shared hidden
  // component (not owned); it may be set later. The author of the new map is the services'
  // user name.
  explicit TMap(bool CreateUndo, TRichEdit* aRichEdit = nullptr, TDocumentServices aServices = {});
  ~TMap();
  TMap(const TMap&) = delete;
  TMap& operator=(const TMap&) = delete;

  // ---- Services ----

  const TDocumentServices& Services() const { return FServices; }
  // Takes effect for what comes next: nodes already loaded keep their images, the author stays.
  void SetServices(TDocumentServices Value) { FServices = std::move(Value); }
  // The preferences new elements take: the services' options, else the built-in values. Map
  // may be null (an element of the copy buffer).
  static const TUserParams& OptionsOf(const TMap* Map);
  // The language of what the user writes: the spelling language of the options. A relation
  // takes it when it is made; a node the user makes (typed, drawn, dropped, a child) takes it
  // through GiveUserLanguage, while nodes made otherwise (table cells, pasted or loaded ones) keep
  // the fixed fallback language.
  QString UserLanguage() const;
  void GiveUserLanguage(TMapObj* Obj) const;

  // ---- Content (model/TMap.cpp) ----

  // A new node of the default size centred on the pointer, inserted on top and selected alone.
  TMapObj* AddNewObject();
  // A relation from Obj1 to Obj2, appended; null (and nothing added) when the two nodes are
  // already joined in either direction or are not both nodes of this map.
  TArrow* AddNewArrow(TMapObj* Obj1, TMapObj* Obj2);
  bool ArrowExists(const TMapObj* aObj1, const TMapObj* aObj2) const;

  // Free nodes move to the top (bottom) of the stack; a table node takes its whole table.
  void RaiseObject(TMapObj* Obj);
  void LowerObject(TMapObj* Obj);
  void RaiseSelection();
  void LowerSelection();

  // Removes and frees every relation of the node, with their reading-order entries.
  void DeleteArrowsOf(TMapObj* Obj);
  // Removes a node with its relations and reading-order entries, and frees it.
  void DeleteObject(TMapObj* Obj);
  // Removes the selected nodes (or, with no node selected, the selected relations); selected
  // table cells are emptied instead, unless exactly one whole table is selected.
  void DeleteSelection();
  // Removes the table of the single selected node, or else the single whole selected table.
  void DeleteTable();

  bool IsEmpty() const { return Situation->IsEmpty(); }
  // Empties the node and relation lists without freeing their elements: only for maps whose
  // content is shared with another owner, which keeps them alive.
  void Reset();

  // Clears the reading marks of every node and relation.
  void ClearVisited();

  // ---- Selection (edit/TMapSelection.cpp) ----

  void ResetSelection();
  // Bounding box of the selected nodes into Selection; SelExists; the pointer moves to its
  // centre and is hidden.
  void UpdateSelection();
  // The table ID when the selected table nodes make exactly one whole table; -1 otherwise.
  std::int32_t SingleWholeTableSelected() const;
  // Titles of the selected nodes as normalised keywords. Nothing happens for a null list.
  void GetSelectedKeywordList(QStringList* KWList) const;

  void ResetObjSelection();
  void ResetArrowSelection();
  void SelectAllObjects(); // clears the relation selection first
  void SelectAllArrows();  // clears the node selection first
  void ToggleObjSelection(TMapObj* Obj);
  void ToggleArrowSelection(TArrow* Arrow);
  // Selects exactly the nodes whose centre, and the relations whose middle between their nodes'
  // centres, lie in the rectangle (map units, corners in any order).
  void SelectBlock(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2);
  // Step the single selection through the stack (relations through their list), wrapping
  // around; null when there is nothing to select.
  TMapObj* SelectPrevObj();
  TMapObj* SelectNextObj();
  TArrow* SelectPrevArr();
  TArrow* SelectNextArr();

  // The selected node (relation) when exactly one is selected, else null.
  TMapObj* GetSelectedObject() const;
  TArrow* GetSelectedArrow() const;
  // The single selected node when it is a cell of an existing table, else null.
  TMapObj* GetSelectedObjectInTable() const;
  int NumObjectSelected() const { return CountSelectedObjects(); }
  int CountSelectedObjects() const;
  int CountSelectedArrows() const;
  bool OnlyFreeObjectsSelected() const;
  // The selection may be dragged or nudged: no table node, or exactly one table node and no
  // free node.
  bool CanStartDrag() const;
  // The single selected node has a TableID.
  bool SelTabItemExists() const;

  // ---- Mouse gestures, moving and resizing (edit/TMapGestures.cpp) ----

  // Mouse events of the view: X, Y are screen pixels of the view, Shift a set of the ss* bits.
  // A press reports what it hit in MapEvent; move and release return whether the view must be
  // repainted. The content changes continuously while dragging, and on release after a resize
  // or a relation end drag; one undo state is recorded per completed change. A press brings the
  // display boxes up to date for the view (UpdateDisplayInfo) before it looks at what it hit, so
  // no paint is needed between the events; the view is the one of the last paint or
  // UpdateOffset.
  bool ScreenMouseDown(std::int32_t X, std::int32_t Y, std::uint32_t Shift, TMapEvent& MapEvent);
  bool ScreenMouseMove(std::int32_t X, std::int32_t Y, std::uint32_t Shift);
  bool ScreenMouseUp(std::int32_t X, std::int32_t Y, std::uint32_t Shift);

  // The resize handles of the selection frame, screen pixels of the current view, HandleOffset
  // outside its corners: top-left, top-right, bottom-right, bottom-left (ObjGrabbing 1 to 4).
  std::array<QPoint, 4> SelectionHandles() const;
  // The handles of a relation's ends, screen pixels, ArrowHandleInset inside its start and its
  // end as drawn (ArrGrabbing 1 and 2).
  std::array<QPoint, 2> ArrowHandles(const TArrow& Arrow) const;

  // Dragging (map units): every selected node (or the table of the single selected cell)
  // remembers its offset from the grab point, then follows it.
  void StartDragging(std::int32_t X, std::int32_t Y);
  void DragSelection(std::int32_t X, std::int32_t Y);
  // Keyboard nudge by a map-unit offset, with an undo state; nothing unless CanStartDrag.
  void MoveSelection(std::int32_t DispX, std::int32_t DispY);
  // The box DestSel (StartSel on entry) with the dragged handle's corner at the screen point,
  // sized around the centre with alt, keeping its proportions with shift, square with control;
  // no side below MinResizeSide.
  void GrabResizer(std::int32_t X, std::int32_t Y, TArea& DestSel, std::uint32_t Shift) const;
  // Maps every selected node from StartSel onto Selection.
  void ResizeSelection(bool save);

  // Shift bits of the mouse events.
  static constexpr std::uint32_t ssShift = 1;
  static constexpr std::uint32_t ssAlt = 2;
  static constexpr std::uint32_t ssCtrl = 4;
  static constexpr std::uint32_t ssLeft = 8;
  static constexpr std::uint32_t ssRight = 16;
  static constexpr std::uint32_t ssMiddle = 32;
  // A handle is drawn this many pixels around its centre, and hit as far, in both directions.
  static constexpr std::int32_t HandleReach = 4;
  // The handles lie this many pixels outside the selection frame.
  static constexpr std::int32_t HandleOffset = 5;
  // The handles of a relation lie this many pixels inside its ends.
  static constexpr std::int32_t ArrowHandleInset = 7;
  // No resize makes a side of the selection smaller than this (map units).
  static constexpr std::int32_t MinResizeSide = 1000;

  // What a press started for the rubber band (Selecting).
  enum TSelecting {
    slNone,       // no press, or the band was taken on release
    slPressed,    // pressed: a move draws a band when the press hit nothing
    slRubberBand, // the band from the press to the mouse is drawn (Selection)
  };

  // ---- Looks (edit/TMapLooks.cpp) ----

  // Look changes of the selection. Neither records an undo state: the caller does.
  void ApplyToObjSelection(const TObjParams& NewParams, const TObjParamsMask& Mask);
  void ApplyToArrowSelection(const TArrowParams& NewParams, const TArrowParamsMask& Mask);

  // ---- New nodes joined to others (edit/TMapChildren.cpp) ----

  // A new node placed around Obj by the number of children it already has, joined to it by a
  // new relation. Nothing (null results) when Obj is null.
  void AddNewChild(TMapObj* Obj, TMapObj*& ObjChild, TArrow*& ChildArrow);
  // Splits the single selected relation with a new node at its middle.
  void BreakCurrentArrow();

  // ---- Title fonts (edit/TMapTitleFonts.cpp) ----

  // Title font steps and case toggle of the selected nodes, or else of the selected relations.
  // aRichEdit, when given, stands in for the map's own component during the call.
  void BiggerFont(TRichEdit* aRichEdit);
  void SmallerFont(TRichEdit* aRichEdit);
  void ToggleCase(TRichEdit* aRichEdit);

  // ---- Tables (edit/TMapTables.cpp) ----

  std::int32_t FindMaxTableID() const;
  TTable* GetTable(std::int32_t ID) const;
  TMapObj* GetTableObject(std::int32_t TableID, std::int32_t TableRow, std::int32_t TableCol) const;
  // Placing the cells of tables.
  void ArrangeTableObjects(TTable* Table);
  void ArrangeAllTables();
  // Makes the node's row and column fit the node.
  void ForceRowColSize(TMapObj* MapObj);
  void CreateTableObjects(TTable* Table);
  // Every table of Sit, its cells looked up in the current content; then the selection.
  void ArrangeAllTablesInSituation(TSituation& Sit);
  // A table of new rectangle cells at the pointer; the selection is cleared and an undo state
  // recorded. Null (nothing added) for sizes outside 1..TTable::MaxLines.
  TTable* InsertNewTable(std::int32_t NumCols, std::int32_t NumRows);
  // The table and every cell remember their grab offsets from the map point (X, Y).
  void StartDragTable(std::int32_t ID, std::int32_t X, std::int32_t Y);
  // Keyboard nudges: the table and its cells move by the offset.
  void MoveTable(std::int32_t ID, std::int32_t dX, std::int32_t dY);
  // The table and its cells follow the map point (X, Y) by their grab offsets.
  void DragTable(std::int32_t ID, std::int32_t X, std::int32_t Y);

  // ---- Copy and paste (edit/TMapClipboard.cpp) ----

  // The selected nodes, and the relations between them, into the copy buffer of the services.
  void CopySelection();
  // A picture or text on the system clipboard (the services' ClipboardContent) is pasted from
  // there; otherwise the copy buffer, when it holds anything. The drop point is not used.
  void Paste(std::int32_t DropX, std::int32_t DropY);
  // The copy buffer into this map; an undo state is recorded.
  void PasteSelection();
  // A picture (SVG as the vector kind, or a raster image) or text of the clipboard content onto
  // the selected relations or nodes, or into a new node. An undo state is recorded in every case.
  void PasteFromClipBoard(const QMimeData* Content);
  // A picture of the paint window onto the selected nodes, or a new node.
  void PasteFromPaint(const QImage& aPicture);
  // An image file dropped at the screen point: onto the node there, or a new node.
  void DropImage(const QString& buffer, std::int32_t DropX, std::int32_t DropY);

  // ---- Undo (model/TMapUndo.cpp) ----

  // Records the current content as a new undo state.
  void SaveUndoSituation();
  void SetSavePoint();
  // Step through the undo history. The content is replaced by the snapshot's, selection flags
  // included; pointers into the old content (ObjUnder, ArrowUnder) are dropped.
  void Undo();
  void Redo();
  bool CanUndo() const;
  bool CanRedo() const;
  int UndoListCount() const;
  // The content is the one last saved under the map's name and the properties are unchanged.
  bool IsAtSavePoint() const;

  // ---- Reading (model/TMapReading.cpp) ----

  // Prepares reading from the start: zoom one, reading marks cleared, position before the first
  // entry, the default order rebuilt unless the user arranged it, and the view on the first
  // node or relation of the order.
  void ResetSlideShow();

  // ---- Painting (paint/TMapPaint.cpp) ----

  // The interactive view: nodes, relations, pointer cross, rubber band, selection frame and
  // handles, drawn into DestRect of DestCanvas (through cairo when UseCairo). Sets OffsetX,
  // OffsetY and the display boxes for that view.
  void Paint(TCanvas* DestCanvas, const QRect& DestRect, bool UseCairo);
  // The whole map without view decorations and without link marks (exports, previews,
  // printing). Printing paints twice through one shared bitmap so that PNG and SVG pictures
  // reach a target that only the platform can draw on.
  void PaintDirect(TCanvas* DestCanvas, const QRect& DestRect, bool UseCairo, bool Printing);
  // One pass of PaintDirect; Mirror is the shared bitmap of the two-pass output, or null. With
  // Screen the picture is for a screen (a preview): what is too small to be seen may be drawn
  // the cheaper way of the interactive view.
  void PaintDirectCore(TCanvas* DestCanvas, const QRect& DestRect, bool UseCairo, QImage* Mirror,
                       bool Screen = false);
  // Thumbnails of every node into the list (images beyond the first five are replaced);
  // each node's ImageIndex names its thumbnail.
  void CreateDynImages(TImageList& ImageList);

  // ---- Picture export (paint/TMapExport.cpp) ----

  // The whole map at the zoom factor Scale / 100 with a 70-pixel margin, and Stamp (when given)
  // in the bottom-right corner. False, with Image untouched, for a map without nodes or a
  // picture too large to make. Zoom, centre and view are as before whatever happens.
  bool RenderExportImage(QImage& Image, long double Scale, const QImage* Stamp);
  // Write that picture as a 24-bit BMP file or a JPEG file. False when nothing was written
  // (no nodes, or the picture could not be made or saved); the map is left as it was.
  bool ExportToBitmap(const QString& FileName, long double Scale, const QImage* Stamp);
  bool ExportToJpeg(const QString& FileName, long double Scale, const QImage* Stamp);
  // Copies the files that nodes link to into BaseDir, rewrites those links to ".\" plus the
  // file name, lists linked maps (their old paths) in AttachList and saves the map as FileName
  // without taking that name. Scale is not used. False when a linked file could not be copied
  // or the map not saved; nothing happens for a null AttachList.
  bool ExportMapAttach(const QString& BaseDir, const QString& FileName, long double Scale,
                       QStringList* AttachList);

  // ---- Printing (paint/TMapPrint.cpp) ----

  // Prints the whole map on Device through Painter (active on it), one page per sheet: fitted
  // within the margins on one sheet, or, with Poster, spread over NSheetsX by NSheetsY sheets in
  // rows from the top left. Margins are fractions of the sheet (top, left, right, bottom) and
  // count only on one sheet. A page of the device is its printable area; poster sheets overlap
  // by TPrintLayout::Overlap so that they can be glued, and every sheet draws its part of one
  // picture of the whole poster, so the overlaps of neighbours hold the same pixels. Copies:
  // how many times the program itself repeats the pages (1 when the device makes the copies).
  // Nothing is printed for a map without nodes. False, with Error, when the device refused a
  // page. Zoom, centre and view are as before whatever happens.
  bool PrintMap(QPainter& Painter, QPagedPaintDevice& Device, bool Poster, int NSheetsX,
                int NSheetsY, double MrgTop, double MrgLeft, double MrgRight, double MrgBottom,
                int Copies = 1, QString* Error = nullptr);
  // Draws the map into Bitmap (Width by Height pixels from its top left) as it would sit on a
  // page of that size within the margins. Zoom, centre and view are restored.
  void PreparePrintPreview(QImage& Bitmap, int Width, int Height, double MrgTop, double MrgLeft,
                           double MrgRight, double MrgBottom);

  // ---- File (file/TMapFile.cpp) ----

  // Saves the content and the properties. Unless AutoSave, the map then takes the file's name
  // and the save point is set (the file holds the properties as they were before). False when
  // the file could not be written; the file that was there is then untouched.
  bool SaveToFile(const QString& aFileName, bool AutoSave);
  // Loads a map file into this (new) map. Whatever the result, the map takes the file's name,
  // tables are arranged and the content is recorded as an undo state. LastLoadStatus tells what
  // went wrong; with ShowErrors the services' MapFileError is told as well.
  bool LoadFromFile(const QString& aFileName, bool ShowErrors);
  TMapFileStatus LastLoadStatus;
  // Checks and loads a map file into this (new) map in one reading, without messages: the status
  // says whether it is missing, unreadable, foreign, newer or damaged (then the map holds none of
  // it). One call in place of CheckMapFile followed by LoadFromFile.
  TMapFileStatus LoadMapFile(const QString& aFileName);

  // ---- Titles and languages the user gives (edit/TMapTitles.cpp) ----

  // Sets a node's title as the user wrote it (lines joined with CR LF), in its title style and
  // language; its frame, its table's arrangement and an undo state follow. A text-only node is
  // never left without a title: false, and nothing changes.
  bool SetObjectTitle(TMapObj* Obj, const QString& Title);
  // Sets a relation's title the same way.
  void SetArrowTitle(TArrow* Arrow, const QString& Title);
  // Every selected node and relation is read in Code from now on; an undo state follows. False
  // when nothing is selected.
  bool SetSelectionLanguage(const QString& Code);

  // ---- Looks and stacking the user gives (edit/TMapLooks.cpp) ----
  // Each is one whole edit with its undo state; false when nothing it applies to is selected,
  // and then nothing changes.

  // The selected nodes take the masked looks; tables are arranged again around them.
  bool SetSelectionNodeLooks(const TObjParams& Params, const TObjParamsMask& Mask);
  // The selected relations take the masked looks.
  bool SetSelectionRelationLooks(const TArrowParams& Params, const TArrowParamsMask& Mask);
  // The selected nodes and relations are drawn with lines this wide.
  bool SetSelectionPenWidth(int Width);
  // The title font of the selection one step bigger or smaller, or its case toggled; tables are
  // arranged again (edit/TMapTitleFonts.cpp).
  enum TFontChange { fcBigger, fcSmaller, fcToggleCase };
  bool ChangeSelectionFont(TFontChange Change, TRichEdit* aRichEdit);
  // The selected nodes go on top of (or under) the others; without nodes, the selected
  // relations are drawn over (or under) the nodes.
  bool StackSelection(bool OnTop);

  // ---- Names (model/TMap.cpp) ----

  // The file name without folder and extension.
  static QString GetMapName(const QString& FileName);
  // Makes sure the reading order exists and takes the title of its first node as the name.
  void UpdateMapName();

  // ---- View (layout/TMapView.cpp; map units unless said otherwise) ----

  std::int32_t Scale(std::int32_t Value) const;
  std::int32_t GetScreenX(std::int32_t MapX) const;
  std::int32_t GetScreenY(std::int32_t MapY) const;
  std::int32_t GetMapX(std::int32_t ScreenX) const;
  std::int32_t GetMapY(std::int32_t ScreenY) const;

  // Sets OffsetX, OffsetY so that the centre sits in the middle of a view of DestRect's size
  // (QRect width and height: Right - Left of the original rectangles). Extra is 1 for the
  // screen and 2 for the exporters.
  void UpdateOffset(const QRect& DestRect, std::int32_t Extra = 1);
  // The map rectangle a view of that size shows, at the current zoom or at zoom one.
  TArea GetClipExtent(const QRect& DestRect) const;
  TArea GetClipExtentAtZoomOne(const QRect& DestRect) const;
  // The display boxes of every node and the end points of every relation, screen pixels of the
  // current view: what painting draws and the mouse handlers hit.
  void UpdateDisplayInfo();
  // Selection in screen pixels of the current view, its corners in order.
  TArea ScreenSelection() const;

  // A coordinate of this value given to SetViewPosition leaves that coordinate as it is.
  static constexpr std::int32_t KeepViewPosition = -999999999;
  // Grows the map's extent on every side to give the scroll range.
  static constexpr std::int32_t ScrollMargin = 5000;

  void SetZoomCenter(std::int32_t aCenterX, std::int32_t aCenterY);
  void SetViewPosition(std::int32_t NewCenterX, std::int32_t NewCenterY);
  void MoveViewPosition(std::int32_t deltaX, std::int32_t deltaY);
  // Places the insertion pointer and shows it.
  void SetPointer(std::int32_t X, std::int32_t Y);
  void MovePointer(std::int32_t dX, std::int32_t dY);
  std::int32_t GetPointerX() const { return PointerX; }
  std::int32_t GetPointerY() const { return PointerY; }

  // The smallest rectangle holding every node, both ends of every relation and every relation
  // title box (as of the last display update); (0, 0, 0, 0) without nodes.
  void GetMaxExtent(TArea& MaxExtent) const;
  std::int32_t GetMapSizeX() const;
  std::int32_t GetMapSizeY() const;
  // The extent grown by ScrollMargin, and the centre as the scroll position.
  void GetMapScrollLimits(TArea& VirtualArea, std::int32_t& PosX, std::int32_t& PosY) const;
  // Touching rectangles intersect.
  static bool RectIntersect(const TArea& A, const TArea& B);

  // Zoom factors are steps 0.01 * 1.25^k between MinZoom and MaxZoom (long double throughout).
  void SetZoomFactor(long double aZoomFactor); // no check
  bool SetZoomOne();
  // The nearest step to x within the limits; a tie goes to the larger step.
  long double SnapZoom(long double x) const;
  // One step in or out; false when the limit is already reached (ZoomIn at the largest step
  // returns true and changes nothing, as the snapped step is still allowed).
  bool ZoomIn();
  bool ZoomOut();
  // Fits the whole map into ClipRect less a 70-pixel margin each side; with Max1to1 never above
  // zoom one. Centres the view on the map.
  bool SetBestZoom(const QRect& ClipRect, bool Max1to1);

  // The topmost node whose box holds the map point (bounds included), or null.
  TMapObj* ObjectSearch(std::int32_t X, std::int32_t Y) const;
  // The first relation, in list order, near the screen point or on its title, or null.
  TArrow* ArrowSearch(std::int32_t X, std::int32_t Y) const;

  bool HandMode() const { return FHandMode; }
  void SetHandMode(bool Value) { FHandMode = Value; }
  const QImage& LinkImage() const { return FLinkImage; }
  // Keeps a copy; ImgSx, ImgSy take its size.
  void SetLinkImage(const QImage& Value);

  std::unique_ptr<TUndoList> UndoList;
  std::int32_t CenterX = 0;
  std::int32_t CenterY = 0;
  std::int32_t OffsetX = 0;
  std::int32_t OffsetY = 0;
  // Pixels taken from every screen coordinate after the map point was scaled: where the frame
  // drawn lies in a larger picture (a poster sheet in the whole poster). 0 on screens and
  // exports. A whole number of pixels, so that neighbouring frames agree to the pixel.
  std::int32_t FrameOriginX = 0;
  std::int32_t FrameOriginY = 0;
  std::int32_t PointerX = 0;
  std::int32_t PointerY = 0;
  std::int32_t HandDispX = 0;
  std::int32_t HandDispY = 0;
  std::int32_t LastDownX = 0;
  std::int32_t LastDownY = 0;
  TMapObj* ObjUnder = nullptr;
  TArrow* ArrowUnder = nullptr;
  TArea StartSel;
  TArea Selection;
  std::int32_t ImgSx = 8;
  std::int32_t ImgSy = 8;
  long double MinZoom = 0;
  long double MaxZoom = 0;
  long double ZoomFactor = 0.01L;
  std::int32_t DragStartX = 0;
  std::int32_t DragStartY = 0;
  TRichEdit* RichEdit = nullptr; // not owned
  QString name;                  // map name
  QString FileName;              // full path
  bool HasOwnName = false;       // saved or loaded under a name
  std::unique_ptr<TSituation> Situation;
  bool ShowLinks = true;
  bool First = false;
  TSelecting Selecting = slNone;
  bool SelExists = false;
  bool Dragging = false;
  bool Pointing = true;
  std::int32_t ObjGrabbing = 0;
  std::int32_t ArrGrabbing = 0;
  std::int32_t ArrGrabX = 0;
  std::int32_t ArrGrabY = 0;
  TMapProperties MapProps;
  bool PropChanged = false;
  TViewMode ViewMode = vmEditor;
  // The full-screen presentation runs as a slide show: in full-screen view a node or relation is
  // then drawn only once it has been visited, so the map is revealed as it is read.
  bool SlideShow = false;

private:
  // Moves a node to the top (index 0) or the bottom (last index) of the stack.
  void MoveInStack(TMapObj* Obj, bool ToTop);
  // Removes every node of a table (cells, their relations and reading-order entries).
  void DeleteTableObjects(std::int32_t TableID);
  // The services' copy buffer, made for this map alone when the services have none.
  TSituation& CopyBuffer();

  TDocumentServices FServices;
  bool FHandMode = false;
  QImage FLinkImage;
};
