// The canvas of the main window through real mouse, key and wheel events: selecting, dragging,
// linking, quick insertion, keys, the wheel, hand mode, the popup menu and the colours.

#include "AppSpeech.h"
#include "AppTestSupport.h"
#include "ColorPalette.h"
#include "FormMaps.h"
#include "MapCanvas.h"
#include "TArrow.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TProgramContext.h"
#include "UserParams.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// Drives one window that opens a three-node map, and checks canvas gestures against the map's
// state. The constructor writes the map file and opens it in a TWindow. It then fixes the zoom and
// the centre so screen positions stay stable, and paints once. Each test finds nodes by title
// through Node and their screen points through At, and sends synthetic mouse, key or wheel events
// to the canvas. It then reads back the selection, node centres, arrows, the undo history or the
// window's modes. Click repaints after every click, so the next At reads positions from the
// current frame.
class CanvasTest : public ::testing::Test {
protected:
  // Writes nodes titled Sun, Rain and Snow into three.nw in the user's folder, and opens that file
  // through the window's start-up file list.
  CanvasTest()
      : Path(WriteMapFile(User.File(QStringLiteral("three.nw")), {"Sun", "Rain", "Snow"})),
        W(User, QStringList{Path}) {
    Map = W->GetCurrentMap();
    Canvas = W->Canvas();
    // At zoom one a screen pixel is 100 map units, which the drag and pan tests count on: 50 px
    // become 5000 units and 100 px become 10000.
    Map->SetZoomOne();
    // A fixed centre gives the nodes the same screen positions in every run.
    Map->SetZoomCenter(20000, 0);
    // Paints before any test sends events, so the canvas has drawn the map the events land on.
    PaintNow(*W);
  }

  // Returns null when no node has that title, which the tests use to check that a node is gone.
  TMapObj* Node(const char* Title) const { return NodeByTitle(*Map, Title); }
  // The node's centre in canvas coordinates, the point the synthetic events are aimed at.
  QPoint At(const char* Title) const { return NodeOnScreen(*Map, Node(Title)); }
  void Click(const QPoint& P, Qt::KeyboardModifiers M = {}) {
    QTest::mouseClick(Canvas, Qt::LeftButton, M, P);
    PaintNow(*W);
  }
  // Builds a wheel event at the target's middle with only a vertical angle delta, where 120 is one
  // standard notch. It is sent with sendEvent, so it reaches the widget at once without the window
  // system. Target defaults to the canvas.
  void Wheel(int Delta, Qt::KeyboardModifiers M = {}, QWidget* Target = nullptr) {
    QWidget* target = Target ? Target : Canvas;
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent e(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, Delta), Qt::NoButton, M,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
  }

  // Declared in this order because C++ builds members in declaration order. Path needs User's
  // folder and W needs both, so reordering these fields would read them unbuilt.
  TUserFixture User;
  QString Path;
  TWindow W;
  // Pointers into the window, valid while W lives.
  TMap* Map = nullptr;
  TMapCanvas* Canvas = nullptr;
};

} // namespace

// A click at (5, 5) lands on empty canvas and clears both the single selected object and the
// selection count.
TEST_F(CanvasTest, AClickSelectsANodeAndAClickOnEmptyCanvasClearsTheSelection) {
  Click(At("Rain"));
  EXPECT_EQ(Map->GetSelectedObject(), Node("Rain"));
  Click(QPoint(5, 5));
  EXPECT_EQ(Map->GetSelectedObject(), nullptr);
  EXPECT_EQ(Map->CountSelectedObjects(), 0);
}

// The drag is five moves of 10 px with the left button held, ending 50 px below the start: 5000
// map units at zoom one. The whole drag is one undo step, since a single Ctrl+Z restores both the
// old centre and the save point.
TEST_F(CanvasTest, DraggingMovesANodeAndOneUndoPutsItBack) {
  const QPoint from = At("Snow");
  const QPoint before = Node("Snow")->GetCenter();
  QTest::mousePress(Canvas, Qt::LeftButton, {}, from);
  for (int i = 1; i <= 5; ++i) {
    // Each move carries NoButton as the event's button and LeftButton as the held buttons, as a
    // real drag does.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, 10 * i)),
                     Canvas->mapToGlobal(QPointF(from + QPoint(0, 10 * i))), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(Canvas, &move);
  }
  QTest::mouseRelease(Canvas, Qt::LeftButton, {}, from + QPoint(0, 50));
  EXPECT_EQ(Node("Snow")->GetCenter(), before + QPoint(0, 5000)); // 50 px at zoom one
  // The drag leaves the map changed until it is undone.
  EXPECT_FALSE(Map->IsAtSavePoint());
  PressKey(*W, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Node("Snow")->GetCenter(), before);
  EXPECT_TRUE(Map->IsAtSavePoint());
}

// Two Ctrl-clicks make one arrow from the first node clicked to the second. A third Ctrl-click on
// Sun would join Snow and Sun again, so the window refuses it and shows a message.
TEST_F(CanvasTest, CtrlClicksJoinTwoNodesOnceAndTheSecondTimeTheUserIsTold) {
  const int before = int(Map->Situation->Arrows.size());
  Click(At("Sun"), Qt::ControlModifier);
  Click(At("Snow"), Qt::ControlModifier);
  ASSERT_EQ(int(Map->Situation->Arrows.size()), before + 1);
  EXPECT_TRUE(Map->ArrowExists(Node("Sun"), Node("Snow")));

  // Answers the one modal the repeated link raises with OK, and records its title to compare with
  // TitleText(User, 9).
  TModalDriver driver;
  driver.Answer("btnOk");
  Click(At("Sun"), Qt::ControlModifier); // Snow was the last node: Snow - Sun exists
  EXPECT_EQ(driver.Titles, QStringList{TitleText(User, 9)});
  // The refused link adds no arrow.
  EXPECT_EQ(int(Map->Situation->Arrows.size()), before + 1);
}

// Link mode: pressing the button takes the selected node as the source, and the next clicked node
// becomes the target.
TEST_F(CanvasTest, TheLinkButtonJoinsTheNextTwoNodesAndPressingOneTwiceEndsIt) {
  QAction* link = W->Action(QStringLiteral("ButtonLink"));
  auto* button = W->findChild<QToolButton*>(QStringLiteral("ButtonLink"));
  ASSERT_NE(button, nullptr);
  const int before = int(Map->Situation->Arrows.size());

  // Sun is selected first so that pressing the button takes it as the link source.
  Click(At("Sun"));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(link->isChecked());
  EXPECT_EQ(W->LinkSource(), Node("Sun"));
  Click(At("Sun")); // the same node again: linking ends, nothing made
  EXPECT_FALSE(link->isChecked());
  EXPECT_EQ(int(Map->Situation->Arrows.size()), before);

  // Sun is still selected, so the button takes it as source again. One click on Snow makes the
  // arrow and turns the mode off.
  QTest::mouseClick(button, Qt::LeftButton);
  Click(At("Snow"));
  EXPECT_EQ(int(Map->Situation->Arrows.size()), before + 1);
  EXPECT_TRUE(Map->ArrowExists(Node("Sun"), Node("Snow")));
  EXPECT_FALSE(link->isChecked());
}

// A printable key on the canvas opens the quick-edit field with that letter in it. Each Return
// then adds one child joined from the selected node.
TEST_F(CanvasTest, TypingOnATitledNodeMakesChildrenOneAfterAnother) {
  Click(At("Sun"));
  const int nodes = int(Map->Situation->Objects.size());
  // Sent to the canvas, not the field: the first letter is what opens the field.
  QTest::keyClicks(Canvas, QStringLiteral("a"));
  QLineEdit* edit = W->QuickEdit();
  ASSERT_TRUE(edit->isVisible());
  EXPECT_EQ(edit->text(), QStringLiteral("a"));
  QTest::keyClicks(edit, QStringLiteral("bc"));
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_NE(Node("abc"), nullptr);
  EXPECT_TRUE(Map->ArrowExists(Node("Sun"), Node("abc")));
  // The field is open again, for the next child of the same node.
  EXPECT_TRUE(edit->isVisible());
  EXPECT_TRUE(edit->text().isEmpty());
  QTest::keyClicks(edit, QStringLiteral("def"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(Map->ArrowExists(Node("Sun"), Node("def")));
  // Enter on an empty field closes it.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(edit->isVisible());
  // Two children, not three: the Return on the empty field added nothing.
  EXPECT_EQ(int(Map->Situation->Objects.size()), nodes + 2);
  // Each child was one step of the history.
  PressKey(*W, Qt::Key_Z, Qt::ControlModifier);
  // One undo removes only the last child, def, and leaves abc.
  EXPECT_EQ(Node("def"), nullptr);
  EXPECT_NE(Node("abc"), nullptr);
}

TEST_F(CanvasTest, TypingWithARelationSelectedGivesItItsTitle) {
  TArrow* arrow = Map->Situation->Arrows.front().get();
  // UpdateDisplayInfo fills Point, read here as two x, y pairs. The click goes to the midpoint
  // between them so that it hits the relation rather than a node.
  arrow->UpdateDisplayInfo();
  const QPoint mid((arrow->Point[0] + arrow->Point[2]) / 2,
                   (arrow->Point[1] + arrow->Point[3]) / 2);
  Click(mid);
  ASSERT_EQ(Map->GetSelectedArrow(), arrow);
  QTest::keyClicks(Canvas, QStringLiteral("c"));
  QTest::keyClicks(W->QuickEdit(), QStringLiteral("auses"));
  QTest::keyClick(W->QuickEdit(), Qt::Key_Return);
  // On a relation, Return sets the title and HasTitle and closes the field. On a node, by
  // contrast, it reopens for the next child.
  EXPECT_EQ(arrow->Title, QStringLiteral("causes"));
  EXPECT_TRUE(arrow->HasTitle);
  EXPECT_FALSE(W->QuickEdit()->isVisible());
}

TEST_F(CanvasTest, KeysMoveDeleteAndStepThroughNodes) {
  Click(At("Rain"));
  const QPoint before = Node("Rain")->GetCenter();
  // Right moves by 1000 units and Ctrl+Down by 100, so the centre ends at before + (1000, 100).
  QTest::keyClick(Canvas, Qt::Key_Right);
  QTest::keyClick(Canvas, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(Node("Rain")->GetCenter(), before + QPoint(1000, 100));

  // PageDown selects another node and also makes it the link source.
  QTest::keyClick(Canvas, Qt::Key_PageDown);
  TMapObj* next = Map->GetSelectedObject();
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, Node("Rain"));
  EXPECT_EQ(W->LinkSource(), next);

  // The title is copied first because the node no longer exists after Delete.
  const QString title = next->Title;
  QTest::keyClick(Canvas, Qt::Key_Delete);
  // toLatin1 because Node takes a const char* title.
  EXPECT_EQ(Node(title.toLatin1().constData()), nullptr);
  // Ctrl+Z is sent to the canvas here, where the other tests press it on the window; both undo the
  // delete.
  QTest::keyClick(Canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(Node(title.toLatin1().constData()), nullptr);
}

TEST_F(CanvasTest, ADoubleClickOnEmptyCanvasThenCancelLeavesTheMapAsItWas) {
  const int nodes = int(Map->Situation->Objects.size());
  const int undo = Map->UndoListCount();
  TModalDriver driver;
  driver.Answer("btnCancel");
  // A point near the bottom-left corner, which the test treats as empty canvas.
  QTest::mouseDClick(Canvas, Qt::LeftButton, {}, QPoint(20, Canvas->height() - 20));
  // Pending 0 shows that the dialog was shown and took the queued Cancel.
  EXPECT_EQ(driver.Pending(), 0);
  EXPECT_EQ(int(Map->Situation->Objects.size()), nodes);
  // Cancel adds no undo step and keeps the map at its save point.
  EXPECT_EQ(Map->UndoListCount(), undo);
  EXPECT_TRUE(Map->IsAtSavePoint());

  // With a text it becomes a text-only node.
  driver.Expect([](QWidget* d) {
    QTest::keyClicks(d->focusWidget(), QStringLiteral("Cloud"));
    ClickButton(d, QStringLiteral("btnOk"));
  });
  QTest::mouseDClick(Canvas, Qt::LeftButton, {}, QPoint(20, Canvas->height() - 20));
  ASSERT_NE(Node("Cloud"), nullptr);
  // A node made from the dialog's text has the text-only type.
  EXPECT_EQ(Node("Cloud")->ObjType(), otTextOnly);
}

TEST_F(CanvasTest, TheWheelZoomsOnlyOverTheCanvasAndWithoutModifiers) {
  // Exact equality on long double works here only because one notch in followed by one out must
  // give back the very same factor.
  const long double one = Map->ZoomFactor;
  Wheel(120);
  EXPECT_GT(Map->ZoomFactor, one);
  Wheel(-120);
  EXPECT_EQ(Map->ZoomFactor, one);
  // Two notches out at once end below the starting factor.
  Wheel(-240);
  EXPECT_LT(Map->ZoomFactor, one);
  const long double out = Map->ZoomFactor;
  // Small steps of a touchpad add up to one notch.
  Wheel(60);
  // 60 is half of 120, so nothing changes until the second half arrives.
  EXPECT_EQ(Map->ZoomFactor, out);
  Wheel(60);
  EXPECT_GT(Map->ZoomFactor, out);
  const long double now = Map->ZoomFactor;
  // The wheel with Ctrl held, and the wheel over the colour palette, both leave the zoom
  // unchanged.
  Wheel(120, Qt::ControlModifier);
  Wheel(120, {}, W->findChild<TColorPalette*>());
  EXPECT_EQ(Map->ZoomFactor, now);
}

TEST_F(CanvasTest, TheMiddleButtonPansAndReleasingItRestoresTheNormalMode) {
  const std::int32_t cx = Map->CenterX;
  const QPoint start(Canvas->width() / 2, Canvas->height() / 2);
  // Pressing the middle button turns hand mode on at once, before any move.
  QTest::mousePress(Canvas, Qt::MiddleButton, {}, start);
  EXPECT_TRUE(W->HandMode());
  // Moving the pointer 100 px left raises CenterX by about 10000 units, so the map follows the
  // pointer.
  QMouseEvent move(QEvent::MouseMove, QPointF(start - QPoint(100, 0)),
                   Canvas->mapToGlobal(QPointF(start - QPoint(100, 0))), Qt::NoButton,
                   Qt::MiddleButton, {});
  QApplication::sendEvent(Canvas, &move);
  QTest::mouseRelease(Canvas, Qt::MiddleButton, {}, start - QPoint(100, 0));
  EXPECT_FALSE(W->HandMode());
  // Release restores the arrow cursor as well as the normal mode.
  EXPECT_EQ(Canvas->cursor().shape(), Qt::ArrowCursor);
  EXPECT_NEAR(Map->CenterX, cx + 10000, 200); // 100 px at zoom one
}

TEST_F(CanvasTest, ThePopupMenuShowsWhatFitsTheSelection) {
  // Where is a function so that At is read when the case runs, after earlier cases have clicked.
  struct TCase {
    const char* Name;
    std::function<QPoint()> Where;
    QStringList Visible;
    QStringList Hidden;
  } cases[] = {
      {"a node",
       [&] { return At("Rain"); },
       {"MenuMapCut", "MenuMapCopy", "MenuPopEditText", "MenuPopLinkObject", "MenuPopSetDefObj",
        "MenuMapQuickInsert"},
       {"MenuPopBreak", "MenuTabInsertTable", "MenuTabDeleteTable", "MenuPopCopyImage"}},
      {"empty canvas",
       [&] { return QPoint(5, 5); },
       {"MenuTabInsertTable", "MenuMapQuickInsert"},
       {"MenuMapCut", "MenuMapCopy", "MenuPopEditText", "MenuPopBreak", "MenuPopSetDefObj"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The right click selects what is under the point and opens the map's popup menu for it.
    QTest::mouseClick(Canvas, Qt::RightButton, {}, c.Where());
    auto* popup = W->findChild<QMenu*>(QStringLiteral("PopupMap"));
    // The test waits up to 3000 ms for the menu to show before reading the actions.
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }, 3000));
    for (const QString& name : c.Visible)
      EXPECT_TRUE(W->Action(name)->isVisible()) << name.toStdString();
    for (const QString& name : c.Hidden)
      EXPECT_FALSE(W->Action(name)->isVisible()) << name.toStdString();
    // Closing the menu before the next case lets the next right click open it again.
    popup->close();
  }
}

TEST_F(CanvasTest, PaletteClicksColourTheSelectionAsTheColourButtonsSay) {
  auto* palette = W->findChild<TColorPalette*>();
  auto* fill = W->findChild<QToolButton*>(QStringLiteral("ButtonBackground"));
  ASSERT_NE(palette, nullptr);
  ASSERT_NE(fill, nullptr);
  Click(At("Rain"));
  // Without the fill button pressed, a swatch sets the pen colour.
  QTest::mouseClick(palette, Qt::LeftButton, {}, palette->SwatchCentre(9)); // red
  EXPECT_EQ(Node("Rain")->Params.PenColor, TColorPalette::Colors[9]);
  // After the fill button, swatches set the brush colour and the window's background colour.
  QTest::mouseClick(fill, Qt::LeftButton);
  QTest::mouseClick(palette, Qt::LeftButton, {}, palette->SwatchCentre(5)); // yellow
  EXPECT_EQ(Node("Rain")->Params.BrushColor, TColorPalette::Colors[5]);
  EXPECT_EQ(W->BackgroundColor(), TColorPalette::Colors[5]);
  // Index Count is one past the last colour; that swatch clears the fill to clNone.
  QTest::mouseClick(palette, Qt::LeftButton, {}, palette->SwatchCentre(TColorPalette::Count));
  EXPECT_EQ(Node("Rain")->Params.BrushColor, clNone);
  // Undo of the clear brings back yellow, so each swatch click is its own history step.
  PressKey(*W, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Node("Rain")->Params.BrushColor, TColorPalette::Colors[5]);
}

TEST_F(CanvasTest, ShapeButtonsChangeTheSelectedNodes) {
  Click(At("Snow"));
  QTest::mouseClick(W->findChild<QToolButton*>(QStringLiteral("ButtonEllipse")), Qt::LeftButton);
  EXPECT_EQ(Node("Snow")->ObjType(), otEllipse);
  QTest::mouseClick(W->findChild<QToolButton*>(QStringLiteral("ButtonFont")), Qt::LeftButton);
  EXPECT_EQ(Node("Snow")->ObjType(), otTextOnly);
  // Rain was not selected, so it keeps the default type from the user's options.
  EXPECT_EQ(Node("Rain")->ObjType(), User.Context().Options.MapObj.ObjType);
}

namespace {

// Speak mode through a voice of the test's own, without a voice server: a press reads the node's
// title in its language, another node replaces it, the replaced speech's late end is not the new
// one's, and a press on the node being read stops it.
TEST_F(CanvasTest, SpeakModeReadsThePressedNodeThroughTheWindowsVoice) {
  // Each Speak call is stored with its Done callback, so the test can end speeches in any order it
  // likes.
  struct TSaid {
    QString Text, Lang;
    std::function<void()> Done;
  };
  std::vector<TSaid> said;
  int stops = 0;
  TReaderVoice voice;
  voice.Speak = [&](const QString& Text, const QString& Lang, std::function<void()> Done) {
    said.push_back({Text, Lang, std::move(Done)});
  };
  voice.Stop = [&] { ++stops; };
  voice.Pause = [] { return 0; };
  // From here on the window speaks through this voice.
  W->Speech().SetVoice(voice);
  ASSERT_TRUE(W->Action(QStringLiteral("ButtonSpeak"))->isEnabled());
  ASSERT_TRUE(ClickButton(W.get(), QStringLiteral("ButtonSpeak")));
  ASSERT_TRUE(W->SpeakMode());

  Click(At("Rain"));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].Text, QStringLiteral("Rain"));
  EXPECT_EQ(said[0].Lang, Node("Rain")->LangCode());
  EXPECT_EQ(W->SpokenObjectID(), Node("Rain")->ID);

  Click(At("Snow"));
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[1].Text, QStringLiteral("Snow"));
  // Starting Snow stopped Rain first, which the voice counted once.
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(W->SpokenObjectID(), Node("Snow")->ID);
  said[0].Done();
  EXPECT_EQ(W->SpokenObjectID(), Node("Snow")->ID) << "the replaced speech ended late";
  // Only the end of the current speech clears SpokenObjectID to -1.
  said[1].Done();
  EXPECT_EQ(W->SpokenObjectID(), -1);

  Click(At("Sun"));
  ASSERT_EQ(said.size(), 3u);
  // The second press on Sun stops it and queues nothing new.
  Click(At("Sun"));
  EXPECT_EQ(said.size(), 3u) << "a press on the node being read stops it";
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(W->SpokenObjectID(), -1);
}

} // namespace
