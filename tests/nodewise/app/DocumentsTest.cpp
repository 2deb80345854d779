// Maps in the main window: open, save, the save check, save as, closing, recent files, tab
// captions, autosave and recovery, driven through the window's commands and dialogs.

#include "AppTestSupport.h"
#include "FormMaps.h"
#include "MapCanvas.h"
#include "ProgramFolders.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TProgramContext.h"
#include "UserParams.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace apptest;

namespace {

// Checks how the main window opens, saves, closes and lists maps, by calling its commands and
// answering its dialogs through TModalDriver. Tabs and TabCaptions read the tab bar's texts.
// TypeNode makes a real edit on the canvas so that a map leaves its save point. TypeIntoSaveDialog
// answers the file dialog. Each test has its own TUserFixture, writes its map files into that
// user's folder, and builds a TWindow there. Recent files and options are then read from the
// user's context, and autosaves are looked for in the user's folder.
QTabBar* Tabs(TFormMaps& w) {
  return w.findChild<QTabBar*>(QStringLiteral("TabControl"));
}

// One caption per tab, in tab order; the list is empty when there are no tabs.
QStringList TabCaptions(TFormMaps& w) {
  QStringList captions;
  for (int i = 0; i < Tabs(w)->count(); ++i)
    captions << Tabs(w)->tabText(i);
  return captions;
}

// Types a path into the save dialog and accepts it, as a user would.
void TypeIntoSaveDialog(QWidget* dialog, const QString& path) {
  // When the modal is not a file dialog, the ASSERT fails the test and returns. The class name in
  // the message tells which modal came instead.
  auto* fd = qobject_cast<QFileDialog*>(dialog);
  ASSERT_NE(fd, nullptr) << dialog->metaObject()->className();
  // fileNameEdit is the object name of the name field in Qt's widget-based file dialog.
  auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  // Typed letters would open the completer's list, which takes the Enter key for itself.
  name->setText(path);
  // Return accepts the dialog with the text now in the field.
  QTest::keyClick(name, Qt::Key_Return);
}

// A change the user makes on the canvas: a node typed at the pointer.
void TypeNode(TFormMaps& w, const QString& title) {
  // Clearing the selection first makes the typed letter start a new node at the click, not a child
  // of a selected node.
  w.GetCurrentMap()->ResetSelection();
  PaintNow(w);
  QTest::mouseClick(w.Canvas(), Qt::LeftButton, {}, QPoint(30, 30));
  QTest::keyClicks(w.Canvas(), title.left(1));
  QTest::keyClicks(w.QuickEdit(), title.mid(1));
  QTest::keyClick(w.QuickEdit(), Qt::Key_Return);
  // Escape ends the quick entry after Return has made the node.
  QTest::keyClick(w.QuickEdit(), Qt::Key_Escape);
}

// Only the user folder is shared; each test builds its own window so that it can choose the
// start-up files.
class DocumentsTest : public ::testing::Test {
protected:
  TUserFixture User;
};

} // namespace

// The start-up map is marked First and captioned with the localised Map text followed by 1.
// Opening a file while that map is untouched replaces it.
TEST_F(DocumentsTest, StartsWithOneDefaultMapThatTheFirstOpenReplaces) {
  const QString path = WriteMapFile(User.File(QStringLiteral("water.nw")), {"Water", "Rain"});
  TWindow w{User};
  ASSERT_EQ(w->OpenedMaps(), 1);
  EXPECT_TRUE(w->GetCurrentMap()->First);
  EXPECT_EQ(TabCaptions(*w),
            QStringList{User.Context().Loc.GetString(u"Map"_s, u"40"_s) + QStringLiteral("1")});

  ASSERT_NE(w->OpenMapFile(path, vmEditor, true), nullptr);
  EXPECT_EQ(TabCaptions(*w), QStringList{QStringLiteral("water")});
  // Opening it again, under another name of the same file, selects the tab; no second copy.
  w->NewMap(true, QString());
  ASSERT_EQ(w->OpenedMaps(), 2);
  QDir().mkpath(User.File(QStringLiteral("sub")));
  // The path goes through sub/.. and ends in a space, yet names the same file, so the first map is
  // returned and selected instead of a new tab.
  EXPECT_EQ(w->OpenMapFile(User.File(QStringLiteral("sub/../water.nw ")), vmEditor, true),
            w->Maps()[0].get());
  EXPECT_EQ(w->OpenedMaps(), 2);
  EXPECT_EQ(w->CurrentIndex(), 0);
  // A name that differs in letter case is another file here.
  const QString upper = WriteMapFile(User.File(QStringLiteral("WATER.nw")), {"Other"});
  TMap* other = w->OpenMapFile(upper, vmEditor, true);
  ASSERT_NE(other, nullptr);
  // WATER.nw is a different map from water.nw, with its own node.
  EXPECT_NE(other, w->Maps()[0].get());
  EXPECT_EQ(NodeTitles(*other), QStringList{QStringLiteral("Other")});
}

// Once the default map has a change it is kept, and the file opens in a second tab.
TEST_F(DocumentsTest, AnEditedDefaultMapStaysWhenAnotherIsOpened) {
  const QString path = WriteMapFile(User.File(QStringLiteral("a.nw")), {"A"});
  TWindow w{User};
  TypeNode(*w, QStringLiteral("mine"));
  ASSERT_NE(w->OpenMapFile(path, vmEditor, true), nullptr);
  EXPECT_EQ(w->OpenedMaps(), 2);
}

TEST_F(DocumentsTest, CommandLineMapsOpenAndTheDefaultMapGoes) {
  const QString a = WriteMapFile(User.File(QStringLiteral("a.nw")), {"A"});
  const QString b = WriteMapFile(User.File(QStringLiteral("b.NW")), {"B"});
  // The unknown option between the paths is skipped. Both maps replace the default one, and b.NW
  // loses its capital extension in the caption like a lower-case one.
  TWindow w(User, {a, QStringLiteral("--unknown"), b});
  EXPECT_EQ(TabCaptions(*w), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(w->CurrentIndex(), 0);
}

TEST_F(DocumentsTest, MapsThatCannotBeReadAreNotOpenedAndTheUserIsTold) {
  struct TCase {
    const char* Name;
    QString Path;
  } cases[] = {
      {"missing", User.File(QStringLiteral("missing.nw"))},
      {"damaged", WriteDamagedMapFile(User.File(QStringLiteral("damaged.nw")))},
      {"foreign",
       [&] {
         // Written inside the initialiser so the file exists by the time the case list is built.
         QFile f(User.File(QStringLiteral("foreign.nw")));
         f.open(QIODevice::WriteOnly);
         f.write("not a map at all");
         return f.fileName();
       }()},
  };
  TWindow w{User};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TModalDriver driver;
    driver.Answer("btnOk");
    // Each failed open returns null and shows one message, answered by the queued OK.
    EXPECT_EQ(w->OpenMapFile(c.Path, vmEditor, true), nullptr);
    EXPECT_EQ(driver.Pending(), 0);
    EXPECT_EQ(driver.Titles, QStringList{TitleText(User, 2)});
    // Still only the default map: nothing under the file's name that a save could overwrite.
    ASSERT_EQ(w->OpenedMaps(), 1);
    EXPECT_TRUE(w->GetCurrentMap()->First);
    EXPECT_TRUE(w->GetCurrentMap()->FileName.isEmpty());
  }
  // Keeps the damaged file's bytes to compare with after the autosave.
  const QByteArray damaged = [&] {
    QFile f(cases[1].Path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  // An autosave afterwards writes nothing over the damaged file.
  w->AutoSaveMaps();
  QFile f(cases[1].Path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), damaged);
}

// The save check asks only when the map is changed. Save As then moves the map, the tab and the
// window title to the new file.
TEST_F(DocumentsTest, TheSaveCheckAsksOnlyForChangedMapsAndSaveAsTakesTheNewName) {
  const QString path = WriteMapFile(User.File(QStringLiteral("plan.nw")), {"Plan"});
  TWindow w{User};
  ASSERT_NE(w->OpenMapFile(path, vmEditor, true), nullptr);
  TMap* map = w->GetCurrentMap();
  {
    TModalDriver driver; // no question for an unchanged map
    EXPECT_TRUE(w->CheckSave(map));
    EXPECT_TRUE(driver.Titles.isEmpty());
  }
  TypeNode(*w, QStringLiteral("Idea"));
  EXPECT_FALSE(map->IsAtSavePoint());
  {
    // Cancel is the only answer that makes CheckSave return false. No and Yes both return true,
    // with or without saving.
    TModalDriver driver;
    driver.Answer("btnCancel");
    EXPECT_FALSE(w->CheckSave(map));
    EXPECT_EQ(driver.Titles, QStringList{TitleText(User, 4)});
  }
  {
    TModalDriver driver;
    driver.Answer("btnNo");
    EXPECT_TRUE(w->CheckSave(map));
    EXPECT_FALSE(map->IsAtSavePoint()); // nothing was saved
  }
  {
    TModalDriver driver;
    driver.Answer("btnYes");
    EXPECT_TRUE(w->CheckSave(map));
    EXPECT_TRUE(map->IsAtSavePoint());
  }
  TMap reread(false);
  // A separate map reads the file back to show that Yes wrote the new node.
  ASSERT_TRUE(reread.LoadFromFile(path, false));
  EXPECT_EQ(NodeTitles(reread), (QStringList{QStringLiteral("Idea"), QStringLiteral("Plan")}));

  // Save as: the dialog, ".nw" appended, the tab and window take the new name.
  TypeNode(*w, QStringLiteral("More"));
  // No extension is given, so the save has to add .nw.
  const QString copy = User.File(QStringLiteral("copy"));
  {
    TModalDriver driver;
    // The file dialog is the one modal here, answered by typing the path.
    driver.Expect([&](QWidget* d) { TypeIntoSaveDialog(d, copy); });
    w->Action(QStringLiteral("MenuSaveAs"))->trigger();
    EXPECT_EQ(driver.Pending(), 0);
    EXPECT_EQ(driver.Titles, QStringList{TitleText(User, 1)});
  }
  EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral(".nw")));
  EXPECT_EQ(map->FileName, copy + QStringLiteral(".nw"));
  EXPECT_EQ(TabCaptions(*w), QStringList{QStringLiteral("copy")});
  // [*] is the placeholder Qt replaces with the modified mark; isWindowModified false keeps the
  // mark hidden.
  EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("copy.nw[*] - ")));
  EXPECT_FALSE(w->isWindowModified());
  // The new name goes to the top of the recent files.
  EXPECT_EQ(User.Context().Options.LastFiles.value(0), copy + QStringLiteral(".nw"));
  EXPECT_TRUE(map->IsAtSavePoint());

  // Saving over an existing file asks first; No leaves it alone.
  TypeNode(*w, QStringLiteral("Extra"));
  const QByteArray before = [&] {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  {
    TModalDriver driver;
    // Two modals come: the file dialog, then the overwrite question answered No. The second one
    // carries the same title as the save dialog.
    driver.Expect([&](QWidget* d) { TypeIntoSaveDialog(d, path); });
    driver.Answer("btnNo");
    w->Action(QStringLiteral("MenuSaveAs"))->trigger();
    EXPECT_EQ(driver.Titles.value(1), TitleText(User, 1));
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The old plan.nw is byte for byte as before.
  EXPECT_EQ(f.readAll(), before);
}

// Ctrl+S on a map with no file opens the save dialog instead of saving.
TEST_F(DocumentsTest, AMapWithoutAFileAsksForANameOnSave) {
  TWindow w{User};
  TypeNode(*w, QStringLiteral("Sun"));
  const QString target = User.File(QStringLiteral("Sun.NW"));
  TModalDriver driver;
  driver.Expect([&](QWidget* d) { TypeIntoSaveDialog(d, target); });
  PressKey(*w, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(driver.Pending(), 0);
  // A name that ends in ".NW" in any case is kept as it is.
  EXPECT_TRUE(QFileInfo::exists(target));
  EXPECT_EQ(w->GetCurrentMap()->FileName, target);
  // A name chosen in the dialog marks the map as having its own name.
  EXPECT_TRUE(w->GetCurrentMap()->HasOwnName);
}

TEST_F(DocumentsTest, ClosingTheLastTabLeavesANewDefaultMap) {
  const QString path = WriteMapFile(User.File(QStringLiteral("one.nw")), {"One"});
  TWindow w(User, {path});
  ASSERT_EQ(w->OpenedMaps(), 1);
  // The tab's own close button.
  QTabBar* tabs = Tabs(*w);
  QWidget* closeButton = tabs->tabButton(0, QTabBar::RightSide);
  ASSERT_NE(closeButton, nullptr);
  // Closing the only tab does not leave the window empty; it makes a fresh default map.
  QTest::mouseClick(closeButton, Qt::LeftButton);
  ASSERT_EQ(w->OpenedMaps(), 1);
  EXPECT_TRUE(w->GetCurrentMap()->First);
  EXPECT_TRUE(w->GetCurrentMap()->FileName.isEmpty());
  // ... which the next open replaces.
  ASSERT_NE(w->OpenMapFile(path, vmEditor, true), nullptr);
  EXPECT_EQ(TabCaptions(*w), QStringList{QStringLiteral("one")});
}

// Ctrl+F4 closes the current tab. Cancel on the save question keeps both maps, and No then closes
// b without saving.
TEST_F(DocumentsTest, ClosingAChangedMapCanBeCancelled) {
  const QString a = WriteMapFile(User.File(QStringLiteral("a.nw")), {"A"});
  const QString b = WriteMapFile(User.File(QStringLiteral("b.nw")), {"B"});
  TWindow w(User, {a, b});
  w->SelectTab(1);
  TypeNode(*w, QStringLiteral("changed"));
  TModalDriver driver;
  driver.Answer("btnCancel");
  PressKey(*w, Qt::Key_F4, Qt::ControlModifier);
  EXPECT_EQ(w->OpenedMaps(), 2);
  driver.Answer("btnNo");
  PressKey(*w, Qt::Key_F4, Qt::ControlModifier);
  EXPECT_EQ(driver.Pending(), 0);
  EXPECT_EQ(TabCaptions(*w), QStringList{QStringLiteral("a")});
}

// Names up to 20 characters stay whole. Longer ones keep the first five, two dots and the last
// thirteen, so the 21-letter name becomes "abcde" + ".." + "ijklmnopqrstu", 20 characters.
TEST_F(DocumentsTest, TabCaptionsShortenLongNames) {
  struct TCase {
    const char* Name;
    QString Input;
    QString Caption;
  } cases[] = {
      {"twenty", QStringLiteral("abcdefghijklmnopqrst"), QStringLiteral("abcdefghijklmnopqrst")},
      {"twenty-one", QStringLiteral("abcdefghijklmnopqrstu"),
       QStringLiteral("abcde..ijklmnopqrstu")},
      {"long", QStringLiteral("La mappa delle stagioni dell'anno"),
       QStringLiteral("La ma..oni dell'anno")},
  };
  TWindow w{User};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ShortMapName(c.Input), c.Caption);
    EXPECT_LE(ShortMapName(c.Input).size(), 20);
    // The file takes the full name; only the tab shows it shortened. constLast is the tab just
    // opened.
    const QString path = WriteMapFile(User.File(c.Input + QStringLiteral(".nw")), {"x"});
    ASSERT_NE(w->OpenMapFile(path, vmEditor, true), nullptr);
    EXPECT_EQ(TabCaptions(*w).constLast(), c.Caption);
  }
}

// Twelve files are opened and closed in turn. This leaves ten recent entries, newest first: paths
// 11 down to 2.
TEST_F(DocumentsTest, RecentFilesKeepTheLastTenNewestFirst) {
  TWindow w{User};
  QStringList paths;
  for (int i = 0; i < 12; ++i)
    paths << WriteMapFile(User.File(QStringLiteral("m%1.nw").arg(i)), {QString::number(i)});
  for (const QString& p : paths) {
    ASSERT_NE(w->OpenMapFile(p, vmEditor, true), nullptr);
    ASSERT_TRUE(w->CloseCurrentMap());
  }
  QStringList expected;
  for (int i = 11; i >= 2; --i)
    expected << paths[i];
  EXPECT_EQ(User.Context().Options.LastFiles, expected);

  // Reopening one that is listed moves it to the top without a duplicate.
  QAction* fifth = w->findChild<QAction*>(QStringLiteral("MenuRecent4"));
  ASSERT_NE(fifth, nullptr);
  EXPECT_TRUE(fifth->text().endsWith(paths[7]));
  fifth->trigger();
  EXPECT_EQ(w->GetCurrentMap()->FileName, paths[7]);
  EXPECT_EQ(User.Context().Options.LastFiles.size(), 10);
  EXPECT_EQ(User.Context().Options.LastFiles.value(0), paths[7]);
  // Reopening moves the entry rather than adding a second copy, so the list stays at ten.
  EXPECT_EQ(User.Context().Options.LastFiles.count(paths[7]), 1);
}

// Autosave writes one file per open map, numbered from 000. Autosaving does not mark a map as
// saved. After a tab closes, the next autosave leaves files only for the maps still open.
TEST_F(DocumentsTest, AutosaveWritesEveryMapAndRemovesFilesOfClosedOnes) {
  TWindow w{User};
  w->NewMap(true, QString());
  w->NewMap(true, QString());
  TypeNode(*w, QStringLiteral("third"));
  w->AutoSaveMaps();
  const QDir dir(User.Context().User.UserDir);
  const QStringList filter{QStringLiteral("AutoSave_*.ASV")};
  EXPECT_EQ(dir.entryList(filter, QDir::Files),
            (QStringList{QStringLiteral("AutoSave_000.ASV"), QStringLiteral("AutoSave_001.ASV"),
                         QStringLiteral("AutoSave_002.ASV")}));
  TMap saved(false);
  ASSERT_TRUE(saved.LoadFromFile(dir.filePath(QStringLiteral("AutoSave_002.ASV")), false));
  EXPECT_EQ(NodeTitles(saved), QStringList{QStringLiteral("third")});
  // Autosaving is not saving: the map still has changes to save.
  EXPECT_FALSE(w->GetCurrentMap()->IsAtSavePoint());
  EXPECT_TRUE(w->GetCurrentMap()->FileName.isEmpty());

  w->SelectTab(0);
  ASSERT_TRUE(w->CloseCurrentMap());
  w->AutoSaveMaps();
  // Two maps are left, so only files 000 and 001 remain; 002 does not stay behind.
  EXPECT_EQ(dir.entryList(filter, QDir::Files),
            (QStringList{QStringLiteral("AutoSave_000.ASV"), QStringLiteral("AutoSave_001.ASV")}));

  // A confirmed exit deletes them.
  TModalDriver driver;
  driver.Answer("btnYes"); // quit
  driver.Answer("btnNo");  // do not save "third"
  // close runs the window's exit questions, which take the queued answers in order.
  w->close();
  EXPECT_EQ(driver.Pending(), 0);
  EXPECT_TRUE(dir.entryList(filter, QDir::Files).isEmpty());
}

// Exit asks to quit and then asks about each changed map in turn. A Cancel on the second map stops
// the exit, so the third map is never asked about.
TEST_F(DocumentsTest, ExitAsksForEachChangedMapAndACancelKeepsEverything) {
  TWindow w{User};
  for (int i = 0; i < 3; ++i) {
    if (i > 0)
      w->NewMap(true, QString());
    TypeNode(*w, QStringLiteral("n%1").arg(i));
  }
  w->AutoSaveMaps();
  TModalDriver driver;
  driver.Answer("btnYes");    // quit?
  driver.Answer("btnNo");     // first map: do not save
  driver.Answer("btnCancel"); // second map: cancel
  // close returns false when the exit is cancelled.
  EXPECT_FALSE(w->close());
  EXPECT_EQ(driver.Pending(), 0);
  EXPECT_EQ(driver.Titles,
            (QStringList{TitleText(User, 27), TitleText(User, 4), TitleText(User, 4)}));
  EXPECT_EQ(w->OpenedMaps(), 3);
  EXPECT_TRUE(w->isVisible());
  // All three autosave files stay on disk after the cancelled exit.
  EXPECT_EQ(QDir(User.Context().User.UserDir)
                .entryList({QStringLiteral("AutoSave_*.ASV")}, QDir::Files)
                .size(),
            3);
}

TEST_F(DocumentsTest, RecoveryOffersAutosavesAndTheAnswersKeepOrDropThem) {
  struct TCase {
    const char* Name;
    const char* Button;
    int MapsOpen;
    bool FilesKeptAfterAutosave; // the two offered files survive this session's autosave
  } cases[] = {
      {"yes opens them without their names", "btnYes", 2, false},
      {"no lets the next autosave replace them", "btnNo", 1, false},
      {"cancel keeps them for the next start", "btnCancel", 1, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QDir dir(User.Context().User.UserDir);
    // Each case starts with only the two offered files, whatever the previous case left.
    for (const QString& f : dir.entryList({QStringLiteral("AutoSave_*.ASV")}, QDir::Files))
      QFile::remove(dir.filePath(f));
    WriteMapFile(dir.filePath(QStringLiteral("AutoSave_000.ASV")), {"lost one"});
    WriteMapFile(dir.filePath(QStringLiteral("AutoSave_001.ASV")), {"lost two"});

    TModalDriver driver;
    driver.Answer(c.Button);
    // The recovery question comes while the window is being built, so its answer is queued before.
    TWindow w{User};
    EXPECT_EQ(driver.Titles, QStringList{TitleText(User, 22)});
    ASSERT_EQ(w->OpenedMaps(), c.MapsOpen);
    // Only Yes opens the two files, as maps with no file name.
    if (c.MapsOpen == 2) {
      for (const auto& map : w->Maps()) {
        EXPECT_FALSE(map->HasOwnName);
        EXPECT_TRUE(map->FileName.isEmpty());
      }
      EXPECT_EQ(NodeTitles(*w->Maps()[1]), QStringList{QStringLiteral("lost two")});
      // Recovered copies are not recent files.
      EXPECT_FALSE(User.Context().Options.LastFiles.contains(
          dir.filePath(QStringLiteral("AutoSave_000.ASV"))));
    }
    // This session's autosave decides what the files hold afterwards.
    w->AutoSaveMaps();
    TMap first(false);
    ASSERT_TRUE(first.LoadFromFile(dir.filePath(QStringLiteral("AutoSave_000.ASV")), false));
    TMap second(false);
    const bool secondThere =
        second.LoadFromFile(dir.filePath(QStringLiteral("AutoSave_001.ASV")), false);
    if (c.FilesKeptAfterAutosave) {
      EXPECT_EQ(NodeTitles(first), QStringList{QStringLiteral("lost one")});
      EXPECT_TRUE(secondThere);
      EXPECT_EQ(NodeTitles(second), QStringList{QStringLiteral("lost two")});
    } else if (c.MapsOpen == 2) {
      EXPECT_TRUE(secondThere); // the recovered maps are this session's maps now
      EXPECT_EQ(NodeTitles(second), QStringList{QStringLiteral("lost two")});
    } else {
      EXPECT_TRUE(NodeTitles(first).isEmpty()); // the default map took its place
      EXPECT_FALSE(secondThere);
    }
  }
}
