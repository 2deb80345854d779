// The print dialog as a user drives it from the main window: its preview follows each control,
// printing to a PDF file writes the poster's pages, and a print that cannot be made says so and
// leaves the map and its view as they were. Publishing from the File menu writes the document
// with its fixed texts in the user's language and opens it with the chosen viewer.

#include "AppTestSupport.h"
#include "FormMaps.h"
#include "FormPrint.h"
#include "TMap.h"
#include "TProgramContext.h"
#include "UserParams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// The preview's red outline of the printed area; empty when there is none.
QRect RedOutline(const QImage& Image) {
  QRect box;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) {
      const QColor c = Image.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
        box |= QRect(x, y, 1, 1);
    }
  return box;
}

// Pages of a PDF by poppler's pdfinfo; -1 when it cannot tell.
int PdfPages(const QString& Pdf) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {Pdf});
  if (!p.waitForFinished(30000) || p.exitCode() != 0)
    return -1;
  const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                     .match(QString::fromUtf8(p.readAllStandardOutput()));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

template <class T> T* Child(QWidget* Dialog, const char* Name) {
  auto* w = Dialog->findChild<T*>(QLatin1String(Name));
  EXPECT_NE(w, nullptr) << Name;
  return w;
}

void Type(QLineEdit* Edit, const QString& Text) {
  QTest::mouseClick(Edit, Qt::LeftButton);
  Edit->selectAll();
  QTest::keyClick(Edit, Qt::Key_Delete);
  QTest::keyClicks(Edit, Text);
}

// Chooses the PDF file, always the last printer of the list.
void ChoosePdfFile(QWidget* Dialog, const QString& Path) {
  auto* combo = Child<QComboBox>(Dialog, "ComboPrinter");
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_End);
  ASSERT_EQ(combo->currentIndex(), combo->count() - 1);
  Type(Child<QLineEdit>(Dialog, "EditFile"), Path);
}

class PrintDialogTest : public ::testing::Test {
public:
  PrintDialogTest()
      : Path(WriteMapFile(User.File(QStringLiteral("three.nw")), {"Sun", "Rain", "Snow"})),
        W(User, QStringList{Path}) {
    Map = W->GetCurrentMap();
    PaintNow(*W);
  }

  TUserFixture User;
  QString Path;
  TWindow W;
  TMap* Map = nullptr;
};

TEST_F(PrintDialogTest, PreviewAndJobFollowEachControl) {
  TModalDriver driver;
  driver.Expect([&](QWidget* Dialog) {
    auto* form = qobject_cast<TFormPrint*>(Dialog);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), TitleText(User, 18));
    auto* combo = Child<QComboBox>(Dialog, "ComboPrinter");
    EXPECT_GE(combo->count(), 1);
    EXPECT_TRUE(combo->itemData(combo->count() - 1).toString().isEmpty());
    // The map's own name is proposed for a PDF file.
    EXPECT_EQ(Child<QLineEdit>(Dialog, "EditFile")->text(), User.File(QStringLiteral("three.pdf")));

    // One A4 sheet standing up, then lying down.
    const QRect portrait = RedOutline(form->PreviewImage());
    ASSERT_FALSE(portrait.isEmpty());
    EXPECT_GT(portrait.height(), portrait.width());
    QTest::mouseClick(Child<QRadioButton>(Dialog, "RadioLandscape"), Qt::LeftButton);
    EXPECT_TRUE(form->Job().Landscape);
    const QRect landscape = RedOutline(form->PreviewImage());
    EXPECT_GT(landscape.width(), landscape.height());
    QTest::mouseClick(Child<QRadioButton>(Dialog, "RadioPortrait"), Qt::LeftButton);

    // Margins typed in millimetres are fractions of the sheet; the preview changes with them.
    const QImage before = form->PreviewImage();
    Type(Child<QLineEdit>(Dialog, "EditMrgTop"), QStringLiteral("29.7"));
    EXPECT_NEAR(form->Job().MrgTop, 0.1, 1e-3);
    EXPECT_NE(form->PreviewImage(), before);
    // Switching to centimetres keeps the length.
    auto* unit = Child<QComboBox>(Dialog, "ComboUnit");
    unit->setFocus();
    QTest::keyClick(unit, Qt::Key_Down);
    EXPECT_EQ(Child<QLineEdit>(Dialog, "EditMrgTop")->text(), QStringLiteral("2.97"));
    EXPECT_NEAR(form->Job().MrgTop, 0.1, 1e-3);

    // A poster of two sheets across: the area is twice as wide.
    QTest::mouseClick(Child<QCheckBox>(Dialog, "CheckPoster"), Qt::LeftButton);
    auto* across = Child<QSpinBox>(Dialog, "SpinSheetsX");
    across->setFocus();
    QTest::keyClick(across, Qt::Key_Up);
    EXPECT_TRUE(form->Job().Poster);
    EXPECT_EQ(form->Job().SheetCount(), 2);
    const QRect poster = RedOutline(form->PreviewImage());
    EXPECT_NEAR(double(poster.width()) / poster.height(), 2 * 210.0 / 297, 0.05);

    // By the final size: 50 cm by 30 cm on A4 takes three sheets across and two down.
    QTest::mouseClick(Child<QRadioButton>(Dialog, "RadioBySize"), Qt::LeftButton);
    Type(Child<QLineEdit>(Dialog, "EditWidth"), QStringLiteral("50"));
    Type(Child<QLineEdit>(Dialog, "EditHeight"), QStringLiteral("30"));
    EXPECT_EQ(form->Job().SheetsX, 3);
    EXPECT_EQ(form->Job().SheetsY, 2);
    const QRect sized = RedOutline(form->PreviewImage());
    EXPECT_NEAR(double(sized.width()) / sized.height(), 3 * 210.0 / (2 * 297), 0.05);

    ClickButton(Dialog, QStringLiteral("btnCancel"));
  });
  PressKey(*W, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(driver.Pending(), 0);
}

TEST_F(PrintDialogTest, PrintsAPosterToAPdfFile) {
  const QString pdf = User.File(QStringLiteral("poster.pdf"));
  const double zoom = Map->ZoomFactor;
  TModalDriver driver;
  driver.Expect([&](QWidget* Dialog) {
    ChoosePdfFile(Dialog, pdf);
    QTest::mouseClick(Child<QCheckBox>(Dialog, "CheckPoster"), Qt::LeftButton);
    for (const char* spin : {"SpinSheetsX", "SpinSheetsY"}) {
      auto* s = Child<QSpinBox>(Dialog, spin);
      s->setFocus();
      QTest::keyClick(s, Qt::Key_Up);
    }
    QTest::mouseClick(Child<QPushButton>(Dialog, "ButtonPrint"), Qt::LeftButton);
  });
  W->Action(QStringLiteral("MenuPrint"))->trigger();
  EXPECT_EQ(driver.Pending(), 0);
  ASSERT_TRUE(QFileInfo::exists(pdf));
  EXPECT_EQ(PdfPages(pdf), 4);
  EXPECT_DOUBLE_EQ(Map->ZoomFactor, zoom);
}

TEST_F(PrintDialogTest, AFailedPrintSaysWhyAndLeavesTheMap) {
  const QString pdf = User.File(QStringLiteral("missing/folder/map.pdf"));
  const double zoom = Map->ZoomFactor;
  bool stillOpen = false;
  TModalDriver driver;
  driver.Expect([&](QWidget* Dialog) {
    ChoosePdfFile(Dialog, pdf);
    QTest::mouseClick(Child<QPushButton>(Dialog, "ButtonPrint"), Qt::LeftButton);
    stillOpen = Dialog->isVisible();
    ClickButton(Dialog, QStringLiteral("btnCancel"));
  });
  driver.Answer("btnOk");
  W->Action(QStringLiteral("MenuPrint"))->trigger();
  EXPECT_EQ(driver.Pending(), 0);
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(driver.Titles.size(), 2);
  EXPECT_EQ(driver.Titles.at(1), TitleText(User, 18));
  EXPECT_FALSE(QFileInfo::exists(pdf));
  EXPECT_DOUBLE_EQ(Map->ZoomFactor, zoom);
  EXPECT_EQ(NodeTitles(*Map), (QStringList{"Rain", "Snow", "Sun"}));
}

TEST_F(PrintDialogTest, PublishesAPdfDocumentAndOpensItWithTheChosenViewer) {
  // The viewer: a program of the user's that notes the file it was given.
  const QString opened = User.File(QStringLiteral("opened.txt"));
  const QString viewer = User.File(QStringLiteral("viewer.sh"));
  {
    QFile f(viewer);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho \"$1\" > \"$0.part\" && mv \"$0.part\" " + QFile::encodeName(opened) +
            "\n");
  }
  QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  User.Context().Options.Publish.RtfViewer = 3;
  User.Context().Options.Publish.RTFOtherFileName = viewer;

  auto* publish = W->menuBar()->findChild<QMenu*>(QStringLiteral("MenuPublish"));
  ASSERT_NE(publish, nullptr);
  EXPECT_FALSE(publish->title().isEmpty());
  QAction* pdfCommand = W->Action(QStringLiteral("MenuPublishPdf"));
  ASSERT_TRUE(publish->actions().contains(pdfCommand));

  const QString pdf = User.File(QStringLiteral("published.pdf"));
  TModalDriver driver;
  driver.Expect([&](QWidget* Dialog) {
    auto* fd = qobject_cast<QFileDialog*>(Dialog);
    ASSERT_NE(fd, nullptr);
    auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(User.File(QStringLiteral("published")));
    QTest::keyClick(name, Qt::Key_Return);
  });
  pdfCommand->trigger();
  EXPECT_EQ(driver.Pending(), 0);
  ASSERT_TRUE(QFileInfo::exists(pdf));
  EXPECT_GE(PdfPages(pdf), 1);

  QProcess text;
  text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000));
  const QString words = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(words.contains(QStringLiteral("Sun")));
  EXPECT_TRUE(words.contains(QStringLiteral("Proprietà della mappa"))) << words.toStdString();
  EXPECT_FALSE(words.contains(QStringLiteral("Map properties")));

  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(opened); }));
  QFile noted(opened);
  ASSERT_TRUE(noted.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(noted.readAll()).trimmed(), pdf);
}

} // namespace
