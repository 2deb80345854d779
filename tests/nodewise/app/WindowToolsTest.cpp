// The main window's tools as a user reaches them: the formatting tools of the right panel and
// their menus, the View menu, the scroll bars, auto-scroll at the canvas edge, the full-screen
// view, the map properties and the map-opening window with its preview.

#include "AppTestSupport.h"
#include "FormFullScreen.h"
#include "FormMaps.h"
#include "MapCanvas.h"
#include "ProgramFolders.h"
#include "TArrow.h"
#include "TLink.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TMapReader.h"
#include "TProgramContext.h"
#include "TSituation.h"
#include "UserParams.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// Fixture for each test: a fresh user, a map file "three.nw" with the nodes Sun, Rain and Snow,
// and a main window opened on that file.
class WindowToolsTest : public ::testing::Test {
public:
  // User, Path and W are built in the order they are declared further down, not in the order of
  // this list. User must exist before Path calls User.File, and Path must be set before W opens
  // it, so the declarations must keep that order.
  WindowToolsTest()
      : Path(WriteMapFile(User.File(QStringLiteral("three.nw")), {"Sun", "Rain", "Snow"})),
        W(User, QStringList{Path}) {
    Map = W->GetCurrentMap();
    Canvas = W->Canvas();
    // A zoom of one, centred at the same map point in every test, puts each node at the same
    // canvas point, which is what At relies on.
    Map->SetZoomOne();
    Map->SetZoomCenter(20000, 0);
    PaintNow(*W);
  }

  // Node finds a node by its title in the current map. At turns that node into a canvas point for
  // the map's present zoom and centre, so it must be called again after the view moves (as at
  // 360).
  TMapObj* Node(const char* Title) const { return NodeByTitle(*Map, Title); }
  QPoint At(const char* Title) const { return NodeOnScreen(*Map, Node(Title)); }
  // Each click is followed by PaintNow before the caller checks anything.
  void Click(const QPoint& P, Qt::KeyboardModifiers M = {}) {
    QTest::mouseClick(Canvas, Qt::LeftButton, M, P);
    PaintNow(*W);
  }
  // This returns nullptr when no tool button has that object name. Most callers assert on the
  // result before using it.
  QToolButton* Button(const char* Name) const {
    return W->findChild<QToolButton*>(QLatin1String(Name));
  }
  // Opens a tool button's menu with its arrow and clicks the item of that name.
  void ChooseFromMenu(QToolButton* B, const char* Item) {
    // The timer is armed before the click because a tool button's menu runs its own event loop, so
    // the click at 223 only returns once the menu has closed. The single shot fires inside that
    // loop and picks the item.
    bool chosen = false;
    QTimer::singleShot(50, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      // An ASSERT here ends only the lambda, so chosen stays false. The WaitFor at 224 then fails
      // after 5000 ms and reports the item's name.
      ASSERT_NE(menu, nullptr);
      QAction* a = menu->findChild<QAction*>(QLatin1String(Item));
      ASSERT_NE(a, nullptr) << Item;
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
      chosen = true;
    });
    // A click 3 pixels in from the right edge, at half the height, lands on the button's menu
    // arrow rather than its main part; on a 40-pixel-wide button that is x = 37.
    QTest::mouseClick(B, Qt::LeftButton, {}, QPoint(B->width() - 3, B->height() / 2));
    EXPECT_TRUE(WaitFor([&] { return chosen; }, 5000)) << Item;
  }
  // Opens a menu of the menu bar with the mouse and clicks its item of that name.
  void ChooseFromMenuBar(const char* MenuName, const char* Item) {
    QMenuBar* bar = W->menuBar();
    // The menu is found by object name among the bar's children, then opened by clicking its title
    // in the bar.
    auto* menu = bar->findChild<QMenu*>(QLatin1String(MenuName));
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }, 5000));
    // The action is looked up on the window, and the assert checks that it belongs to this menu. A
    // name attached to some other menu therefore fails here instead of clicking the wrong place.
    QAction* a = W->Action(QLatin1String(Item));
    ASSERT_TRUE(menu->actions().contains(a)) << Item;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
  }

  TUserFixture User;
  QString Path;
  TWindow W;
  // Set by each row of the formatting test before its tool is used, and read by the "capitals"
  // row's check.
  QByteArray RainTextBefore;
  // Both pointers are set in the constructor and belong to the window; the fixture does not own
  // them.
  TMap* Map = nullptr;
  TMapCanvas* Canvas = nullptr;
};

} // namespace

TEST_F(WindowToolsTest, TheRightPanelFormatsTheSelectionAndItsMenusChooseTheValue) {
  // One row per tool: what is selected (a node, or the first relation), how the tool is used,
  // and what the selection then shows.
  const struct {
    const char* Name;
    bool Relation;
    const char* Button;
    const char* MenuItem; // empty: a click on the button itself
    // The check receives the whole fixture, so it can reach the nodes, the first relation and
    // RainTextBefore.
    std::function<bool(WindowToolsTest&)> Done;
  } cases[] = {
      {"text under the shape", false, "ButtonTextPos", "MenuUnder",
       [](WindowToolsTest& t) { return t.Node("Rain")->Params.TextLayout == 2; }},
      {"large pen on a node", false, "ButtonPenWidth", "MenuPenWidth4",
       [](WindowToolsTest& t) { return t.Node("Rain")->Params.PenWidth == 3; }},
      {"dashed pen on a relation", true, "ButtonPenWidth", "MenuPenWidth1",
       [](WindowToolsTest& t) { return t.Map->Situation->Arrows[0]->Params.PenWidth == 0; }},
      {"tips at both ends", true, "ButtonArrows", "MenuArrowBoth",
       [](WindowToolsTest& t) { return t.Map->Situation->Arrows[0]->Params.ArrowType == 3; }},
      {"no tips", true, "ButtonArrows", "MenuArrowNone",
       [](WindowToolsTest& t) { return t.Map->Situation->Arrows[0]->Params.ArrowType == 0; }},
      {"bigger title", false, "ButtonBigger", "",
       [](WindowToolsTest& t) { return t.Node("Rain")->TitleParams.Size > 12; }},
      {"capitals", false, "ButtonCase", "",
       [](WindowToolsTest& t) { return t.Node("Rain")->GetTitleText() != t.RainTextBefore; }},
      {"relation over the nodes", true, "ButtonOnTop", "",
       [](WindowToolsTest& t) { return t.Map->Situation->Arrows[0]->Params.DrawOver; }},
      // The first node of the list is drawn last, over the others.
      {"node to the back", false, "ButtonToBack", "",
       [](WindowToolsTest& t) { return t.Map->Situation->Objects.back()->Title == "Rain"; }},
      {"node to the front", false, "ButtonOnTop", "",
       [](WindowToolsTest& t) { return t.Map->Situation->Objects.front()->Title == "Rain"; }},
  };
  // The map is not reloaded between rows, so each row sees the formatting left by the rows before
  // it. The two ordering rows come last, and the second moves Rain back from where the first put
  // it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Clearing the selection keeps a relation row from acting on the node chosen by the row
    // before.
    Map->ResetSelection();
    PaintNow(*W);
    if (c.Relation) {
      // The first click is 5 pixels in from the bottom-left corner. Ctrl+Page Down must then leave
      // the first relation selected, or the row stops.
      Click(QPoint(5, Canvas->height() - 5));
      PressKey(*W, Qt::Key_PageDown, Qt::ControlModifier);
      ASSERT_EQ(Map->GetSelectedArrow(), Map->Situation->Arrows[0].get());
    } else {
      Click(At("Rain"));
      ASSERT_EQ(Map->GetSelectedObject(), Node("Rain"));
    }
    // Taken before the tool runs, so the "capitals" row can compare the title against what it was.
    RainTextBefore = Node("Rain")->GetTitleText();
    QToolButton* b = Button(c.Button);
    ASSERT_NE(b, nullptr);
    // A non-empty item name means the value comes from the button's menu; an empty one means a
    // plain click on the button.
    if (*c.MenuItem)
      ChooseFromMenu(b, c.MenuItem);
    else
      QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(c.Done(*this));
    // Every tool leaves one step to undo.
    EXPECT_TRUE(Map->CanUndo());
  }
  // A value chosen from a menu stays the button's value: a plain click applies it again.
  Map->ResetSelection();
  // The first row chose "MenuUnder" for ButtonTextPos, so a plain click on that button must now
  // give Snow the same TextLayout value that Rain got.
  Click(At("Snow"));
  QTest::mouseClick(Button("ButtonTextPos"), Qt::LeftButton);
  EXPECT_EQ(Node("Snow")->Params.TextLayout, 2);
}

TEST_F(WindowToolsTest, TheViewMenuShowsAndHidesTheLinkMarksOfEveryMap) {
  // The test requires links to be shown at start, so that one command from the View menu turns
  // them off.
  QAction* links = W->Action(QStringLiteral("MenuShowLinks"));
  ASSERT_TRUE(links->isChecked());
  ASSERT_TRUE(Map->ShowLinks);
  ChooseFromMenuBar("MenuView", "MenuShowLinks");
  EXPECT_FALSE(links->isChecked());
  EXPECT_FALSE(Map->ShowLinks);
  // A map made afterwards follows the command, and F4 turns the marks on again.
  W->NewMap(true, QString());
  EXPECT_FALSE(W->GetCurrentMap()->ShowLinks);
  // F4 must turn the marks on for every open map, the old one and the new one alike.
  PressKey(*W, Qt::Key_F4);
  for (const auto& m : W->Maps())
    EXPECT_TRUE(m->ShowLinks);
}

TEST_F(WindowToolsTest, TheScrollBarsMoveTheViewByTheirSteps) {
  auto* h = W->findChild<QScrollBar*>(QStringLiteral("ScrollH"));
  auto* v = W->findChild<QScrollBar*>(QStringLiteral("ScrollV"));
  ASSERT_NE(h, nullptr);
  ASSERT_NE(v, nullptr);
  // The bars are brought up to date first, so the step sizes read next are those for the current
  // map.
  W->UpdateScrollBars();
  EXPECT_EQ(h->pageStep(), 10000);
  EXPECT_EQ(h->singleStep(), 1000);
  // x is only silenced below; y is the vertical centre that the horizontal step must leave alone.
  const std::int32_t x = Map->CenterX, y = Map->CenterY;
  // A click on the bar's track past the handle moves one large step; the other axis stays.
  h->setValue(h->minimum());
  const std::int32_t left = Map->CenterX;
  // With the handle at its minimum, a click 30 pixels from the bar's right end hits the track past
  // the handle. It moves one page, so a left of -50000 becomes -40000.
  QTest::mouseClick(h, Qt::LeftButton, {}, QPoint(h->width() - 30, h->height() / 2));
  EXPECT_EQ(Map->CenterX, left + 10000);
  EXPECT_EQ(Map->CenterY, y);
  // The arrow at the end of the vertical bar moves one small step.
  const std::int32_t top = Map->CenterY;
  // 3 pixels above the bottom lies the bar's down arrow, which moves one single step of 1000.
  QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(v->width() / 2, v->height() - 3));
  EXPECT_EQ(Map->CenterY, top + 1000);
  (void)x;
}

TEST_F(WindowToolsTest, DraggingANodeToTheCanvasEdgeScrollsUntilThePointerMovesAway) {
  const QPoint start = At("Rain");
  // The press lands on Rain. The pointer then moves halfway before it reaches a point 4 pixels
  // inside the right edge, so the canvas sees a move between the press and the edge.
  QTest::mousePress(Canvas, Qt::LeftButton, {}, start);
  const QPoint edge(Canvas->width() - 4, start.y());
  QTest::mouseMove(Canvas, QPoint((start.x() + edge.x()) / 2, start.y()));
  QTest::mouseMove(Canvas, edge);
  const std::int32_t x0 = Map->CenterX;
  // The view moves right step by step while the pointer stays at the edge.
  ASSERT_TRUE(WaitFor([&] { return Map->CenterX > x0; }, 5000));
  const std::int32_t x1 = Map->CenterX;
  ASSERT_TRUE(WaitFor([&] { return Map->CenterX > x1; }, 5000));
  // The node travels with the view: it stays under the pointer.
  PaintNow(*W);
  // At is taken again after painting, since the view has moved. On an 800-pixel canvas the node
  // must be within 200 pixels of the edge point.
  EXPECT_LE(std::abs(At("Rain").x() - edge.x()), Canvas->width() / 4);
  // Away from the edge, and released: the view stays where it is.
  QTest::mouseMove(Canvas, QPoint(Canvas->width() / 2, start.y()));
  QTest::mouseRelease(Canvas, Qt::LeftButton, {}, QPoint(Canvas->width() / 2, start.y()));
  // Read after the release. The pause that follows must leave the centre where it is, so no later
  // scroll step may come.
  const std::int32_t x2 = Map->CenterX;
  QTest::qWait(350);
  EXPECT_EQ(Map->CenterX, x2);
}

TEST_F(WindowToolsTest, TheFullScreenViewFillsTheScreenAndEscapeReturnsToTheEditor) {
  Map->SetZoomFactor(0.002L);
  // Each value starts at the opposite of what the handler should record, so the checks fail if the
  // handler never runs.
  QRect shown;
  long double zoomShown = 0;
  TViewMode modeShown = vmEditor;
  bool menuWhileShown = true;
  TModalDriver driver;
  // The handler records the view's geometry, the zoom, the view mode and the menu bar's state
  // while the full-screen view is open, then closes it with Escape.
  driver.Expect([&](QWidget* view) {
    EXPECT_NE(qobject_cast<TFormFullScreen*>(view), nullptr);
    shown = view->geometry();
    zoomShown = Map->ZoomFactor;
    modeShown = Map->ViewMode;
    menuWhileShown = W->menuBar()->isEnabled();
    QTest::keyClick(view, Qt::Key_Escape);
  });
  PressKey(*W, Qt::Key_F11);
  // No pending handler shows that the view really opened. The checks after it describe the window
  // once the view has closed.
  EXPECT_EQ(driver.Pending(), 0);
  EXPECT_EQ(shown, W->screen()->geometry());
  EXPECT_EQ(modeShown, vmFullScreen);
  EXPECT_FALSE(menuWhileShown);
  // The map is fitted to the screen as the view opens.
  EXPECT_GT(zoomShown, 0.002L);
  EXPECT_EQ(Map->ViewMode, vmEditor);
  EXPECT_TRUE(W->menuBar()->isEnabled());
}

// Whether anything but the background is painted within a few pixels of P.
bool DrawnAround(const QImage& Image, const QPoint& P) {
  // The top-right pixel is taken as the background, so that pixel must not be covered by a
  // drawing.
  const QRgb background = Image.pixel(Image.width() - 1, 0);
  // A 13-by-13 square centred on P is scanned, skipping points outside the image; for P = (3, 10)
  // only x from 0 to 9 are read. The first pixel that differs from the background gives true.
  for (int y = P.y() - 6; y <= P.y() + 6; ++y)
    for (int x = P.x() - 6; x <= P.x() + 6; ++x)
      if (Image.rect().contains(x, y) && Image.pixel(x, y) != background)
        return true;
  return false;
}

// Adds helpers for the full-screen view that the slide-show tests open from inside a driver
// handler.
class SlideShowTest : public WindowToolsTest {
protected:
  QImage Shot(QWidget* View) const { return View->grab().toImage(); }
  // Steps with a key and waits until the view has arrived.
  void StepWith(TFormFullScreen* View, Qt::Key Key) {
    QTest::keyClick(View, Key);
    ASSERT_TRUE(WaitFor([&] { return View->Reader().State() == TMapReader::rsIdle; }, 10000));
  }
  // Both lookups give false when no widget has that name.
  bool Enabled(QWidget* View, const char* Name) const {
    auto* b = View->findChild<QToolButton*>(QLatin1String(Name));
    return b && b->isEnabled();
  }
  bool Visible(QWidget* View, const char* Name) const {
    auto* w = View->findChild<QWidget*>(QLatin1String(Name));
    return w && w->isVisible();
  }
};

TEST_F(SlideShowTest, ShiftF11RevealsTheMapStepByStepAndEscapeGivesTheWholeMapBack) {
  TModalDriver driver;
  driver.Expect([&](QWidget* Dialog) {
    auto* view = qobject_cast<TFormFullScreen*>(Dialog);
    ASSERT_NE(view, nullptr);
    // At the start the play panel shows and the speech panel does not. Only the buttons that go
    // forward or play are enabled.
    EXPECT_TRUE(view->SlideShowRunning());
    EXPECT_TRUE(Map->SlideShow);
    EXPECT_TRUE(Visible(view, "PanelPlay"));
    EXPECT_FALSE(Visible(view, "PanelSpeech"));
    EXPECT_FALSE(Enabled(view, "ButtonGoFirst"));
    EXPECT_FALSE(Enabled(view, "ButtonStepBack"));
    EXPECT_FALSE(Enabled(view, "ButtonStop"));
    EXPECT_TRUE(Enabled(view, "ButtonPlay"));
    EXPECT_TRUE(Enabled(view, "ButtonStepAhead"));
    QImage shot = Shot(view);
    for (const char* title : {"Sun", "Rain", "Snow"})
      EXPECT_FALSE(DrawnAround(shot, At(title))) << title;

    // The first step shows the first node only.
    StepWith(view, Qt::Key_Right);
    shot = Shot(view);
    EXPECT_TRUE(Node("Sun")->nVisits > 0);
    EXPECT_TRUE(DrawnAround(shot, At("Sun")));
    EXPECT_FALSE(DrawnAround(shot, At("Rain")));
    EXPECT_TRUE(Enabled(view, "ButtonGoFirst"));
    EXPECT_TRUE(Enabled(view, "ButtonStepBack"));

    // Page Down: the relation, then the node it leads to.
    StepWith(view, Qt::Key_PageDown);
    EXPECT_TRUE(Map->Situation->Arrows.front()->nVisits > 0);
    shot = Shot(view);
    EXPECT_FALSE(DrawnAround(shot, At("Rain")));
    StepWith(view, Qt::Key_PageDown);
    shot = Shot(view);
    EXPECT_TRUE(DrawnAround(shot, At("Rain")));
    EXPECT_FALSE(Node("Snow")->nVisits > 0);

    // Back to the first: nothing read, nothing drawn.
    QTest::keyClick(view, Qt::Key_Home);
    shot = Shot(view);
    EXPECT_FALSE(Node("Sun")->nVisits > 0);
    EXPECT_FALSE(DrawnAround(shot, At("Sun")));
    // One more step, then Escape, so the view is closed in the middle of the show.
    StepWith(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Escape);
  });
  PressKey(*W, Qt::Key_F11, Qt::ShiftModifier);
  EXPECT_EQ(driver.Pending(), 0);
  EXPECT_FALSE(Map->SlideShow);
  EXPECT_EQ(Map->ViewMode, vmEditor);
  // The editor draws the nodes not read as well.
  Map->SetZoomOne();
  Map->SetZoomCenter(20000, 0);
  PaintNow(*W);
  const QImage editor = Canvas->grab().toImage();
  for (const char* title : {"Sun", "Rain", "Snow"})
    EXPECT_TRUE(DrawnAround(editor, At(title))) << title;

  // The full-screen command shows everything even where a slide show left its flag.
  Map->SlideShow = true;
  bool allDrawn = false;
  driver.Expect([&](QWidget* Dialog) {
    auto* view = qobject_cast<TFormFullScreen*>(Dialog);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->SlideShowRunning());
    const QImage shot = Shot(view);
    allDrawn = DrawnAround(shot, At("Sun")) && DrawnAround(shot, At("Snow"));
    QTest::keyClick(view, Qt::Key_F11);
  });
  PressKey(*W, Qt::Key_F11);
  EXPECT_EQ(driver.Pending(), 0);
  EXPECT_TRUE(allDrawn);
}

TEST_F(SlideShowTest, ShiftF11InsideSwitchesViewsAndAClickOnEmptySpacePlaysAndStops) {
  TModalDriver driver;
  driver.Expect([&](QWidget* Dialog) {
    auto* view = qobject_cast<TFormFullScreen*>(Dialog);
    ASSERT_NE(view, nullptr);
    StepWith(view, Qt::Key_Right);
    ASSERT_TRUE(Node("Sun")->nVisits > 0);

    // Shift+F11 inside the view stops the show, clears the map's flag, swaps the play panel for
    // the speech panel and draws every node.
    QTest::keyClick(view, Qt::Key_F11, Qt::ShiftModifier);
    EXPECT_FALSE(view->SlideShowRunning());
    EXPECT_FALSE(Map->SlideShow);
    EXPECT_TRUE(Visible(view, "PanelSpeech"));
    EXPECT_FALSE(Visible(view, "PanelPlay"));
    QImage shot = Shot(view);
    for (const char* title : {"Sun", "Rain", "Snow"})
      EXPECT_TRUE(DrawnAround(shot, At(title))) << title;

    // Back to the slide show, from its start.
    QTest::keyClick(view, Qt::Key_F11, Qt::ShiftModifier);
    EXPECT_TRUE(view->SlideShowRunning());
    EXPECT_FALSE(Node("Sun")->nVisits > 0);
    shot = Shot(view);
    EXPECT_FALSE(DrawnAround(shot, At("Sun")));

    // A click where nothing is plays; a second one stops.
    const QPoint empty(view->width() - 5, 5);
    // The first click starts reading. While it reads, only Stop is enabled among the checked
    // buttons, and the wait until Sun is read shows that the reading moves on.
    QTest::mouseClick(view, Qt::LeftButton, {}, empty);
    EXPECT_TRUE(view->Reader().Reading());
    EXPECT_TRUE(Enabled(view, "ButtonStop"));
    EXPECT_FALSE(Enabled(view, "ButtonPlay"));
    EXPECT_FALSE(Enabled(view, "ButtonStepAhead"));
    ASSERT_TRUE(WaitFor([&] { return Node("Sun")->nVisits > 0; }, 10000));
    QTest::mouseClick(view, Qt::LeftButton, {}, empty);
    EXPECT_FALSE(view->Reader().Reading());
    EXPECT_TRUE(Enabled(view, "ButtonPlay"));
    QTest::keyClick(view, Qt::Key_Escape);
  });
  PressKey(*W, Qt::Key_F11, Qt::ShiftModifier);
  EXPECT_EQ(driver.Pending(), 0);
  EXPECT_FALSE(Map->SlideShow);
}

TEST_F(SlideShowTest, ThePanelButtonsStepAndSwitchBetweenTheViews) {
  TModalDriver driver;
  driver.Expect([&](QWidget* Dialog) {
    auto* view = qobject_cast<TFormFullScreen*>(Dialog);
    ASSERT_NE(view, nullptr);
    // Each panel button is checked in turn. StepAhead is followed by a wait for the reader, and
    // GoFirst is checked at once.
    ASSERT_TRUE(ClickButton(view, QStringLiteral("ButtonStepAhead")));
    ASSERT_TRUE(WaitFor([&] { return view->Reader().State() == TMapReader::rsIdle; }));
    EXPECT_GT(Node("Sun")->nVisits, 0);
    ASSERT_TRUE(ClickButton(view, QStringLiteral("ButtonGoFirst")));
    EXPECT_EQ(Node("Sun")->nVisits, 0);
    ASSERT_TRUE(ClickButton(view, QStringLiteral("ButtonFullScreen")));
    EXPECT_FALSE(view->SlideShowRunning());
    EXPECT_TRUE(Visible(view, "PanelSpeech"));
    ASSERT_TRUE(ClickButton(view, QStringLiteral("ButtonSlideShow")));
    EXPECT_TRUE(view->SlideShowRunning());
    EXPECT_TRUE(Visible(view, "PanelPlay"));
    QTest::keyClick(view, Qt::Key_F11);
  });
  PressKey(*W, Qt::Key_F11, Qt::ShiftModifier);
  EXPECT_EQ(driver.Pending(), 0);
  EXPECT_FALSE(Map->SlideShow);
}

TEST_F(WindowToolsTest, ThePropertiesDialogShowsAndKeepsTheMapsDetails) {
  // The author is preset so the dialog must show it.
  Map->MapProps.Author = QStringLiteral("Anna");
  TModalDriver driver;
  driver.Expect([](QWidget* dialog) {
    auto* author = dialog->findChild<QLineEdit*>(QStringLiteral("txtAuthor"));
    auto* comments = dialog->findChild<QPlainTextEdit*>(QStringLiteral("memComments"));
    ASSERT_NE(author, nullptr);
    ASSERT_NE(comments, nullptr);
    EXPECT_EQ(author->text(), QStringLiteral("Anna"));
    // Selecting everything first makes the typed name replace "Anna" instead of being added to it.
    author->selectAll();
    QTest::keyClicks(author, QStringLiteral("Bruno"));
    QTest::keyClicks(comments->viewport(), QStringLiteral("Il ciclo dell'acqua"));
    ClickButton(dialog, QStringLiteral("btnOk"));
  });
  ChooseFromMenuBar("MenuFile", "MenuProperties");
  // The dialog opens from the menu click, so the test waits until the driver has handled it before
  // reading the map.
  ASSERT_TRUE(WaitFor([&] { return driver.Pending() == 0; }));
  EXPECT_EQ(Map->MapProps.Author, QStringLiteral("Bruno"));
  EXPECT_EQ(Map->MapProps.Comments, QStringList{QStringLiteral("Il ciclo dell'acqua")});
  EXPECT_TRUE(Map->PropChanged);

  // Cancel keeps what was there.
  driver.Expect([](QWidget* dialog) {
    auto* author = dialog->findChild<QLineEdit*>(QStringLiteral("txtAuthor"));
    author->selectAll();
    QTest::keyClicks(author, QStringLiteral("Carla"));
    ClickButton(dialog, QStringLiteral("btnCancel"));
  });
  ChooseFromMenuBar("MenuFile", "MenuProperties");
  ASSERT_TRUE(WaitFor([&] { return driver.Pending() == 0; }));
  EXPECT_EQ(Map->MapProps.Author, QStringLiteral("Bruno"));
}

TEST_F(WindowToolsTest, TheOpenWindowStartsInTheUsersFolderPreviewsAMapAndOpensItOnADoubleClick) {
  // The user's own folder holds only this map, which is why one file is expected in the list.
  const QString mine =
      WriteMapFile(User.Context().User.UserDir + QStringLiteral("/lakes.nw"), {"Garda", "Como"});
  QString folderShown;
  bool previewShown = false;
  QString nameShown;
  TModalDriver driver;
  driver.Expect([&](QWidget* dialog) {
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("FolderTree"));
    auto* files = dialog->findChild<QListView*>(QStringLiteral("FileList"));
    auto* preview = dialog->findChild<QLabel*>(QStringLiteral("ImagePreview"));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("EditFileName"));
    ASSERT_TRUE(tree && files && preview && name);
    // The folders arrive in the background; the tree opens down to the user's folder.
    WaitFor([&] {
      return tree->currentIndex().isValid() &&
             tree->currentIndex().data(QFileSystemModel::FilePathRole).toString() ==
                 User.Context().User.UserDir &&
             files->model()->rowCount(files->rootIndex()) == 1;
    });
    folderShown = tree->currentIndex().data(QFileSystemModel::FilePathRole).toString();
    ASSERT_EQ(files->model()->rowCount(files->rootIndex()), 1);
    const QModelIndex first = files->model()->index(0, 0, files->rootIndex());
    const QPoint at = files->visualRect(first).center();
    // A single click selects the map, which must fill the preview and the name field. The double
    // click at 620 then opens it.
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, at);
    previewShown = preview->isVisible() && !preview->pixmap().isNull();
    nameShown = name->text();
    QTest::mouseDClick(files->viewport(), Qt::LeftButton, {}, at);
  });
  PressKey(*W, Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([&] { return driver.Pending() == 0; }));
  EXPECT_EQ(folderShown, User.Context().User.UserDir);
  EXPECT_TRUE(previewShown);
  EXPECT_EQ(nameShown, QStringLiteral("lakes.nw"));
  // The fixture's map plus lakes.nw, with the newly opened map as the current one.
  ASSERT_EQ(W->OpenedMaps(), 2);
  EXPECT_EQ(W->GetCurrentMap()->FileName, mine);
}

TEST_F(WindowToolsTest,
       ExportWithAttachmentsCopiesTheMapItsFilesAndLinkedMapsAndLeavesTheOpenMapAlone) {
  const QString notes = User.File(QStringLiteral("notes.txt"));
  {
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("rain falls");
  }
  const QString other = WriteMapFile(User.File(QStringLiteral("other.nw")), {"Cloud"});
  // Each link takes the file name as its name and the full path as its URI, and the node's Links
  // takes ownership of it.
  const auto addLink = [](TMapObj* obj, const char* type, const QString& uri) {
    auto link = std::make_unique<TLink>();
    link->lType = QLatin1String(type);
    link->name = QFileInfo(uri).fileName();
    link->URI = uri;
    obj->Links.push_back(std::move(link));
  };
  addLink(Node("Sun"), "Doc", notes);
  addLink(Node("Rain"), "Map", other);
  Map->SaveUndoSituation();
  // The folder is only named here; the export is given it through the file dialog.
  const QString folder = User.File(QStringLiteral("export"));

  TModalDriver driver;
  driver.Expect([&](QWidget* dialog) {
    auto* fd = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(fd, nullptr);
    auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(folder);
    QTest::keyClick(name, Qt::Key_Return);
  });
  // The first dialog is the file dialog handled above. This answer closes the second one, whose
  // title is checked as the second entry of Titles.
  driver.Answer("btnOk"); // done
  ChooseFromMenuBar("MenuFile", "MenuExportMapAttach");
  ASSERT_TRUE(WaitFor([&] { return driver.Pending() == 0; }));
  EXPECT_EQ(driver.Titles.value(1), TitleText(User, 24));

  const QDir out(folder);
  EXPECT_TRUE(out.exists(QStringLiteral("three.nw")));
  EXPECT_TRUE(out.exists(QStringLiteral("notes.txt")));
  EXPECT_TRUE(out.exists(QStringLiteral("other.nw")));
  // The exported map points at its copies beside it.
  TMap exported(false, nullptr);
  ASSERT_TRUE(exported.LoadFromFile(out.filePath(QStringLiteral("three.nw")), false));
  QStringList uris;
  for (const auto& o : exported.Situation->Objects)
    for (const auto& l : o->Links)
      uris << l->URI;
  // Sorting makes the check independent of the order of the objects. The copies are referred to by
  // relative paths with a backslash.
  uris.sort();
  EXPECT_EQ(uris, (QStringList{QStringLiteral(".\\notes.txt"), QStringLiteral(".\\other.nw")}));
  // The open map keeps its own links.
  EXPECT_EQ(Node("Sun")->Links.at(0)->URI, notes);
  EXPECT_EQ(Node("Rain")->Links.at(0)->URI, other);
}

TEST_F(WindowToolsTest, TheHandButtonDragsTheViewAndAZoomCommandEndsIt) {
  QToolButton* hand = Button("ButtonHand");
  ASSERT_NE(hand, nullptr);
  // One click on the button turns hand mode on, and it stays on after the drag.
  QTest::mouseClick(hand, Qt::LeftButton);
  ASSERT_TRUE(W->HandMode());
  const QPoint from = At("Rain");
  const TArea before = Node("Rain")->AreaInfo.Area;
  const std::int32_t x0 = Map->CenterX;
  // The drag moves 80 pixels to the right in two steps, starting on Rain.
  QTest::mousePress(Canvas, Qt::LeftButton, {}, from);
  QTest::mouseMove(Canvas, from + QPoint(40, 0));
  QTest::mouseMove(Canvas, from + QPoint(80, 0));
  QTest::mouseRelease(Canvas, Qt::LeftButton, {}, from + QPoint(80, 0));
  // The view moved, the node did not.
  EXPECT_NE(Map->CenterX, x0);
  // The node's area must keep its left edge, so the drag moved only the view.
  EXPECT_EQ(Node("Rain")->AreaInfo.Area.x1, before.x1);
  EXPECT_TRUE(W->HandMode());
  // F5 counts as a zoom command here: it ends hand mode and unchecks the button.
  PressKey(*W, Qt::Key_F5);
  EXPECT_FALSE(W->HandMode());
  EXPECT_FALSE(hand->isChecked());
}
