#pragma once

// The main window of the map editor: the open maps in tabs over one canvas, the tool bar, the
// side panels with the formatting tools, the status bar with the colour palette, the document
// commands (new, open, save, close, autosave, recovery, recent files, export with attachments)
// and the canvas's mouse, keyboard and wheel handling.
//
// The window is made with the program context (TProgramContext.h) and holds no globals. The open
// maps and their files belong to its map workspace (TMapWorkspace.h); the window asks the user
// for file names and answers and keeps one tab per map, in the workspace's order. Every command
// first hides the quick-insert field.

#include "MapController.h"
#include "MapTypes.h"

#include <QHash>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QButtonGroup;
class QLineEdit;
class QMenu;
class QScrollBar;
class QTabBar;
class QTimer;
class QToolButton;
class TAppSpeech;
class TArrow;
class TColorPalette;
class TEditorSuite;
class TImageStrip;
class TMap;
class TMapCanvas;
class TMapObj;
class TMapWorkspace;
class TProgramContext;
class TRichEdit;
class TSQLocale;
class TSharedMemory;

class TFormMaps : public QMainWindow, private TMapView {
  Q_OBJECT
public:
  // Creates the window in the order of start-up: preferences, captions, palette, dialogs'
  // folders, the default map, the maps of Params (command-line parameters), and the start-up
  // block emptied. StartupBlock may be null (no hand-off). The second stage runs from the
  // event loop about 10 ms after the window is shown.
  TFormMaps(TProgramContext& Context, const QStringList& Params,
            TSharedMemory* StartupBlock = nullptr, QWidget* Parent = nullptr);
  ~TFormMaps() override;

  // ---- Documents ----

  // A new map, appended with its tab and selected. An empty Name names it "Map"/40 followed by
  // the next count of unnamed maps.
  TMap* NewMap(bool WithUndo, const QString& Name);
  // The map already open under Path (selected), or the map loaded from it, or null: a file that
  // is missing, foreign, newer or damaged is not opened (with ReportErrors the user is told).
  TMap* OpenMapFile(const QString& Path, TViewMode ViewMode, bool ReportErrors);
  // Saves aMap: under its name, or through the save dialog (no own name, or ForceDialog). False
  // when nothing was saved.
  bool SaveMap(TMap* aMap, bool ForceDialog);
  // True when aMap may be discarded: unchanged, or saved, or the user declined saving.
  bool CheckSave(TMap* aMap);
  // Removes the untouched start-up map when it is first in the list.
  void CloseDefaultMap();
  // Closes the current map after the save check; the last map is replaced by a new one.
  bool CloseCurrentMap();
  // Writes every map as an autosave file; an earlier autosave goes only once all are written.
  void AutoSaveMaps();
  // Offers the autosaved maps of an abnormal end again.
  void OfferRecovery();
  int OpenedMaps() const;
  TMap* GetLastMap() const;
  TMap* GetCurrentMap() const;
  const std::vector<std::unique_ptr<TMap>>& Maps() const;
  int CurrentIndex() const;
  void SetViewMode(TViewMode aViewMode);
  // The open maps and their files.
  TMapWorkspace& Workspace() const { return *FMaps; }
  TProgramContext& Context() const { return Ctx; }

  void RebuildRecentMenu();

  // Selects tab Index and makes its map current.
  void SelectTab(int Index);

  // The parameters of a second start (joined with "|"), as the start-up block carries them.
  void HandOffReceived(const QString& Joined);

  // Writes every modified map as an autosave file, for an end the user did not ask for.
  void EmergencyAutoSave();
  // Closes the window without the exit question and the save checks (the session is ending;
  // EmergencyAutoSave has kept the work).
  void CloseWithoutAsking() {
    FClosingAllowed = true;
    close();
  }
  // A hand-off is being handled.
  bool IsImportingText() const { return ImportingText; }

  // The language of a hand-off or command-line item "/IT", "/EN", "/FR", "/DE", "/ES" (the
  // second and third characters, either case), or empty.
  static QString HandOffLanguage(const QString& Item);

  // Imports a rich-text document given with "/Q" into a new map, in Language. Unset until the
  // importer is part of the program: the document is then left alone.
  std::function<void(const QString& Document, const QString& Language)> OnImportDocument;

  // ---- Canvas ----

  TMapCanvas* Canvas() const { return PaintBox; }
  QLineEdit* QuickEdit() const { return EditQuick; }
  void Repaint() override;
  void UpdateScrollBars() override;
  void HideQuickEdit() override;
  // Quick insertion starting with Text (empty for the command).
  void StartQuickInsert(const QString& Text) override;
  bool HandMode() const { return FController->HandMode(); }
  void SetHandMode(bool Value) { FController->SetHandMode(Value); }
  // The pointer, the wheel and the keys on the canvas.
  TMapController& Controller() const { return *FController; }
  TColor ForegroundColor() const { return FForeground; }
  TColor BackgroundColor() const { return FBackground; }
  void SetForegroundColor(TColor Value);
  void SetBackgroundColor(TColor Value);
  TMapObj* LinkSource() const { return FController->LinkSource(); }

  // Edits the selected element's title (as a double click or Enter), or adds a new node at
  // the pointer when nothing is selected.
  void EditSelection() override;

  // ---- Events for the program around the window ----

  // Told once the second stage of start-up has run (the window is shown and idle).
  std::function<void()> OnStarted;

  // ---- Picture library ----

  // The picture strip of the left panel.
  TImageStrip* Strip() const { return ImageStrip; }
  // A picture chosen in the strip: the selected nodes (a new node when none is selected) show it.
  void ImageStripClicked(const QString& Image);

  // ---- Speech (FormMapsSpeech.cpp) ----

  // The program's speech: voice client, reading languages and their settings.
  TAppSpeech& Speech() const { return *FSpeech; }
  // Speak mode: a press on a node or relation speaks its title.
  bool SpeakMode() const;
  void SetSpeakMode(bool Down);
  // The element whose title is being spoken in speak mode (its ID), or -1.
  std::int64_t SpokenObjectID() const { return LastObjID; }
  std::int64_t SpokenArrowID() const { return LastArrID; }

  // Named objects (tests and the style sheet find the controls by these names).
  QAction* Action(const QString& Name) const;

protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // ---- The view the map controller works through (TMapView) ----
  TMap* ViewedMap() const override { return GetCurrentMap(); }
  QSize ViewSize() const override;
  void SelectionChanged() override;
  void ShowPopup(const QPoint& CanvasPos) override;
  void ElementPressed() override { SpeakModePress(); }
  void RelationClicked() override;
  void AlreadyLinked() override;
  void CloseView() override { close(); }
  void FocusView() override;
  void HandModeChanged(bool On) override;
  void LinkModeChanged(bool On) override;

  // ---- Creation ----
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateLeftPanel();
  void CreateRightPanel();
  void CreateCentre();
  void CreateStatusBar();
  void CreatePopupMenu();
  void LocalizeUI();
  QAction* AddAction(const QString& Name, const QString& Icon, const QString& Caption,
                     const QKeySequence& Shortcut, std::function<void()> Handler);
  void SecondStage();
  void CreateImageLibraryUI(); // FormMapsImages.cpp
  void ChooseSearchLanguage(bool English);
  void SaveInLibraryCommand();
  void ShowAbout();

  // ---- Documents ----
  void SetCaption();
  void TabControlChange();
  void ConnectWorkspace();
  TMap* CurrentMap() const { return GetCurrentMap(); }
  void ExportMapAttach();
  void ExportImage();
  // The print dialog over the current map; the view is as it was when it closes.
  void PrintCommand();
  enum TPublishKind { pkRtf, pkPdf, pkReadAlong };
  // The map's document or read-along page, written where the user says and then opened.
  void PublishCommand(TPublishKind Kind);
  void ShowProperties();
  void OpenCommand();
  bool FormCloseQuery();

  // ---- Canvas ----
  void QuickEditEnter();
  void PlaceQuickEdit();
  void UpdateCommandStates();
  void UpdateTablesMenu();
  void AfterChange(bool Undo) override;
  void SetLinkMode(bool Down) { FController->SetLinkMode(Down); }
  void EndLinking() { FController->EndLinking(); }

  // ---- Speech (FormMapsSpeech.cpp) ----
  void CreateSpeechCommands();
  void LocalizeSpeech();
  void ConnectSpeech();
  void SpeechAvailableChanged();
  void BuildLanguageMenu();
  void SetLanguageOfSelection(int Index);
  void SpeakModePress();
  void ShowSpeechNotice(const QString& Text);
  // Stops speech and forgets the elements of Map (null: of every map).
  void ForgetSpokenElements();

  // ---- Commands ----
  void ZoomCommand(int Which);
  // The full-screen view of the maps, or the slide show that reveals the current map as it is
  // read; the editor draws everything again when the view closes.
  void FullScreen();
  void SlideShow();
  void RunFullScreen(bool SlideShow);
  void InsertTable();
  void TableCommand(int Which);
  void AddNodeCommand();
  void ApplyShape(int ObjType);
  void ApplyTextPos(int Layout);
  void ApplyPenWidth(int Width);
  void ApplyArrows(int Type);
  void ApplyFontCommand(int Which);
  void StackCommand(bool OnTop);
  void SetAsDefaultObject();
  void CopyImage();
  void PaletteClicked(TColor Color);
  void ColorButtonClicked(bool Foreground);
  void ChooseCursor();
  void DeleteCommand();

  // ---- State (names as the rest of the editor knows them) ----
  TProgramContext& Ctx;
  TSQLocale& Loc; // the texts of the context
  QString BaseCaption;
  TMapObj* LastObj = nullptr;
  TArrow* LastArr = nullptr;
  std::int64_t LastObjID = -1; // spoken in speak mode, by identity: maps and undo replace nodes
  std::int64_t LastArrID = -1;
  std::unique_ptr<TAppSpeech> FSpeech;
  QMenu* MenuSetLanguage = nullptr;
  bool ImportingText = false;
  bool FClosingAllowed = false;
  TColor FForeground = 0;
  TColor FBackground = 0;
  bool FColorTargetForeground = true; // which colour button receives palette clicks
  TSharedMemory* FStartupBlock = nullptr;
  std::unique_ptr<TRichEdit> RichEdit; // the hidden component that lays titles out
  std::unique_ptr<TMapWorkspace> FMaps;
  std::unique_ptr<TMapController> FController;
  std::unique_ptr<TEditorSuite> FSuite; // the editor's place in the suite
  QImage FLinkImage;                    // drawn on nodes that have links
  QHash<QString, QAction*> FActions;
  // The actions the window's own code works with, bound as they are made (AddAction); the
  // window checks once that every one exists.
  struct TMainActions {
    QAction* MenuShowLinks = nullptr;
    QAction* ButtonHand = nullptr;
    QAction* ButtonLayout = nullptr;
    QAction* ButtonLink = nullptr;
    QAction* MenuFrameImage = nullptr;
    QAction* MenuInsertTable = nullptr;
    QAction* MenuUndo = nullptr;
    QAction* MenuRedo = nullptr;
    QAction* MenuExport = nullptr;
    QAction* MenuPrint = nullptr;
    QAction* MenuExportMapAttach = nullptr;
    QAction* MenuCut = nullptr;
    QAction* MenuCopy = nullptr;
    QAction* MenuDelete = nullptr;
    QAction* MenuPopFrameImage = nullptr;
    QAction* MenuQuickInsert = nullptr;
    QAction* MenuMapQuickInsert = nullptr;
    QAction* ButtonSpeak = nullptr;
    QAction* MenuSearchItalian = nullptr;
    QAction* MenuSearchEnglish = nullptr;
    // The tables menu, whose states follow the selection.
    QAction* MenuDeleteTable = nullptr;
    QAction* MenuAdaptRows = nullptr;
    QAction* MenuAdaptColumns = nullptr;
    QAction* MenuAddRow = nullptr;
    QAction* MenuAddColumn = nullptr;
    QAction* MenuAddRowEnd = nullptr;
    QAction* MenuAddColumnEnd = nullptr;
    QAction* MenuDeleteRow = nullptr;
    QAction* MenuDeleteColumn = nullptr;
    // The map's popup menu, whose items show only where they apply.
    QAction* MenuMapCut = nullptr;
    QAction* MenuMapCopy = nullptr;
    QAction* MenuPopCopyImage = nullptr;
    QAction* MenuPopEditText = nullptr;
    QAction* MenuPopLinkObject = nullptr;
    QAction* MenuPopBreak = nullptr;
    QAction* MenuTabInsertTable = nullptr;
    QAction* MenuTabDeleteTable = nullptr;
    QAction* MenuTabAdaptRows = nullptr;
    QAction* MenuTabAdaptColumns = nullptr;
    QAction* MenuTabAddRow = nullptr;
    QAction* MenuTabAddColumn = nullptr;
    QAction* MenuTabAddRowEnd = nullptr;
    QAction* MenuTabAddColumnEnd = nullptr;
    QAction* MenuTabDeleteRow = nullptr;
    QAction* MenuTabDeleteColumn = nullptr;
    QAction* MenuPopSetDefObj = nullptr;
    QAction* MenuPopPaste = nullptr;
  } Acts;
  // Each typed member with the object name its action is made with.
  static const std::vector<std::pair<const char*, QAction * TMainActions::*>>& ActionMembers();
  void CheckActions() const;
  // Makes Action findable by Name (Action()) and binds it to its typed member, if it has one.
  void Register(const QString& Name, QAction* Action);

  // ---- Controls ----
  QTabBar* TabControl = nullptr;
  TMapCanvas* PaintBox = nullptr;
  QScrollBar* ScrollH = nullptr;
  QScrollBar* ScrollV = nullptr;
  QLineEdit* EditQuick = nullptr;
  QWidget* PanelRight = nullptr;
  QWidget* PanelLeft = nullptr;
  TImageStrip* ImageStrip = nullptr;
  TColorPalette* PanelColors = nullptr;
  QToolButton* ButtonForeground = nullptr;
  QToolButton* ButtonBackground = nullptr;
  QToolButton* ButtonTextPos = nullptr;
  QToolButton* ButtonPenWidth = nullptr;
  QToolButton* ButtonArrows = nullptr;
  QMenu* MenuRecent = nullptr;
  QMenu* MenuTables = nullptr;
  QMenu* PopupMap = nullptr;
  QTimer* StartTimer = nullptr;
  QTimer* AutoSaveTimer = nullptr;
  QTimer* RunTimer = nullptr;
  int TextPosTag = 1;
  int PenWidthTag = 2;
  int ArrowsTag = 1;
};
