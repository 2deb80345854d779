// Creation of the main window: controls, commands, captions, the default map and the second
// stage of start-up.

#include "FormMaps.h"

#include "AppIcons.h"
#include "AppSpeech.h"
#include "ColorPalette.h"
#include "EditorSuite.h"
#include "MapCanvas.h"
#include "MapFile.h"
#include "MsgUnit.h"
#include "ProgramFolders.h"
#include "TMap.h"
#include "TMapWorkspace.h"
#include "TProgramContext.h"
#include "TRichEdit.h"
#include "mod_SharedMemory.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Indices into TColorPalette::Colors for the starting foreground and background colours; both must
// stay below TColorPalette::Count (32).
constexpr int PaletteForeground = 18;
constexpr int PaletteBackground = 4;

// A flat 24-pixel tool button that never takes focus, so clicking it leaves keyboard focus where
// it was.
QToolButton* PanelButton(QWidget* Parent, const QString& Name, const QIcon& Icon) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(Name);
  b->setIcon(Icon);
  b->setIconSize(QSize(24, 24));
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

QFrame* PanelSeparator(QWidget* Parent) {
  auto* line = new QFrame(Parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

} // namespace

// Builds the whole window in one pass and leaves what needs a shown window to SecondStage, run by
// a 10 ms single-shot timer once the event loop turns. The controller sees the window only through
// its TMapView interface and reaches the maps through the two callbacks set next.
TFormMaps::TFormMaps(TProgramContext& Context, const QStringList& Params,
                     TSharedMemory* StartupBlock, QWidget* Parent)
    : QMainWindow(Parent), Ctx(Context), Loc(Context.Loc), FStartupBlock(StartupBlock),
      RichEdit(std::make_unique<TRichEdit>()),
      FMaps(std::make_unique<TMapWorkspace>(Context, RichEdit.get())),
      FController(std::make_unique<TMapController>(static_cast<TMapView&>(*this))) {
  // Read on every call, so a change of the option takes effect without rebinding the callback.
  FController->QuickInsertAllowed = [this] { return Ctx.Options.Misc.QuickInsert; };
  FController->ForEachMap = [this](const std::function<void(TMap&)>& Each) {
    for (auto& map : FMaps->Maps())
      Each(*map);
  };
  setObjectName(QStringLiteral("FormMaps"));
  setWindowIcon(ApplicationIcon());
  SetUpIconTheme();

  // Preferences first: the commands and the canvas take their state from them.
  Ctx.Options = DefaultUserParams;
  // Options are reset to DefaultUserParams first, so any value LoadOptions does not set keeps its
  // default.
  Ctx.LoadOptions();
  // The picture library before any map: maps load their pictures through it.
  Ctx.Images.Prepare(Ctx.LocaleLang, Ctx.User.UserSettingsDir);
  // The reports of the maps' files and pictures are this window's message boxes.
  QPointer<QWidget> parent(this);
  // The QPointer turns null once the window is gone, so a late report gets a null parent instead
  // of a dangling one.
  Ctx.Services().MapFileError = [this, parent](const TMapFileStatus& Status) {
    // Cannot-open and not-a-map-file errors both report NotAMapFile; every other error kind
    // reports CannotOpenFile.
    const bool foreign = Status.Error == TMapFileStatus::feCannotOpen ||
                         Status.Error == TMapFileStatus::feNotAMapFile;
    ShowMessage(Loc, miError, mbOk, foreign ? msg::NotAMapFile : msg::CannotOpenFile, QString(),
                parent.data());
  };
  // Both arguments are ignored: every unreadable picture gives the same warning.
  Ctx.Services().PictureError = [this, parent](int, int) {
    ShowMessage(Loc, miExclamation, mbOk, msg::PictureUnreadable, QString(), parent.data());
  };

  // Order matters: the menus, tool bar and panels look actions up by name, so CreateActions comes
  // first, and CreatePopupMenu and the right panel's menu buttons register more named actions that
  // CheckActions then requires.
  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreateCentre();
  CreateStatusBar();
  CreatePopupMenu();
  CreateImageLibraryUI();
  ChooseCursor();
  RebuildRecentMenu();

  // Stops the program at once when any member of Acts is still null, rather than letting a command
  // crash later on a null action.
  CheckActions();
  // Captions and tool tips are found by object name, so this runs after every widget and action
  // exists.
  LocalizeUI();

  // The palette's two colours of a new session.
  SetForegroundColor(TColorPalette::Colors[PaletteForeground]);
  SetBackgroundColor(TColorPalette::Colors[PaletteBackground]);

  // Creates the user folder and any missing parents; nothing happens if it already exists.
  QDir().mkpath(Ctx.User.UserDir);

  const QIcon link = AppIcon(QStringLiteral("insert-link"));
  // Rendered once as a 12 by 12 image at pixel ratio 1, whatever the screen's density.
  FLinkImage = link.pixmap(QSize(12, 12), 1.0).toImage();

  // The default map: named after the first tab, replaced by the first map opened.
  ConnectWorkspace();
  // The start map becomes current before the command line is read, so a current map exists while
  // other maps are opened.
  FMaps->SetCurrent(FMaps->IndexOf(FMaps->NewStartMap()));

  // Maps of the command line; a rich-text document to import waits for the importer.
  QString document;
  // Default language for the import, replaced by the last three-character option that
  // HandOffLanguage maps to a non-empty value.
  QString language = QStringLiteral("it-IT");
  for (int i = 0; i < Params.size(); ++i) {
    const QString& p = Params[i];
    if (IsOptionItem(p)) {
      // An option equal to /Q, in any case, takes the next parameter as the document and skips it
      // in the loop. A later /Q overrides an earlier one, and a /Q with nothing after it is
      // ignored.
      if (p.compare(QLatin1String("/Q"), Qt::CaseInsensitive) == 0 && i + 1 < Params.size())
        document = Params[++i];
      else if (p.size() == 3 && !HandOffLanguage(p).isEmpty())
        language = HandOffLanguage(p);
      continue;
    }
    // Parameters that are neither options nor names ending in .nw are ignored.
    if (p.endsWith(QLatin1String(".nw"), Qt::CaseInsensitive))
      OpenMapFile(p, vmEditor, false);
  }
  // The import runs only when a handler is set; the chosen language goes with it.
  if (!document.isEmpty() && OnImportDocument)
    OnImportDocument(document, language);
  // More than one map means something beyond the start map was opened, here or by the import, and
  // CloseDefaultMap is called.
  if (FMaps->Count() > 1)
    CloseDefaultMap();

  // The first tab is made current once every command-line map is in place.
  SelectTab(0);

  Ctx.User.AppDataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);

  // Cleared before UpdateCommandStates sets the commands' enabled states for the first time.
  LastObj = nullptr;
  LastArr = nullptr;
  UpdateCommandStates();

  // A later second start must never see this start's parameters.
  if (FStartupBlock)
    FStartupBlock->StoreString(QString());

  // Fills the primary screen's available area; without a primary screen the default geometry
  // stays. SecondStage maximizes the window later.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    setGeometry(screen->availableGeometry());
  ImportingText = false;

  // Ten milliseconds after the event loop starts, SecondStage runs once; everything that needs the
  // shown window waits for it.
  StartTimer = new QTimer(this);
  StartTimer->setSingleShot(true);
  StartTimer->setInterval(10);
  connect(StartTimer, &QTimer::timeout, this, &TFormMaps::SecondStage);
  // Fires every 60 s but is started only in SecondStage. The Save and Save As commands stop and
  // restart it, so the next autosave comes a full minute after a manual save.
  AutoSaveTimer = new QTimer(this);
  AutoSaveTimer->setInterval(60000);
  connect(AutoSaveTimer, &QTimer::timeout, this, &TFormMaps::AutoSaveMaps);
  // Runs the controller's auto-scroll ten times a second for as long as the window lives.
  RunTimer = new QTimer(this);
  RunTimer->setInterval(100);
  connect(RunTimer, &QTimer::timeout, this, [this] { FController->AutoScroll(); });
  RunTimer->start();
  StartTimer->start();
  // The voice server answers later, as an event; the window does not wait for it.
  QTimer::singleShot(0, this, &TFormMaps::ConnectSpeech);

  // The suite's controller may wake the editor up or ask it to close (as Exit does).
  FSuite = std::make_unique<TEditorSuite>(TEditorSuite::THooks{
      [this] {
        // Clears only the minimized bit, so a maximized or full-screen state survives the wake-up.
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        show();
        raise();
        activateWindow();
      },
      [this] { return close(); }});
}

// Tears down in a fixed order: options and speech settings first, then the canvas is detached, the
// workspace destroyed, and last the two report callbacks cleared.
TFormMaps::~TFormMaps() {
  // Preferences are written as the window goes, after the program body has done its part.
  Ctx.SaveOptions();
  FSpeech->SaveSettings();
  FSpeech.reset();
  // The canvas is a child widget that Qt destroys only after this body, so it is detached from its
  // map before the workspace is destroyed.
  PaintBox->SetMap(nullptr);
  FMaps.reset();
  // The reports must not outlive the window they show their messages over.
  Ctx.Services().MapFileError = nullptr;
  Ctx.Services().PictureError = nullptr;
}

QAction* TFormMaps::Action(const QString& Name) const {
  // Returns nullptr for a name never registered.
  return FActions.value(Name);
}

// Every action is added to the window itself, so its shortcut works even when it sits in no
// visible menu. The caption passed by CreateActions is empty; LocalizeUI sets the text later.
QAction* TFormMaps::AddAction(const QString& Name, const QString& Icon, const QString& Caption,
                              const QKeySequence& Shortcut, std::function<void()> Handler) {
  auto* action = new QAction(this);
  action->setObjectName(Name);
  action->setText(Caption);
  if (!Icon.isEmpty())
    action->setIcon(AppIcon(Icon));
  if (!Shortcut.isEmpty())
    action->setShortcut(Shortcut);
  if (Handler)
    connect(action, &QAction::triggered, this, [this, Handler] {
      HideQuickEdit();
      Handler();
    });
  addAction(action);
  Register(Name, action);
  return action;
}

// Stores the action under its name, replacing any earlier one, and also fills the Acts member
// listed under the same name in ActionMembers. Names not in that table only go into FActions.
void TFormMaps::Register(const QString& Name, QAction* Action) {
  FActions.insert(Name, Action);
  for (const auto& [name, member] : ActionMembers())
    if (Name == QLatin1String(name))
      Acts.*member = Action;
}

const std::vector<std::pair<const char*, QAction * TFormMaps::TMainActions::*>>&
TFormMaps::ActionMembers() {
  // Built once on first use. Each name here must be registered by some creation step, or
  // CheckActions stops the program.
  static const std::vector<std::pair<const char*, QAction* TMainActions::*>> members = {
      {"MenuShowLinks", &TMainActions::MenuShowLinks},
      {"ButtonHand", &TMainActions::ButtonHand},
      {"ButtonLayout", &TMainActions::ButtonLayout},
      {"ButtonLink", &TMainActions::ButtonLink},
      {"MenuFrameImage", &TMainActions::MenuFrameImage},
      {"MenuInsertTable", &TMainActions::MenuInsertTable},
      {"MenuUndo", &TMainActions::MenuUndo},
      {"MenuRedo", &TMainActions::MenuRedo},
      {"MenuExport", &TMainActions::MenuExport},
      {"MenuPrint", &TMainActions::MenuPrint},
      {"MenuExportMapAttach", &TMainActions::MenuExportMapAttach},
      {"MenuCut", &TMainActions::MenuCut},
      {"MenuCopy", &TMainActions::MenuCopy},
      {"MenuDelete", &TMainActions::MenuDelete},
      {"MenuPopFrameImage", &TMainActions::MenuPopFrameImage},
      {"MenuQuickInsert", &TMainActions::MenuQuickInsert},
      {"MenuMapQuickInsert", &TMainActions::MenuMapQuickInsert},
      {"ButtonSpeak", &TMainActions::ButtonSpeak},
      {"MenuSearchItalian", &TMainActions::MenuSearchItalian},
      {"MenuSearchEnglish", &TMainActions::MenuSearchEnglish},
      {"MenuDeleteTable", &TMainActions::MenuDeleteTable},
      {"MenuAdaptRows", &TMainActions::MenuAdaptRows},
      {"MenuAdaptColumns", &TMainActions::MenuAdaptColumns},
      {"MenuAddRow", &TMainActions::MenuAddRow},
      {"MenuAddColumn", &TMainActions::MenuAddColumn},
      {"MenuAddRowEnd", &TMainActions::MenuAddRowEnd},
      {"MenuAddColumnEnd", &TMainActions::MenuAddColumnEnd},
      {"MenuDeleteRow", &TMainActions::MenuDeleteRow},
      {"MenuDeleteColumn", &TMainActions::MenuDeleteColumn},
      {"MenuMapCut", &TMainActions::MenuMapCut},
      {"MenuMapCopy", &TMainActions::MenuMapCopy},
      {"MenuPopCopyImage", &TMainActions::MenuPopCopyImage},
      {"MenuPopEditText", &TMainActions::MenuPopEditText},
      {"MenuPopLinkObject", &TMainActions::MenuPopLinkObject},
      {"MenuPopBreak", &TMainActions::MenuPopBreak},
      {"MenuTabInsertTable", &TMainActions::MenuTabInsertTable},
      {"MenuTabDeleteTable", &TMainActions::MenuTabDeleteTable},
      {"MenuTabAdaptRows", &TMainActions::MenuTabAdaptRows},
      {"MenuTabAdaptColumns", &TMainActions::MenuTabAdaptColumns},
      {"MenuTabAddRow", &TMainActions::MenuTabAddRow},
      {"MenuTabAddColumn", &TMainActions::MenuTabAddColumn},
      {"MenuTabAddRowEnd", &TMainActions::MenuTabAddRowEnd},
      {"MenuTabAddColumnEnd", &TMainActions::MenuTabAddColumnEnd},
      {"MenuTabDeleteRow", &TMainActions::MenuTabDeleteRow},
      {"MenuTabDeleteColumn", &TMainActions::MenuTabDeleteColumn},
      {"MenuPopSetDefObj", &TMainActions::MenuPopSetDefObj},
      {"MenuPopPaste", &TMainActions::MenuPopPaste},
  };
  return members;
}

// Walks ActionMembers and stops with the missing name, for example "nodewise: the main window made
// no action MenuPopBreak" if CreatePopupMenu had not registered that entry.
void TFormMaps::CheckActions() const {
  for (const auto& [name, member] : ActionMembers())
    if (!(Acts.*member))
      qFatal("nodewise: the main window made no action %s", name);
}

void TFormMaps::CreateActions() {
  // Every command starts with an empty caption; LocalizeUI sets them by object name.
  const auto A = [this](const char* name, const char* icon, const QKeySequence& key,
                        std::function<void()> handler) {
    return AddAction(QLatin1String(name), QLatin1String(icon), QString(), key, std::move(handler));
  };
  // File
  A("MenuNew", "document-new", QKeySequence::New, [this] { NewMap(true, QString()); });
  A("MenuOpen", "document-open", QKeySequence::Open, [this] { OpenCommand(); });
  A("MenuSave", "document-save", QKeySequence::Save, [this] {
    AutoSaveTimer->stop();
    SaveMap(CurrentMap(), false);
    AutoSaveTimer->start();
    SetCaption();
  });
  A("MenuSaveAs", "document-save-as", QKeySequence(QStringLiteral("Ctrl+Shift+S")), [this] {
    AutoSaveTimer->stop();
    SaveMap(CurrentMap(), true);
    AutoSaveTimer->start();
    SetCaption();
  });
  QAction* closeMap = A("MenuClose", "document-close", QKeySequence(QStringLiteral("Ctrl+F4")),
                        [this] { CloseCurrentMap(); });
  closeMap->setShortcuts(
      {QKeySequence(QStringLiteral("Ctrl+F4")), QKeySequence(QStringLiteral("Ctrl+W"))});
  A("MenuExport", "document-export", {}, [this] { ExportImage(); });
  A("MenuPrint", "document-print", QKeySequence::Print, [this] { PrintCommand(); });
  A("MenuPublishRtf", "x-office-document", {}, [this] { PublishCommand(pkRtf); });
  A("MenuPublishPdf", "application-pdf", {}, [this] { PublishCommand(pkPdf); });
  A("MenuPublishReadAlong", "text-html", {}, [this] { PublishCommand(pkReadAlong); });
  A("MenuExportMapAttach", "document-export", {}, [this] { ExportMapAttach(); });
  A("MenuProperties", "document-properties", {}, [this] { ShowProperties(); });
  A("MenuExit", "application-exit", QKeySequence(QStringLiteral("Ctrl+Q")), [this] { close(); });

  // Edit
  A("MenuUndo", "edit-undo", QKeySequence::Undo, [this] {
    CurrentMap()->Undo();
    EndLinking();
    Repaint();
  });
  QAction* redo = A("MenuRedo", "edit-redo", QKeySequence(QStringLiteral("Ctrl+Y")), [this] {
    CurrentMap()->Redo();
    EndLinking();
    Repaint();
  });
  redo->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence::Redo});
  A("MenuCut", "edit-cut", QKeySequence::Cut, [this] {
    CurrentMap()->CopySelection();
    CurrentMap()->DeleteSelection();
    AfterChange(true);
  });
  A("MenuCopy", "edit-copy", QKeySequence::Copy, [this] { CurrentMap()->CopySelection(); });
  A("MenuPaste", "edit-paste", QKeySequence::Paste, [this] {
    // Pastes at the controller's last point and differs from MenuMapPaste only in the flag passed
    // to AfterChange.
    CurrentMap()->Paste(FController->LastPoint().x(), FController->LastPoint().y());
    AfterChange(false);
  });
  A("MenuDelete", "edit-delete", {}, [this] { DeleteCommand(); });
  A("MenuSelectAllObjects", "edit-select-all", QKeySequence(QStringLiteral("Ctrl+A")), [this] {
    CurrentMap()->SelectAllObjects();
    Repaint();
  });
  A("MenuSelectAllArrows", "", QKeySequence(QStringLiteral("Ctrl+F")), [this] {
    CurrentMap()->SelectAllArrows();
    Repaint();
  });
  A("MenuResetSelection", "edit-select-none", QKeySequence(QStringLiteral("Ctrl+Alt+A")), [this] {
    CurrentMap()->ResetSelection();
    Repaint();
  });

  // View
  QAction* links = A("MenuShowLinks", "", QKeySequence(Qt::Key_F4), [this] {
    // Checkable actions toggle before triggered is emitted, so isChecked already holds the new
    // state. It goes to every open map, not just the current one.
    const bool show = Acts.MenuShowLinks->isChecked();
    for (auto& map : Maps())
      map->ShowLinks = show;
    Repaint();
  });
  links->setCheckable(true);
  links->setChecked(true);
  // The four zoom actions pass 0 to 3 to ZoomCommand in the order they are made here.
  QAction* zoomIn =
      A("MenuZoomIn", "zoom-in", QKeySequence(Qt::Key_F5), [this] { ZoomCommand(0); });
  zoomIn->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence::ZoomIn});
  QAction* zoomOut =
      A("MenuZoomOut", "zoom-out", QKeySequence(Qt::Key_F6), [this] { ZoomCommand(1); });
  zoomOut->setShortcuts({QKeySequence(Qt::Key_F6), QKeySequence::ZoomOut});
  A("MenuFit", "zoom-fit-best", QKeySequence(Qt::Key_F7), [this] { ZoomCommand(2); });
  A("MenuZoom1To1", "zoom-original", QKeySequence(Qt::Key_F8), [this] { ZoomCommand(3); });
  A("MenuFullScreen", "view-fullscreen", QKeySequence(Qt::Key_F11), [this] { FullScreen(); });
  A("MenuSlideShow", "view-presentation", QKeySequence(Qt::SHIFT | Qt::Key_F11),
    [this] { SlideShow(); });

  // Tables
  A("MenuInsertTable", "insert-table", {}, [this] { InsertTable(); });
  // TableCommand receives 0 to 8, one code per table action in the order listed here.
  A("MenuAddRow", "edit-table-insert-row-above", {}, [this] { TableCommand(0); });
  A("MenuAddRowEnd", "edit-table-insert-row-below", {}, [this] { TableCommand(1); });
  A("MenuAddColumn", "edit-table-insert-column-left", {}, [this] { TableCommand(2); });
  A("MenuAddColumnEnd", "edit-table-insert-column-right", {}, [this] { TableCommand(3); });
  A("MenuDeleteTable", "edit-table-delete", {}, [this] { TableCommand(4); });
  A("MenuDeleteRow", "edit-table-delete-row", {}, [this] { TableCommand(5); });
  A("MenuDeleteColumn", "edit-table-delete-column", {}, [this] { TableCommand(6); });
  A("MenuAdaptRows", "", {}, [this] { TableCommand(7); });
  A("MenuAdaptColumns", "", {}, [this] { TableCommand(8); });

  // Tools and help
  A("MenuQuickInsert", "", {}, [this] { StartQuickInsert(QString()); });
  A("MenuAbout", "help-about", {}, [this] { ShowAbout(); });

  // Tool bar and panel commands of their own
  QAction* hand = A("ButtonHand", "transform-browse", {},
                    [this] { SetHandMode(Acts.ButtonHand->isChecked()); });
  hand->setCheckable(true);
  QAction* layout = A("ButtonLayout", "view-split-left-right", {},
                      [this] { PanelRight->setVisible(Acts.ButtonLayout->isChecked()); });
  layout->setCheckable(true);
  // Starts checked, matching the right panel, which starts visible.
  layout->setChecked(true);
  A("ButtonMap", "node-add", QKeySequence(QStringLiteral("Ctrl+Return")),
    [this] { AddNodeCommand(); });
  QAction* linkButton =
      A("ButtonLink", "draw-connector", {}, [this] { SetLinkMode(Acts.ButtonLink->isChecked()); });
  linkButton->setCheckable(true);

  // Popup-only commands
  A("MenuLinkObject", "draw-connector", {}, [this] {
    // setChecked emits no triggered signal, so link mode is set explicitly.
    Acts.ButtonLink->setChecked(true);
    SetLinkMode(true);
  });
  A("MenuFrameImage", "", {}, [this] {
    // Only the flag of the object GetSelectedObject returns is read and inverted. It is then
    // written to the whole selection with only Change_FrameImage set in the mask, so other
    // parameters stay as they are; a framed object there unframes every selected object.
    if (TMapObj* obj = CurrentMap()->GetSelectedObject()) {
      TObjParams p = obj->Params;
      p.FrameImage = !p.FrameImage;
      TObjParamsMask m;
      m.Change_FrameImage = true;
      CurrentMap()->ApplyToObjSelection(p, m);
      AfterChange(true);
    }
  });
  // Acts.MenuFrameImage is already set here, since A registered it just above.
  Acts.MenuFrameImage->setCheckable(true);
  A("MenuMapCopyImage", "", {}, [this] { CopyImage(); });
  A("MenuMapEditText", "document-edit", {}, [this] { EditSelection(); });
  A("MenuMapBreak", "", {}, [this] {
    CurrentMap()->BreakCurrentArrow();
    AfterChange(true);
  });
  A("MenuSetDefObj", "", {}, [this] { SetAsDefaultObject(); });
  A("MenuMapPaste", "edit-paste", {}, [this] {
    CurrentMap()->Paste(FController->LastPoint().x(), FController->LastPoint().y());
    AfterChange(true);
  });

  CreateSpeechCommands();
}

void TFormMaps::CreateMenus() {
  const auto add = [this](QMenu* menu, const char* name) {
    menu->addAction(Action(QLatin1String(name)));
  };
  // Menu titles start empty and are set by LocalizeUI through the object names; an empty name in
  // the lists below stands for a separator.
  QMenu* file = menuBar()->addMenu(QString());
  file->setObjectName(QStringLiteral("MenuFile"));
  add(file, "MenuNew");
  add(file, "MenuOpen");
  // Filled later by RebuildRecentMenu.
  MenuRecent = file->addMenu(AppIcon(QStringLiteral("document-open-recent")), QString());
  MenuRecent->setObjectName(QStringLiteral("MenuRecent"));
  file->addSeparator();
  add(file, "MenuSave");
  add(file, "MenuSaveAs");
  add(file, "MenuClose");
  file->addSeparator();
  add(file, "MenuPrint");
  QMenu* publish = file->addMenu(QString());
  publish->setObjectName(QStringLiteral("MenuPublish"));
  for (const char* n : {"MenuPublishRtf", "MenuPublishPdf", "MenuPublishReadAlong"})
    add(publish, n);
  file->addSeparator();
  add(file, "MenuExport");
  add(file, "MenuExportMapAttach");
  add(file, "MenuProperties");
  file->addSeparator();
  add(file, "MenuExit");

  QMenu* edit = menuBar()->addMenu(QString());
  edit->setObjectName(QStringLiteral("MenuEdit"));
  for (const char* n :
       {"MenuUndo", "MenuRedo", "", "MenuCut", "MenuCopy", "MenuPaste", "MenuDelete", "",
        "MenuSelectAllObjects", "MenuSelectAllArrows", "MenuResetSelection"}) {
    if (*n)
      add(edit, n);
    else
      edit->addSeparator();
  }

  QMenu* view = menuBar()->addMenu(QString());
  view->setObjectName(QStringLiteral("MenuView"));
  for (const char* n : {"MenuZoomIn", "MenuZoomOut", "MenuFit", "MenuZoom1To1", "", "ButtonHand",
                        "ButtonLayout", "MenuShowLinks", "", "MenuFullScreen", "MenuSlideShow"}) {
    if (*n)
      add(view, n);
    else
      view->addSeparator();
  }

  MenuTables = menuBar()->addMenu(QString());
  MenuTables->setObjectName(QStringLiteral("MenuTables"));
  for (const char* n : {"MenuInsertTable", "", "MenuAddRow", "MenuAddRowEnd", "MenuAddColumn",
                        "MenuAddColumnEnd", "", "MenuDeleteTable", "", "MenuDeleteRow",
                        "MenuDeleteColumn", "", "MenuAdaptRows", "MenuAdaptColumns"}) {
    if (*n)
      add(MenuTables, n);
    else
      MenuTables->addSeparator();
  }
  // The Tables menu brings its entries' states up to date just before it opens.
  connect(MenuTables, &QMenu::aboutToShow, this, &TFormMaps::UpdateTablesMenu);

  QMenu* tools = menuBar()->addMenu(QString());
  tools->setObjectName(QStringLiteral("MenuTools"));
  add(tools, "ButtonMap");
  add(tools, "ButtonLink");
  add(tools, "MenuQuickInsert");
  tools->addSeparator();
  add(tools, "ButtonSpeak");
  tools->addMenu(MenuSetLanguage);

  QMenu* help = menuBar()->addMenu(QString());
  help->setObjectName(QStringLiteral("MenuHelpQM"));
  add(help, "MenuAbout");
}

// A fixed tool bar with icon-only 24-pixel buttons and no context menu, so the user cannot move,
// float or hide it from there.
void TFormMaps::CreateToolBar() {
  QToolBar* bar = addToolBar(QString());
  bar->setObjectName(QStringLiteral("ToolBar"));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setIconSize(QSize(24, 24));
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  // The tool bar makes its own button for each action; renaming that button is what lets
  // LocalizeUI give it a tool tip by name, as ButtonNew for MenuNew.
  const auto button = [this, bar](const char* action, const char* name) {
    bar->addAction(Action(QLatin1String(action)));
    if (QWidget* w = bar->widgetForAction(Action(QLatin1String(action)))) {
      w->setObjectName(QLatin1String(name));
      w->setFocusPolicy(Qt::NoFocus);
    }
  };
  button("MenuNew", "ButtonNew");
  button("MenuOpen", "ButtonOpen");
  button("MenuSave", "ButtonSave");
  button("MenuPrint", "ButtonPrint");
  bar->addSeparator();
  button("MenuDelete", "ButtonErase");
  button("MenuCopy", "ButtonCopy");
  button("MenuPaste", "ButtonPaste");
  button("MenuUndo", "ButtonUndo");
  button("MenuRedo", "ButtonRedo");
  bar->addSeparator();
  button("MenuZoomIn", "ButtonZoomIn");
  button("MenuZoomOut", "ButtonZoomOut");
  button("MenuFit", "ButtonZoomMap");
  button("MenuZoom1To1", "ButtonZoomOne");
  button("ButtonHand", "ButtonHand");
  bar->addSeparator();
  button("ButtonSpeak", "ButtonSpeak");
  button("MenuFullScreen", "ButtonFullscreen");
  button("MenuSlideShow", "ButtonSlideShow");
  // An expanding spacer pushes the layout button to the far end of the bar.
  auto* spacer = new QWidget(bar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar->addWidget(spacer);
  button("ButtonLayout", "ButtonLayout");
}

void TFormMaps::CreateLeftPanel() {
  PanelLeft = new QWidget(this);
  PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
  auto* box = new QVBoxLayout(PanelLeft);
  box->setContentsMargins(2, 4, 2, 4);
  box->setSpacing(2);
  // Each button takes its action as default action, so it runs the action and shows its checked
  // and enabled state.
  for (const char* name : {"ButtonMap", "ButtonLink"}) {
    auto* b = PanelButton(PanelLeft, QLatin1String(name), QIcon());
    b->setDefaultAction(Action(QLatin1String(name)));
    b->setObjectName(QLatin1String(name));
    box->addWidget(b);
  }
  box->addWidget(PanelSeparator(PanelLeft));
  auto* tab = PanelButton(PanelLeft, QStringLiteral("ButtonTab"), QIcon());
  // Acts.MenuInsertTable must exist already, which holds because CreateActions runs before
  // CreateCentre.
  tab->setDefaultAction(Acts.MenuInsertTable);
  tab->setObjectName(QStringLiteral("ButtonTab"));
  box->addWidget(tab);
  box->addWidget(PanelSeparator(PanelLeft));
  // The picture strip takes the rest of the panel (CreateImageLibraryUI).
}

// Builds four shape buttons, then the text-position, pen-width and arrow menu buttons, three font
// buttons and the two stacking buttons, with separators between the groups.
void TFormMaps::CreateRightPanel() {
  PanelRight = new QWidget(this);
  PanelRight->setObjectName(QStringLiteral("PanelRight"));
  auto* box = new QVBoxLayout(PanelRight);
  box->setContentsMargins(2, 4, 2, 4);
  box->setSpacing(2);

  const struct {
    const char* Name;
    const char* Icon;
    int Type;
  } shapes[] = {{"ButtonRectangle", "draw-rectangle", otRectangle},
                {"ButtonRounded", "draw-rectangle-rounded", otRoundRect},
                {"ButtonEllipse", "draw-ellipse", otEllipse},
                {"ButtonFont", "draw-text", otTextOnly}};
  // Every panel button hides an open quick edit before running, as commands made by AddAction do.
  for (const auto& s : shapes) {
    auto* b = PanelButton(PanelRight, QLatin1String(s.Name), AppIcon(QLatin1String(s.Icon)));
    const int type = s.Type;
    connect(b, &QToolButton::clicked, this, [this, type] {
      HideQuickEdit();
      ApplyShape(type);
    });
    box->addWidget(b);
  }
  box->addWidget(PanelSeparator(PanelRight));

  // The three menu buttons: a click applies the button's value, the arrow picks another.
  const auto menuButton = [this, box](const char* name, QIcon (*glyph)(int), int& tag,
                                      std::initializer_list<std::pair<const char*, int>> items,
                                      void (TFormMaps::*apply)(int)) {
    // Clicking the main part reapplies the stored value. Picking an entry stores its value,
    // redraws the button's glyph and applies it: MenuUnder sets TextPosTag to 2 and calls
    // ApplyTextPos(2), and later clicks apply 2 again. Entries are registered so LocalizeUI
    // captions them.
    auto* b = PanelButton(PanelRight, QLatin1String(name), glyph(tag));
    // MenuButtonPopup splits the button: the main part emits clicked and the arrow part opens the
    // menu.
    b->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(b);
    for (const auto& [itemName, itemValue] : items) {
      const int value = itemValue; // clang before 16 cannot capture a structured binding
      QAction* a = menu->addAction(glyph(value), QString());
      a->setObjectName(QLatin1String(itemName));
      Register(QLatin1String(itemName), a);
      // tag is held by reference and must outlive the button, while value is copied for each
      // entry.
      connect(a, &QAction::triggered, this, [this, b, glyph, &tag, value, apply] {
        HideQuickEdit();
        tag = value;
        b->setIcon(glyph(value));
        (this->*apply)(value);
      });
    }
    b->setMenu(menu);
    connect(b, &QToolButton::clicked, this, [this, &tag, apply] {
      HideQuickEdit();
      (this->*apply)(tag);
    });
    box->addWidget(b);
    return b;
  };
  ButtonTextPos =
      menuButton("ButtonTextPos", &TextPosGlyph, TextPosTag,
                 {{"MenuInside", 1}, {"MenuUnder", 2}, {"MenuOver", 3}, {"MenuEmpty", 0}},
                 &TFormMaps::ApplyTextPos);
  ButtonPenWidth = menuButton(
      "ButtonPenWidth", &PenWidthGlyph, PenWidthTag,
      {{"MenuPenWidth1", 0}, {"MenuPenWidth2", 1}, {"MenuPenWidth3", 2}, {"MenuPenWidth4", 3}},
      &TFormMaps::ApplyPenWidth);
  ButtonArrows = menuButton(
      "ButtonArrows", &ArrowsGlyph, ArrowsTag,
      {{"MenuArrowNone", 0}, {"MenuArrowRight", 1}, {"MenuArrowLeft", 2}, {"MenuArrowBoth", 3}},
      &TFormMaps::ApplyArrows);
  box->addWidget(PanelSeparator(PanelRight));

  const struct {
    const char* Name;
    const char* Icon;
    int Which;
  } fonts[] = {{"ButtonBigger", "format-font-size-more", 0},
               {"ButtonSmaller", "format-font-size-less", 1},
               {"ButtonCase", "format-text-uppercase", 2}};
  // The font buttons pass 0, 1 and 2 to ApplyFontCommand, in the order listed above.
  for (const auto& f : fonts) {
    auto* b = PanelButton(PanelRight, QLatin1String(f.Name), AppIcon(QLatin1String(f.Icon)));
    const int which = f.Which;
    connect(b, &QToolButton::clicked, this, [this, which] {
      HideQuickEdit();
      ApplyFontCommand(which);
    });
    box->addWidget(b);
  }
  box->addWidget(PanelSeparator(PanelRight));
  auto* top = PanelButton(PanelRight, QStringLiteral("ButtonOnTop"),
                          AppIcon(QStringLiteral("object-order-front")));
  connect(top, &QToolButton::clicked, this, [this] {
    HideQuickEdit();
    StackCommand(true);
  });
  box->addWidget(top);
  auto* back = PanelButton(PanelRight, QStringLiteral("ButtonToBack"),
                           AppIcon(QStringLiteral("object-order-back")));
  connect(back, &QToolButton::clicked, this, [this] {
    HideQuickEdit();
    StackCommand(false);
  });
  box->addWidget(back);
  // The stretch keeps the buttons packed at the top.
  box->addStretch(1);
}

// Lays out the left panel, then a column with the tab bar over the canvas and its scroll bars,
// then the right panel; the centre column takes the spare width.
void TFormMaps::CreateCentre() {
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("Central"));
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  CreateLeftPanel();
  row->addWidget(PanelLeft);

  auto* centre = new QWidget(central);
  auto* column = new QVBoxLayout(centre);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  TabControl = new QTabBar(centre);
  TabControl->setObjectName(QStringLiteral("TabControl"));
  TabControl->setTabsClosable(true);
  TabControl->setDocumentMode(true);
  TabControl->setExpanding(false);
  TabControl->setUsesScrollButtons(true);
  TabControl->setElideMode(Qt::ElideNone);
  TabControl->setFocusPolicy(Qt::NoFocus);
  connect(TabControl, &QTabBar::currentChanged, this, [this](int index) {
    // Reacts only when the new tab holds a map other than the current one, so selecting the tab of
    // the already current map does nothing; index -1, sent when no tab remains, is ignored.
    if (index >= 0 && index < FMaps->Count() && FMaps->At(index) != CurrentMap())
      TabControlChange();
  });
  // The close button always closes the current tab: a click on another tab's button first
  // makes that tab current.
  connect(TabControl, &QTabBar::tabCloseRequested, this, [this](int index) {
    HideQuickEdit();
    if (index != TabControl->currentIndex())
      SelectTab(index);
    CloseCurrentMap();
  });
  column->addWidget(TabControl);

  auto* area = new QWidget(centre);
  auto* grid = new QGridLayout(area);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  PaintBox = new TMapCanvas(*FController, area);
  PaintBox->setAcceptDrops(true);
  // The canvas and the quick editor both pass their events through this window's event filter.
  PaintBox->installEventFilter(this);
  // Command states are recomputed after every paint of the canvas.
  PaintBox->OnPainted = [this] { UpdateCommandStates(); };
  ScrollV = new QScrollBar(Qt::Vertical, area);
  ScrollV->setObjectName(QStringLiteral("ScrollV"));
  ScrollH = new QScrollBar(Qt::Horizontal, area);
  ScrollH->setObjectName(QStringLiteral("ScrollH"));
  for (QScrollBar* bar : {ScrollH, ScrollV}) {
    // Scroll bars never take focus, so clicking them leaves keyboard focus where it was.
    bar->setFocusPolicy(Qt::NoFocus);
    // A step of 1000 and a page of 10000, in the units SetViewPosition receives.
    bar->setSingleStep(1000);
    bar->setPageStep(10000);
  }
  connect(ScrollH, &QScrollBar::valueChanged, this, [this](int value) {
    // A true "updating" property on the bar makes the change be ignored, so a value set by code
    // does not feed back into the view; KeepViewPosition leaves the other axis as it is.
    if (!CurrentMap() || ScrollH->property("updating").toBool())
      return;
    HideQuickEdit();
    CurrentMap()->SetViewPosition(value, TMap::KeepViewPosition);
    PaintBox->update();
  });
  connect(ScrollV, &QScrollBar::valueChanged, this, [this](int value) {
    if (!CurrentMap() || ScrollV->property("updating").toBool())
      return;
    HideQuickEdit();
    CurrentMap()->SetViewPosition(TMap::KeepViewPosition, value);
    PaintBox->update();
  });
  // Canvas at the top left, vertical bar to its right, horizontal bar below it.
  grid->addWidget(PaintBox, 0, 0);
  grid->addWidget(ScrollV, 0, 1);
  grid->addWidget(ScrollH, 1, 0);
  column->addWidget(area, 1);

  // A child of the canvas, so it is placed in canvas coordinates and hidden with it.
  EditQuick = new TQuickEdit(PaintBox);
  EditQuick->setObjectName(QStringLiteral("EditQuick"));
  EditQuick->hide();
  EditQuick->setEnabled(false);
  EditQuick->installEventFilter(this);

  row->addWidget(centre, 1);
  CreateRightPanel();
  row->addWidget(PanelRight);
  setCentralWidget(central);
}

// Builds the colour part of the status bar: two checkable colour buttons, the palette, and a
// permanent zoom label at the right end.
void TFormMaps::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  // Exclusive group: exactly one of the two colour buttons is checked, the foreground one at
  // start.
  auto* colours = new QButtonGroup(this);
  colours->setExclusive(true);
  ButtonForeground = PanelButton(bar, QStringLiteral("ButtonForeground"), QIcon());
  ButtonBackground = PanelButton(bar, QStringLiteral("ButtonBackground"), QIcon());
  for (QToolButton* b : {ButtonForeground, ButtonBackground}) {
    b->setCheckable(true);
    b->setIconSize(QSize(22, 22));
    colours->addButton(b);
    bar->addWidget(b);
  }
  ButtonForeground->setChecked(true);
  connect(ButtonForeground, &QToolButton::clicked, this, [this] { ColorButtonClicked(true); });
  connect(ButtonBackground, &QToolButton::clicked, this, [this] { ColorButtonClicked(false); });
  PanelColors = new TColorPalette(bar);
  // A palette click goes to PaletteClicked with the colour, or clNone for the no-colour swatch.
  PanelColors->OnColor = [this](TColor c) { PaletteClicked(c); };
  bar->addWidget(PanelColors);
  auto* zoom = new QLabel(bar);
  zoom->setObjectName(QStringLiteral("ZoomLabel"));
  bar->addPermanentWidget(zoom);
}

// Each entry is a separate action that copies its command's icon and checkability and forwards
// triggered to it, so the popup entry and its command are named, captioned and held in Acts apart.
// A null name is a separator.
void TFormMaps::CreatePopupMenu() {
  PopupMap = new QMenu(this);
  PopupMap->setObjectName(QStringLiteral("PopupMap"));
  const struct {
    const char* Name;
    const char* Action; // the command it runs
  } items[] = {{"MenuTabInsertTable", "MenuInsertTable"},
               {"MenuTabDeleteTable", "MenuDeleteTable"},
               {"MenuTabAddRow", "MenuAddRow"},
               {"MenuTabAddRowEnd", "MenuAddRowEnd"},
               {"MenuTabAddColumn", "MenuAddColumn"},
               {"MenuTabAddColumnEnd", "MenuAddColumnEnd"},
               {"MenuTabDeleteRow", "MenuDeleteRow"},
               {"MenuTabDeleteColumn", "MenuDeleteColumn"},
               {"MenuTabAdaptRows", "MenuAdaptRows"},
               {"MenuTabAdaptColumns", "MenuAdaptColumns"},
               {nullptr, nullptr},
               {"MenuPopLinkObject", "MenuLinkObject"},
               {nullptr, nullptr},
               {"MenuPopFrameImage", "MenuFrameImage"},
               {nullptr, nullptr},
               {"MenuMapCut", "MenuCut"},
               {"MenuMapCopy", "MenuCopy"},
               {"MenuPopCopyImage", "MenuMapCopyImage"},
               {"MenuPopPaste", "MenuMapPaste"},
               {nullptr, nullptr},
               {"MenuMapQuickInsert", "MenuQuickInsert"},
               {"MenuPopEditText", "MenuMapEditText"},
               {"MenuPopBreak", "MenuMapBreak"},
               {nullptr, nullptr},
               {"MenuPopSetDefObj", "MenuSetDefObj"}};
  for (const auto& item : items) {
    if (!item.Name) {
      PopupMap->addSeparator();
      continue;
    }
    QAction* target = Action(QLatin1String(item.Action));
    // Every target is made in CreateActions, which runs first; a missing one stops the program.
    if (!target)
      qFatal("nodewise: the popup menu names no action %s", item.Action);
    // The entry starts with no text; LocalizeUI captions it under its own name.
    QAction* a = PopupMap->addAction(target->icon(), QString());
    a->setObjectName(QLatin1String(item.Name));
    a->setCheckable(target->isCheckable());
    // trigger on a checkable target toggles it and then emits its triggered signal, so its handler
    // sees the new state.
    connect(a, &QAction::triggered, target, &QAction::trigger);
    Register(QLatin1String(item.Name), a);
  }
}

// Sets every visible text from Loc: menu titles, action captions, tool tips and the window title.
// All lookups go by object name, so an object renamed without these tables keeps no translated
// text.
void TFormMaps::LocalizeUI() {
  // Names with no registered action are skipped without a message.
  const auto caption = [this](const char* name, const TLocKey& key) {
    if (QAction* a = Action(QLatin1String(name)))
      a->setText(Loc.GetString(key)); // locale: dynamic key
  };
  const struct {
    const char* Name;
    TLocKey Key;
  } menus[] = {
      {"MenuFile", TLocKey{u"Map"_s, u"2"_s}},        {"MenuEdit", TLocKey{u"Map"_s, u"9"_s}},
      {"MenuView", TLocKey{u"Map"_s, u"16"_s}},       {"MenuTables", TLocKey{u"Map"_s, u"75"_s}},
      {"MenuTools", TLocKey{u"Map"_s, u"20"_s}},      {"MenuHelpQM", TLocKey{u"Map"_s, u"26"_s}},
      {"MenuPublish", TLocKey{u"Publish"_s, u"1"_s}},
  };
  // Menus are looked up among the menu bar's children by object name; one not found keeps its
  // title.
  for (const auto& m : menus)
    if (auto* menu = menuBar()->findChild<QMenu*>(QLatin1String(m.Name)))
      menu->setTitle(Loc.GetString(m.Key)); // locale: dynamic key
  MenuRecent->setTitle(Loc.GetString(u"Map"_s, u"50"_s));

  const struct {
    const char* Name;
    TLocKey Key;
  } captions[] = {
      {"MenuNew", TLocKey{u"Map"_s, u"3"_s}},
      {"MenuOpen", TLocKey{u"Map"_s, u"4"_s}},
      {"MenuSave", TLocKey{u"Map"_s, u"5"_s}},
      {"MenuSaveAs", TLocKey{u"Map"_s, u"6"_s}},
      {"MenuClose", TLocKey{u"Map"_s, u"7"_s}},
      {"MenuExit", TLocKey{u"Map"_s, u"8"_s}},
      {"MenuUndo", TLocKey{u"Map"_s, u"10"_s}},
      {"MenuRedo", TLocKey{u"Map"_s, u"11"_s}},
      {"MenuCut", TLocKey{u"Map"_s, u"12"_s}},
      {"MenuCopy", TLocKey{u"Map"_s, u"13"_s}},
      {"MenuPaste", TLocKey{u"Map"_s, u"14"_s}},
      {"MenuDelete", TLocKey{u"Map"_s, u"15"_s}},
      {"MenuZoomIn", TLocKey{u"Map"_s, u"17"_s}},
      {"MenuZoomOut", TLocKey{u"Map"_s, u"18"_s}},
      {"MenuFit", TLocKey{u"Map"_s, u"19"_s}},
      {"MenuInside", TLocKey{u"Map"_s, u"28"_s}},
      {"MenuUnder", TLocKey{u"Map"_s, u"29"_s}},
      {"MenuOver", TLocKey{u"Map"_s, u"30"_s}},
      {"MenuEmpty", TLocKey{u"Map"_s, u"31"_s}},
      {"MenuPenWidth1", TLocKey{u"Map"_s, u"32"_s}},
      {"MenuPenWidth2", TLocKey{u"Map"_s, u"33"_s}},
      {"MenuPenWidth3", TLocKey{u"Map"_s, u"34"_s}},
      {"MenuPenWidth4", TLocKey{u"Map"_s, u"35"_s}},
      {"MenuArrowNone", TLocKey{u"Map"_s, u"36"_s}},
      {"MenuArrowRight", TLocKey{u"Map"_s, u"37"_s}},
      {"MenuArrowLeft", TLocKey{u"Map"_s, u"38"_s}},
      {"MenuArrowBoth", TLocKey{u"Map"_s, u"39"_s}},
      {"MenuExport", TLocKey{u"Map"_s, u"41"_s}},
      {"MenuPrint", TLocKey{u"Map"_s, u"45"_s}},
      {"MenuPublishRtf", TLocKey{u"Publish"_s, u"2"_s}},
      {"MenuPublishPdf", TLocKey{u"Publish"_s, u"3"_s}},
      {"MenuPublishReadAlong", TLocKey{u"Publish"_s, u"4"_s}},
      {"MenuZoom1To1", TLocKey{u"Map"_s, u"42"_s}},
      {"MenuFullScreen", TLocKey{u"Map"_s, u"43"_s}},
      {"MenuSlideShow", TLocKey{u"Map"_s, u"56"_s}},
      {"MenuSelectAllObjects", TLocKey{u"Map"_s, u"46"_s}},
      {"MenuSelectAllArrows", TLocKey{u"Map"_s, u"47"_s}},
      {"MenuResetSelection", TLocKey{u"Map"_s, u"48"_s}},
      {"MenuProperties", TLocKey{u"Map"_s, u"49"_s}},
      {"MenuShowLinks", TLocKey{u"Map"_s, u"52"_s}},
      {"MenuAbout", TLocKey{u"Map"_s, u"67"_s}},
      {"MenuExportMapAttach", TLocKey{u"Map"_s, u"68"_s}},
      {"MenuQuickInsert", TLocKey{u"Map"_s, u"71"_s}},
      {"MenuInsertTable", TLocKey{u"Map"_s, u"76"_s}},
      {"MenuAddRow", TLocKey{u"Map"_s, u"77"_s}},
      {"MenuAddRowEnd", TLocKey{u"Map"_s, u"78"_s}},
      {"MenuAddColumn", TLocKey{u"Map"_s, u"79"_s}},
      {"MenuAddColumnEnd", TLocKey{u"Map"_s, u"80"_s}},
      {"MenuDeleteRow", TLocKey{u"Map"_s, u"81"_s}},
      {"MenuDeleteColumn", TLocKey{u"Map"_s, u"82"_s}},
      {"MenuAdaptRows", TLocKey{u"Map"_s, u"83"_s}},
      {"MenuAdaptColumns", TLocKey{u"Map"_s, u"84"_s}},
      {"MenuDeleteTable", TLocKey{u"Map"_s, u"86"_s}},
      {"MenuMapCut", TLocKey{u"PopUp"_s, u"1"_s}},
      {"MenuMapCopy", TLocKey{u"PopUp"_s, u"2"_s}},
      {"MenuPopPaste", TLocKey{u"PopUp"_s, u"3"_s}},
      {"MenuMapPaste", TLocKey{u"PopUp"_s, u"3"_s}},
      {"MenuPopEditText", TLocKey{u"PopUp"_s, u"4"_s}},
      {"MenuMapEditText", TLocKey{u"PopUp"_s, u"4"_s}},
      {"MenuPopBreak", TLocKey{u"PopUp"_s, u"6"_s}},
      {"MenuMapBreak", TLocKey{u"PopUp"_s, u"6"_s}},
      {"MenuPopSetDefObj", TLocKey{u"PopUp"_s, u"9"_s}},
      {"MenuSetDefObj", TLocKey{u"PopUp"_s, u"9"_s}},
      {"MenuPopCopyImage", TLocKey{u"PopUp"_s, u"10"_s}},
      {"MenuMapCopyImage", TLocKey{u"PopUp"_s, u"10"_s}},
      {"MenuPopFrameImage", TLocKey{u"PopUp"_s, u"13"_s}},
      {"MenuFrameImage", TLocKey{u"PopUp"_s, u"13"_s}},
      {"MenuMapQuickInsert", TLocKey{u"PopUp"_s, u"16"_s}},
      {"MenuPopLinkObject", TLocKey{u"PopUp"_s, u"18"_s}},
      {"MenuLinkObject", TLocKey{u"PopUp"_s, u"18"_s}},
      {"MenuTabAddRow", TLocKey{u"PopUp"_s, u"19"_s}},
      {"MenuTabAddRowEnd", TLocKey{u"PopUp"_s, u"20"_s}},
      {"MenuTabAddColumn", TLocKey{u"PopUp"_s, u"21"_s}},
      {"MenuTabAddColumnEnd", TLocKey{u"PopUp"_s, u"22"_s}},
      {"MenuTabDeleteRow", TLocKey{u"PopUp"_s, u"23"_s}},
      {"MenuTabDeleteColumn", TLocKey{u"PopUp"_s, u"24"_s}},
      {"MenuTabAdaptRows", TLocKey{u"PopUp"_s, u"25"_s}},
      {"MenuTabAdaptColumns", TLocKey{u"PopUp"_s, u"26"_s}},
      {"MenuTabInsertTable", TLocKey{u"PopUp"_s, u"27"_s}},
      {"MenuTabDeleteTable", TLocKey{u"PopUp"_s, u"28"_s}},
      {"ButtonHand", TLocKey{u"Hint"_s, u"15"_s}},
      {"ButtonLayout", TLocKey{u"Hint"_s, u"21"_s}},
      {"ButtonMap", TLocKey{u"Hint"_s, u"22"_s}},
      {"ButtonLink", TLocKey{u"Hint"_s, u"23"_s}},
  };
  // Popup entries and their commands share keys, so both read the same text.
  for (const auto& c : captions)
    caption(c.Name, c.Key);

  // Tool tips of the buttons of the bars and panels.
  const struct {
    const char* Name;
    TLocKey Key;
  } tips[] = {
      {"ButtonNew", TLocKey{u"Hint"_s, u"1"_s}},
      {"ButtonOpen", TLocKey{u"Hint"_s, u"2"_s}},
      {"ButtonSave", TLocKey{u"Hint"_s, u"3"_s}},
      {"ButtonPrint", TLocKey{u"Hint"_s, u"5"_s}},
      {"ButtonErase", TLocKey{u"Hint"_s, u"6"_s}},
      {"ButtonCopy", TLocKey{u"Hint"_s, u"7"_s}},
      {"ButtonPaste", TLocKey{u"Hint"_s, u"8"_s}},
      {"ButtonUndo", TLocKey{u"Hint"_s, u"9"_s}},
      {"ButtonRedo", TLocKey{u"Hint"_s, u"10"_s}},
      {"ButtonZoomIn", TLocKey{u"Hint"_s, u"11"_s}},
      {"ButtonZoomOut", TLocKey{u"Hint"_s, u"12"_s}},
      {"ButtonZoomMap", TLocKey{u"Hint"_s, u"13"_s}},
      {"ButtonZoomOne", TLocKey{u"Hint"_s, u"14"_s}},
      {"ButtonHand", TLocKey{u"Hint"_s, u"15"_s}},
      {"ButtonFullscreen", TLocKey{u"Hint"_s, u"19"_s}},
      {"ButtonSlideShow", TLocKey{u"Hint"_s, u"97"_s}},
      {"ButtonLayout", TLocKey{u"Hint"_s, u"21"_s}},
      {"ButtonMap", TLocKey{u"Hint"_s, u"22"_s}},
      {"ButtonLink", TLocKey{u"Hint"_s, u"23"_s}},
      {"ButtonForeground", TLocKey{u"Hint"_s, u"30"_s}},
      {"ButtonBackground", TLocKey{u"Hint"_s, u"31"_s}},
      {"ButtonRectangle", TLocKey{u"Hint"_s, u"32"_s}},
      {"ButtonRounded", TLocKey{u"Hint"_s, u"33"_s}},
      {"ButtonEllipse", TLocKey{u"Hint"_s, u"34"_s}},
      {"ButtonFont", TLocKey{u"Hint"_s, u"35"_s}},
      {"ButtonTextPos", TLocKey{u"Hint"_s, u"36"_s}},
      {"ButtonPenWidth", TLocKey{u"Hint"_s, u"37"_s}},
      {"ButtonArrows", TLocKey{u"Hint"_s, u"38"_s}},
      {"ButtonBigger", TLocKey{u"Hint"_s, u"39"_s}},
      {"ButtonSmaller", TLocKey{u"Hint"_s, u"40"_s}},
      {"ButtonCase", TLocKey{u"Hint"_s, u"41"_s}},
      {"ButtonOnTop", TLocKey{u"Hint"_s, u"42"_s}},
      {"ButtonToBack", TLocKey{u"Hint"_s, u"43"_s}},
      {"ButtonTab", TLocKey{u"Hint"_s, u"107"_s}},
  };
  for (const auto& t : tips) {
    const QString text = Loc.GetString(t.Key); // locale: dynamic key
    // findChildren returns every widget with this object name, so all buttons sharing a name get
    // the tip.
    for (QWidget* w : findChildren<QWidget*>(QLatin1String(t.Name)))
      w->setToolTip(text);
  }

  LocalizeSpeech();

  // SecondStage also uses BaseCaption as the application display name.
  BaseCaption = Loc.GetString(u"Map"_s, u"1"_s);
  setWindowTitle(BaseCaption);
}

// Runs once, from StartTimer: shows the window maximized, fits the maps and starts the rest of the
// session.
void TFormMaps::SecondStage() {
  QGuiApplication::setApplicationDisplayName(BaseCaption);
  showMaximized();
  const QRect view = PaintBox->rect();
  // Every map, not only the current one, is fitted to the canvas rectangle read right after
  // showMaximized.
  for (auto& map : Maps())
    map->SetBestZoom(view, true);
  // Fitting on resize is switched on only after this first fit.
  FController->SetFitOnResize(true);
  Repaint();
  if (!isMinimized())
    PaintBox->setFocus(Qt::OtherFocusReason);
  UpdateScrollBars();
  UpdateTablesMenu();
  // Autosave starts only after the recovery offer, and OnStarted runs last, once the window is
  // fully set up.
  OfferRecovery();
  AutoSaveTimer->start();
  if (OnStarted)
    OnStarted();
}

void TFormMaps::closeEvent(QCloseEvent* Event) {
  // Once closing has been allowed, later close events pass without asking again. Otherwise
  // FormCloseQuery decides, and a refusal ignores the event and keeps the window open.
  if (FClosingAllowed || FormCloseQuery()) {
    FClosingAllowed = true;
    Event->accept();
  } else {
    Event->ignore();
  }
}
