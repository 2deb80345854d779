// The picture strip of the main window through real mouse and key events on its widgets, over a
// small library of its own: typed and title searches, clicks that turn nodes into picture nodes,
// deleting a personal picture, saving a node's picture into the library, and pictures that come
// back with a saved map.

#include "ImageStrip.h"
#include "AppTestSupport.h"
#include "ClipartArchive.h"
#include "ClipartThumbnail.h"
#include "FormClipPre.h"
#include "FormMaps.h"
#include "FormSaveInLib.h"
#include "MapCanvas.h"
#include "ProgramFolders.h"
#include "TCategories.h"
#include "TClipart.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TProgramContext.h"
#include "TProgramImageLibrary.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// Builds a small picture library in the test user's folder, points the program's library at it,
// and opens a map with two nodes. The tests then drive the picture strip through events sent to
// its own widgets. WriteLibrary writes the archive with three pictures and two keyword lists.
// TLibraryFolder switches the library to that folder for the life of one fixture. Type, Hover and
// ClickImage reach the search field and the picture area as a user would. Results are read back
// from the strip's lists, the map's nodes and files on disk. The last test feeds the library
// damaged files.
QByteArray Svg(const char* Colour) {
  return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
                        "<rect width='40' height='30' fill='%1'/></svg>")
      .arg(QLatin1String(Colour))
      .toUtf8();
}

// A 48 by 48 thumbnail of one colour, stored as BMP bytes; the colour tells the pictures apart.
QByteArray Thumb(QColor Colour) {
  QImage image(48, 48, QImage::Format_RGB32);
  image.fill(Colour);
  return ThumbnailToBmp(image);
}

// True only when the file opened and every byte was written.
bool WriteText(const QString& Path, const QByteArray& Text) {
  QFile f(Path);
  return f.open(QIODevice::WriteOnly) && f.write(Text) == Text.size();
}

// An archive with one category, "Animali": a cat, a fish and a frame to write inside, and the
// Italian and English keyword lists that name them. Returns the folder.
QString WriteLibrary(const QString& Folder) {
  TClipartWriter writer;
  writer.Categories.push_back({QStringLiteral("Animali"),
                               {{QStringLiteral("GATTO.SVG"), Svg("orange"), Thumb(Qt::red)},
                                {QStringLiteral("PESCE.SVG"), Svg("blue"), Thumb(Qt::blue)},
                                {QStringLiteral("CORNICE.SVG"), Svg("green"), Thumb(Qt::green)}}});
  QFile archive(QDir(Folder).filePath(QStringLiteral("CLIPART.BIN")));
  EXPECT_TRUE(archive.open(QIODevice::WriteOnly) && writer.Write(archive));
  archive.close();
  // ANIMALE names both pictures, the fish first, which is the order an "animale" search returns.
  EXPECT_TRUE(
      WriteText(QDir(Folder).filePath(QStringLiteral("clipart.ini")),
                "[GATTO]\n0=Clipart\\Animali\\GATTO.SVG|0|-1\n"
                "[PESCE]\n1=Clipart\\Animali\\PESCE.SVG|0|-1\n"
                "[ANIMALE]\n2=Clipart\\Animali\\PESCE.SVG|0|0\n3=Clipart\\Animali\\GATTO.SVG|0|0\n"
                "[CORNICE]\n4=Clipart\\Animali\\CORNICE.SVG|-1|-1\n"));
  // The English list knows only CAT, so an English search for cat finds the cat while an Italian
  // one finds nothing.
  EXPECT_TRUE(WriteText(QDir(Folder).filePath(QStringLiteral("clipart-eng.ini")),
                        "[CAT]\n0=Clipart\\Animali\\GATTO.SVG|0|-1\n"));
  return Folder;
}

// Library paths written as the keyword lists write them, backslashes included; the strip's names
// are compared with these.
const QString Cat = QStringLiteral("Clipart\\Animali\\GATTO.SVG");
const QString Fish = QStringLiteral("Clipart\\Animali\\PESCE.SVG");
const QString Frame = QStringLiteral("Clipart\\Animali\\CORNICE.SVG");

// Points the program's library at a folder for one test, and back at the program's folder after.
struct TLibraryFolder {
  TLibraryFolder(TProgramContext& Context, const QString& Folder) : FContext(Context) {
    FContext.Images.SetFolder(Folder);
  }
  // Runs when the fixture ends, so the folder is put back even after a failed assertion.
  ~TLibraryFolder() { FContext.Images.SetFolder(QString()); }
  TProgramContext& FContext;
};

class ImageStripTest : public ::testing::Test {
protected:
  // Library is declared before W, so the library is switched to the test folder before the window
  // opens and reads it.
  ImageStripTest()
      : Library(User.Context(), WriteLibrary(User.Path())),
        Path(WriteMapFile(User.File(QStringLiteral("map.nw")),
                          {"Il gatto mangia il pesce", "Mare"})),
        W(User, QStringList{Path}) {
    Map = W->GetCurrentMap();
    Strip = W->Strip();
  }

  TMapObj* Node(const char* Title) const { return NodeByTitle(*Map, Title); }
  // Resets first and then toggles each title, so the selection holds exactly the titles given.
  void Select(std::initializer_list<const char*> Titles) {
    Map->ResetSelection();
    for (const char* t : Titles)
      Map->ToggleObjSelection(Node(t));
  }
  // Clears the field so each call searches only its own text. With Enter false, the search is left
  // to the delay timer.
  void Type(const QString& Text, bool Enter) {
    QLineEdit* field = Strip->SearchField();
    field->clear();
    QTest::keyClicks(field, Text);
    if (Enter)
      QTest::keyClick(field, Qt::Key_Return);
  }
  // A plain move with no buttons held; the strip takes the picture under the pointer as its
  // current one.
  void Hover(int Index) {
    QWidget* images = Strip->ImagesWidget();
    const QPointF at = Strip->ImageRect(Index).center();
    QMouseEvent move(QEvent::MouseMove, at, images->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     {});
    QApplication::sendEvent(images, &move);
  }
  void ClickImage(int Index, Qt::MouseButton Button = Qt::LeftButton) {
    // Hovering first sets the strip's current picture, as a real pointer would before the click.
    Hover(Index);
    QTest::mouseClick(Strip->ImagesWidget(), Button, {}, Strip->ImageRect(Index).center());
  }
  // -1 when the picture is not in the strip.
  int IndexOf(const QString& Image) const { return int(Strip->ImagesNames().indexOf(Image)); }

  TUserFixture User;
  TLibraryFolder Library;
  QString Path;
  TWindow W;
  TMap* Map = nullptr;
  TImageStrip* Strip = nullptr;
};

TEST_F(ImageStripTest, ClickTurnsSelectedNodesIntoPictureNodesWithTheTitlePlacedByTheBorderFlag) {
  // Enter searches at once; ANIMALE gives the fish, then the cat.
  Type(QStringLiteral("animale"), true);
  ASSERT_EQ(Strip->ImagesNames(), (QStringList{Fish, Cat}));
  Select({"Il gatto mangia il pesce", "Mare"});
  ClickImage(IndexOf(Cat));
  for (const char* title : {"Il gatto mangia il pesce", "Mare"}) {
    const TMapObj* obj = Node(title);
    EXPECT_EQ(obj->ObjType(), otImage) << title;
    EXPECT_EQ(obj->ImageFileName(), Cat) << title;
    EXPECT_TRUE(obj->HasImage()) << title << ": the archive's picture is loaded";
    // The cat's entry places the title below the picture.
    EXPECT_EQ(obj->Params.TextLayout, tlBelow) << title;
    EXPECT_FALSE(obj->CustomImage()) << title;
  }

  // A frame puts the title inside it.
  Type(QStringLiteral("cornice"), true);
  Select({"Mare"});
  ClickImage(IndexOf(Frame));
  EXPECT_EQ(Node("Mare")->ImageFileName(), Frame);
  EXPECT_EQ(Node("Mare")->Params.TextLayout, tlInside);

  // The click is one step of the undo history.
  W->Action(QStringLiteral("MenuUndo"))->trigger();
  // Undo brings back the cat, not the plain node.
  EXPECT_EQ(Node("Mare")->ImageFileName(), Cat);

  // With nothing selected the picture becomes a new node.
  Map->ResetSelection();
  const size_t before = Map->Situation->Objects.size();
  // With no selection, the click adds a new untitled node that holds the picture and selects it.
  ClickImage(IndexOf(Frame));
  ASSERT_EQ(Map->Situation->Objects.size(), before + 1);
  const TMapObj* added = Map->GetSelectedObject();
  ASSERT_TRUE(added);
  EXPECT_TRUE(added->Title.isEmpty());
  EXPECT_EQ(added->ImageFileName(), Frame);
}

TEST_F(ImageStripTest, TypedWordsSearchAfterTheDelayOnlyFromThreeLettersAndAtOnceOnEnter) {
  const struct {
    const char* Name;
    const char* Typed;
    bool Enter;
    bool TimerRuns;
    QStringList Found; // empty: no search ran
  } cases[] = {
      {"two letters wait for Enter", "pe", false, false, {}},
      {"two letters with Enter", "pe", true, false, {Fish}},
      {"three letters start the timer", "pes", false, true, {Fish}},
      {"a whole word with Enter", "gatto", true, false, {Cat}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Strip->CategoryCombo()->setCurrentIndex(2); // a category: no search shown
    Type(QString::fromUtf8(c.Typed), c.Enter);
    // Under three letters the timer never starts. Enter searches at once and leaves the timer
    // stopped.
    EXPECT_EQ(Strip->SearchTimer()->isActive(), c.TimerRuns);
    // When the timer runs, the test waits up to 5000 ms for it to fire; otherwise a 50 ms wait
    // lets any late search show.
    if (c.TimerRuns)
      EXPECT_TRUE(WaitFor([&] { return !Strip->SearchTimer()->isActive(); }, 5000));
    else
      QTest::qWait(50);
    if (c.Found.isEmpty()) {
      EXPECT_NE(Strip->CategoryCombo()->currentIndex(), TImageStrip::SearchEntry);
    } else {
      EXPECT_EQ(Strip->CategoryCombo()->currentIndex(), TImageStrip::SearchEntry);
      EXPECT_EQ(Strip->ImagesNames(), c.Found);
    }
  }
}

TEST_F(ImageStripTest, MagicButtonSearchesTheSelectedTitlesOrSaysToSelectANode) {
  auto* magic = Strip->findChild<QToolButton*>(QStringLiteral("ButtonMagic"));
  ASSERT_TRUE(magic);
  Map->ResetSelection();
  {
    TModalDriver driver;
    driver.Answer("btnOk");
    // With no selection the button shows a message and runs no search.
    QTest::mouseClick(magic, Qt::LeftButton);
    EXPECT_EQ(driver.Titles, QStringList{TitleText(User, 8)});
  }
  Type(QStringLiteral("cornice"), true);
  Select({"Il gatto mangia il pesce"});
  // Each word of the selected title is searched: gatto gives the cat and pesce the fish.
  QTest::mouseClick(magic, Qt::LeftButton);
  // In title order; "il" is ignored and "mangia" finds nothing; the field is emptied.
  EXPECT_EQ(Strip->ImagesNames(), (QStringList{Cat, Fish}));
  EXPECT_TRUE(Strip->SearchField()->text().isEmpty());
  EXPECT_EQ(Strip->CategoryCombo()->currentIndex(), TImageStrip::SearchEntry);
}

TEST_F(ImageStripTest, PointerOverAPictureShowsItsPreviewAndTheEnglishListAnswersEnglishWords) {
  Type(QStringLiteral("gatto"), true);
  Hover(0);
  // The hover makes picture 0 current and opens its preview with the cat drawn in it.
  EXPECT_EQ(Strip->CurrentImage(), 0);
  EXPECT_TRUE(Strip->Preview()->isVisible());
  EXPECT_EQ(Strip->Preview()->ImageName(), Cat);
  EXPECT_FALSE(Strip->Preview()->ImagePreview->pixmap().isNull());

  // English search is a setting of the library that the menu action switches.
  W->Action(QStringLiteral("MenuSearchEnglish"))->trigger();
  EXPECT_TRUE(User.Context().Images.SearchInEnglish());
  Type(QStringLiteral("cat"), true);
  EXPECT_EQ(Strip->ImagesNames(), QStringList{Cat});
  W->Action(QStringLiteral("MenuSearchItalian"))->trigger();
  Type(QStringLiteral("cat"), true);
  // Back in Italian, "cat" finds nothing.
  EXPECT_TRUE(Strip->ImagesNames().isEmpty());
}

TEST_F(ImageStripTest, DeletingAPersonalPictureAsksAndRemovesOnlyThatFileAndItsKeywords) {
  QImage red(20, 20, QImage::Format_RGB32);
  red.fill(Qt::red);
  const QString mine =
      QDir(User.Context().User.PersonalImagesDir).filePath(QStringLiteral("mio.png"));
  const QString other =
      QDir(User.Context().User.PersonalImagesDir).filePath(QStringLiteral("altro.png"));
  ASSERT_TRUE(red.save(mine));
  ASSERT_TRUE(red.save(other));
  TCategories& lists = User.Context().Images.Categories();
  // mine gets two keywords and other one, so after the delete only other's ROSSO may remain.
  lists.Insert(0, QStringLiteral("MIO"), mine, true, false);
  lists.Insert(0, QStringLiteral("ROSSO"), mine, false, false);
  lists.Insert(0, QStringLiteral("ROSSO"), other, false, false);

  auto* personal = Strip->findChild<QToolButton*>(QStringLiteral("ButtonPersonal"));
  QTest::mouseClick(personal, Qt::LeftButton);
  // The personal button lists the personal pictures, other before mine.
  ASSERT_EQ(Strip->ImagesNames(), (QStringList{other, mine}));
  EXPECT_FALSE(Strip->Thumbnail(IndexOf(mine)).isNull());

  // A right click opens the picture's popup, and the delete action is clicked where the menu draws
  // it. The driver answers the confirmation.
  const auto deleteWith = [&](const char* Answer) {
    TModalDriver driver;
    driver.Answer(Answer);
    ClickImage(IndexOf(mine), Qt::RightButton);
    QMenu* popup = Strip->ImagePopup();
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }));
    QAction* erase = popup->findChild<QAction*>(QStringLiteral("ImgDelete"));
    ASSERT_TRUE(erase && erase->isEnabled());
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(erase).center());
    // Waits until the confirmation has been shown and answered.
    EXPECT_TRUE(WaitFor([&] { return driver.Pending() == 0; }));
    EXPECT_EQ(driver.Titles, QStringList{TitleText(User, 25)});
  };
  deleteWith("btnNo");
  EXPECT_TRUE(QFile::exists(mine));
  deleteWith("btnYes");
  EXPECT_FALSE(QFile::exists(mine));
  // The picture's thumbnail file goes with it.
  EXPECT_FALSE(QFile::exists(TClipart::ThumbFileName(mine)));
  EXPECT_TRUE(QFile::exists(other));
  EXPECT_EQ(Strip->ImagesNames(), QStringList{other});
  QStringList keywords;
  lists.GetAllFileReferences(mine, keywords);
  EXPECT_TRUE(keywords.isEmpty());
  // keywords is empty after the first call, so this call's result holds only other's keywords.
  lists.GetAllFileReferences(other, keywords);
  EXPECT_EQ(keywords, QStringList{QStringLiteral("ROSSO")});

  // A built-in picture cannot be deleted.
  Type(QStringLiteral("gatto"), true);
  ClickImage(0, Qt::RightButton);
  QAction* erase = Strip->ImagePopup()->findChild<QAction*>(QStringLiteral("ImgDelete"));
  EXPECT_FALSE(erase->isEnabled());
  // Hides the popup that the right click left open.
  Strip->ImagePopup()->hide();
}

TEST_F(ImageStripTest, AMapSavedWithABuiltInPictureShowsItWhenLoadedAgain) {
  Type(QStringLiteral("pesce"), true);
  Select({"Mare"});
  ClickImage(IndexOf(Fish));
  const QString saved = User.File(QStringLiteral("saved.nw"));
  ASSERT_TRUE(Map->SaveToFile(saved, false));
  // Opened as a second map, whose nodes are then searched directly.
  TMap* loaded = W->OpenMapFile(saved, vmEditor, false);
  ASSERT_TRUE(loaded);
  const TMapObj* mare = nullptr;
  for (const auto& o : loaded->Situation->Objects)
    if (o->Title == QLatin1String("Mare"))
      mare = o.get();
  ASSERT_TRUE(mare);
  EXPECT_EQ(mare->ImageFileName(), Fish);
  EXPECT_TRUE(mare->HasImage());
  // The picture is drawn: the middle of the node is the fixture's blue.
  PaintNow(*W);
  const QImage shot = W->Canvas()->grab().toImage();
  // grab returns device pixels, so the logical point is scaled by the ratio.
  const QPoint middle = NodeOnScreen(*loaded, mare) * shot.devicePixelRatio();
  const QColor colour = shot.pixelColor(middle);
  // The fish picture is blue, so the middle pixel has high blue and low red.
  EXPECT_GT(colour.blue(), 200) << colour.name().toStdString();
  EXPECT_LT(colour.red(), 60) << colour.name().toStdString();
}

TEST_F(ImageStripTest, SavingANodesPictureInTheLibraryFilesItUnderItsNameAndKeywords) {
  TMapObj* mare = Node("Mare");
  QImage boat(30, 20, QImage::Format_RGB32);
  boat.fill(Qt::darkYellow);
  // Gives Mare an imported picture, then makes it a picture node through a mask that changes only
  // the type.
  ASSERT_TRUE(mare->SetBitmapFromImport(boat));
  Select({"Mare"});
  TObjParams picture;
  picture.ObjType = otImage;
  TObjParamsMask mask;
  mask.Change_ObjType = true;
  Map->ApplyToObjSelection(picture, mask);

  TModalDriver driver;
  // The driver meets the save form first and the keyword input second, in the order they open.
  driver.Expect([&](QWidget* Dialog) {
    auto* form = qobject_cast<TFormSaveInLib*>(Dialog);
    ASSERT_TRUE(form);
    form->EditName->setText(QStringLiteral("barca"));
    // The new-keyword button asks with the input window (answered below) and returns once the
    // keyword is in; then OK saves.
    QTest::mouseClick(form->ButtonNew, Qt::LeftButton);
    EXPECT_EQ(form->ListKeywords->count(), 1);
    ClickButton(form, QStringLiteral("ButtonOk"));
  });
  driver.Expect([](QWidget* Input) {
    auto* edit = Input->findChild<QLineEdit*>(QStringLiteral("EditInput"));
    ASSERT_TRUE(edit);
    // The spaces around " nave " do not reach the stored keyword NAVE.
    QTest::keyClicks(edit, QStringLiteral(" nave "));
    QTest::keyClick(edit, Qt::Key_Return);
  });
  QAction* save = W->Action(QStringLiteral("MenuSaveInLibrary"));
  ASSERT_TRUE(save);
  auto* popup = W->findChild<QMenu*>(QStringLiteral("PopupMap"));
  // Emitting aboutToShow updates the actions as an opening menu would, and only then is the action
  // checked as enabled.
  Q_EMIT popup->aboutToShow();
  ASSERT_TRUE(save->isEnabled());
  save->trigger();
  EXPECT_EQ(driver.Pending(), 0);

  // Saved in the personal folder under the typed name with a .BMP extension.
  const QString target =
      QDir(User.Context().User.PersonalImagesDir).filePath(QStringLiteral("barca.BMP"));
  ASSERT_TRUE(QFile::exists(target));
  EXPECT_FALSE(QImage(target).isNull());
  QStringList keywords;
  User.Context().Images.Categories().GetAllFileReferences(target, keywords);
  // The typed name becomes a keyword too, BARCA, besides NAVE.
  EXPECT_EQ(keywords, (QStringList{QStringLiteral("BARCA"), QStringLiteral("NAVE")}));
  Type(QStringLiteral("nave"), true);
  EXPECT_EQ(Strip->ImagesNames(), QStringList{target});
  EXPECT_FALSE(Strip->Thumbnail(0).isNull());

  // Written to the user's list, which the next start reads.
  ASSERT_TRUE(User.Context().Images.SaveKeyLists());
  TCategories again;
  again.LoadKeyList(
      -1, QDir(User.Context().User.UserSettingsDir).filePath(QStringLiteral("clipart.ini")));
  QStringList reread;
  again.GetAllFileReferences(target, reread);
  EXPECT_EQ(reread, keywords);
}

} // namespace

namespace {

// A library damaged or replaced by the user: the window opens with the search and personal
// entries only, and searches find nothing.
TEST(ImageStripDamagedLibrary, ForeignArchiveAndKeywordListGiveAnEmptyLibrary) {
  TUserFixture user;
  const struct {
    const char* Name;
    QByteArray Archive;
  } cases[] = {
      {"foreign file", QByteArray("PK\x03\x04 not a library", 20)},
      {"huge category count", QByteArray("CLP\x1A\xFF\xFF\xFF\x7F", 8)},
      {"truncated index", QByteArray("CLP\x1A\x01\x00\x00\x00\x07", 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Writes the case's archive over the library file.
    ASSERT_TRUE(WriteText(user.File(QStringLiteral("CLIPART.BIN")), c.Archive));
    // A keyword list broken in several ways, ending in 5000 '[' characters.
    ASSERT_TRUE(WriteText(user.File(QStringLiteral("clipart.ini")),
                          QByteArray("[GATTO\n=|\n0=Clipart\\Animali\\GATTO.SVG|0|-1\n\xFF\xFE") +
                              QByteArray(5000, '[')));
    // Switched before the window is built, so the window reads the damaged files.
    TLibraryFolder library(user.Context(), user.Path());
    const QString map = WriteMapFile(user.File(QStringLiteral("map.nw")), {"Gatto"});
    TWindow w(user, QStringList{map});
    TImageStrip* strip = w->Strip();
    EXPECT_EQ(strip->CategoryCombo()->count(), 2);
    strip->SearchField()->setText(QStringLiteral("gatto"));
    QTest::keyClick(strip->SearchField(), Qt::Key_Return);
    // Even a word the broken list names finds no picture.
    EXPECT_TRUE(strip->ImagesNames().isEmpty());
  }
}

} // namespace
