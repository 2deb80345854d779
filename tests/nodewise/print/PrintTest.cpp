// Printing maps into PDF files: one sheet within margins, posters whose sheets glue together,
// landscape, copies, failures; the page layout and the dialog's preview.

#include "PdfPrint.h"
#include "PrintLayout.h"
#include "PrintSetup.h"
#include "PrintTestUtil.h"

#include "TMap.h"
#include "TRichEdit.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace printtest;

namespace {

// At 72 dots per inch a point of the page is a pixel of the device and of pdftoppm's picture.
constexpr int Dpi = 72;
const QSize A4Portrait(595, 842);

class PrintFixture : public ::testing::Test {
protected:
  TRichEdit RichEdit;
  TMap Map{false, &RichEdit};
  QTemporaryDir Dir;

  void SetUp() override { AddCornersAndMiddle(Map); }
  QString Path(const QString& name) const { return Dir.filePath(name); }

  std::vector<QImage> Print(const TPrintJob& Job, const QString& Name = QStringLiteral("out.pdf")) {
    TPdfPrintOptions options;
    options.Resolution = Dpi;
    QString error;
    EXPECT_TRUE(PrintMapToPdf(Map, Path(Name), Job, options, error)) << error.toStdString();
    return RasterisePdf(Path(Name), Dpi);
  }
};

// The share of pixels of a colour (within a tolerance) in a picture.
double Share(const QImage& Image, QRgb Colour) {
  qint64 n = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) {
      const QRgb c = Image.pixel(x, y);
      if (std::abs(qRed(c) - qRed(Colour)) < 40 && std::abs(qGreen(c) - qGreen(Colour)) < 40 &&
          std::abs(qBlue(c) - qBlue(Colour)) < 40)
        ++n;
    }
  return double(n) / (double(Image.width()) * Image.height());
}

} // namespace

TEST(PrintLayout, OverlapAndPosterFrame) {
  EXPECT_EQ(PrintLayout::Overlap(2480, 3508), 70);
  EXPECT_EQ(PrintLayout::Overlap(3508, 2480), 70);
  // A square map on square pages: each sheet shows a quarter of it, less the overlaps.
  const TArea e{0, 0, 100000, 100000};
  const PrintLayout::TPrintFrame f = PrintLayout::PosterFrame(e, 1000, 1000, 2, 2);
  EXPECT_EQ(f.StepX, 980);
  EXPECT_EQ(f.StepY, 980);
  EXPECT_EQ(f.FrameW, 1980);
  EXPECT_NEAR(double(f.Zoom), 2 * 980.0 / 100000, 1e-12);
  EXPECT_EQ(f.CenterX, 50000);
}

TEST(PrintLayout, AWideMapOnOnePortraitSheetWithoutMarginsUsesTheFullWidth) {
  const TArea e{-20000, 0, 20000, 20000};
  const PrintLayout::TPrintFrame f = PrintLayout::SheetFrame(e, 595, 842, 16, 0, 0, 0, 0);
  EXPECT_NEAR(double(f.Zoom), 0.95 * (595 - 16) / 40000.0, 1e-12);
  EXPECT_EQ(f.CenterX, 0);
  EXPECT_EQ(f.CenterY, 10000);
}

TEST_F(PrintFixture, OneSheetLiesWithinItsMarginsCentredBetweenThem) {
  struct Row {
    const char* Name;
    double Top, Left, Right, Bottom; // millimetres
  };
  const Row rows[] = {{"none", 0, 0, 0, 0},
                      {"even 30 mm", 30, 30, 30, 30},
                      {"wide left", 10, 80, 5, 10},
                      {"deep top", 120, 10, 10, 5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TPrintJob job;
    job.MrgTop = r.Top / 297;
    job.MrgLeft = r.Left / 210;
    job.MrgRight = r.Right / 210;
    job.MrgBottom = r.Bottom / 297;
    const std::vector<QImage> pages = Print(job);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].size(), A4Portrait);
    const QRect ink = InkBox(pages[0]);
    ASSERT_FALSE(ink.isEmpty());
    const double left = job.MrgLeft * 595, right = 595 - job.MrgRight * 595;
    const double top = job.MrgTop * 842, bottom = 842 - job.MrgBottom * 842;
    EXPECT_GE(ink.left(), left);
    EXPECT_LE(ink.right(), right);
    EXPECT_GE(ink.top(), top);
    EXPECT_LE(ink.bottom(), bottom);
    // Centred between the margins, and as large as the rule allows (95 % less the margins); the
    // outlines of the blocks add a few pixels, more on their shadowed side.
    EXPECT_NEAR(ink.left() - left, right - ink.right(), 6);
    EXPECT_NEAR(ink.top() - top, bottom - ink.bottom(), 6);
    const double a = PrintLayout::Overlap(595, 842);
    const double across = (0.95 - job.MrgLeft - job.MrgRight) * (595 - a) / 30000;
    const double down = (0.95 - job.MrgTop - job.MrgBottom) * (842 - a) / 20000;
    const double zoom = std::min(across, down);
    EXPECT_GE(ink.width(), 30000 * zoom - 2);
    EXPECT_LE(ink.width(), 30000 * zoom + 12);
    EXPECT_GE(ink.height(), 20000 * zoom - 2);
    EXPECT_LE(ink.height(), 20000 * zoom + 12);
  }
}

TEST_F(PrintFixture, APosterOfTwoByTwoSheetsGluesIntoTheOneSheetPicture) {
  TPrintJob job;
  job.Poster = true;
  job.SheetsX = job.SheetsY = 2;
  const std::vector<QImage> sheets = Print(job);
  ASSERT_EQ(sheets.size(), 4u);
  for (const QImage& s : sheets)
    ASSERT_EQ(s.size(), A4Portrait);

  // Rows from the top left: each sheet holds the block of its own corner.
  const QRgb corners[] = {qRgb(255, 0, 0), qRgb(0, 192, 0), qRgb(0, 0, 255), qRgb(192, 192, 0)};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(Share(sheets[size_t(i)], corners[i]), 0.01);
    for (int j = 0; j < 4; ++j) {
      if (j != i) {
        EXPECT_EQ(Share(sheets[size_t(i)], corners[j]), 0);
      }
    }
  }

  // Neighbours hold the same pixels where they overlap.
  const int a = PrintLayout::Overlap(595, 842);
  const int stepX = 595 - a, stepY = 842 - a;
  const auto sameColumns = [&](const QImage& l, const QImage& r) {
    int differ = 0;
    for (int y = 0; y < 842; ++y)
      for (int x = 0; x < a; ++x)
        differ += l.pixel(stepX + x, y) != r.pixel(x, y);
    return differ;
  };
  const auto sameRows = [&](const QImage& t, const QImage& b) {
    int differ = 0;
    for (int y = 0; y < a; ++y)
      for (int x = 0; x < 595; ++x)
        differ += t.pixel(x, stepY + y) != b.pixel(x, y);
    return differ;
  };
  EXPECT_EQ(sameColumns(sheets[0], sheets[1]), 0);
  EXPECT_EQ(sameColumns(sheets[2], sheets[3]), 0);
  EXPECT_EQ(sameRows(sheets[0], sheets[2]), 0);
  EXPECT_EQ(sameRows(sheets[1], sheets[3]), 0);
  // The middle block is cut by both seams, so the overlaps were not merely white.
  EXPECT_GT(Share(sheets[0].copy(stepX, 0, a, 842), qRgb(192, 0, 192)), 0.01);

  // Glued, the four make the picture one sheet shows, only larger.
  QImage poster(stepX + 595, stepY + 842, QImage::Format_RGB32);
  {
    QPainter p(&poster);
    for (int i = 0; i < 4; ++i)
      p.drawImage((i % 2) * stepX, (i / 2) * stepY, sheets[size_t(i)]);
  }
  const std::vector<QImage> one = Print(TPrintJob(), QStringLiteral("one.pdf"));
  ASSERT_EQ(one.size(), 1u);
  const QImage big = poster.copy(InkBox(poster));
  const QImage small = one[0].copy(InkBox(one[0]));
  EXPECT_NEAR(double(big.width()) / big.height(), double(small.width()) / small.height(), 0.02);
  const QSize common(150, int(150.0 * small.height() / small.width()));
  const QImage x = big.scaled(common, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage y = small.scaled(common, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  double diff = 0;
  for (int j = 0; j < common.height(); ++j)
    for (int i = 0; i < common.width(); ++i)
      diff += std::abs(qGray(x.pixel(i, j)) - qGray(y.pixel(i, j)));
  EXPECT_LT(diff / (common.width() * common.height()), 12);
}

TEST_F(PrintFixture, LandscapeTurnsThePageAndCopiesRepeatThePages) {
  TPrintJob job;
  job.Landscape = true;
  job.Copies = 2;
  std::vector<QImage> pages = Print(job);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].size(), A4Portrait.transposed());
  EXPECT_EQ(pages[0], pages[1]);
  // A wide map fills a landscape sheet better than a portrait one.
  const std::vector<QImage> portrait = Print(TPrintJob(), QStringLiteral("portrait.pdf"));
  ASSERT_EQ(portrait.size(), 1u);
  EXPECT_GT(InkBox(pages[0]).height(), InkBox(portrait[0]).height());

  job.Landscape = false;
  job.Poster = true;
  job.SheetsX = job.SheetsY = 2;
  pages = Print(job, QStringLiteral("posters.pdf"));
  ASSERT_EQ(pages.size(), 8u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(pages[size_t(i)], pages[size_t(i + 4)]) << i;
}

TEST_F(PrintFixture, AFailedPrintSaysWhyAndLeavesTheMapAndTheFileAsTheyWere) {
  Map.SetZoomFactor(0.02L);
  Map.SetZoomCenter(1234, 5678);
  const QString kept = Path(QStringLiteral("kept.pdf"));
  {
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("an earlier print");
  }
  TPrintJob tooMany;
  tooMany.Poster = true;
  tooMany.SheetsX = 11;
  tooMany.SheetsY = 10;
  QString error;
  EXPECT_FALSE(PrintMapToPdf(Map, kept, tooMany, TPdfPrintOptions(), error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(PrintMapToPdf(Map, Path(QStringLiteral("no/such/folder/out.pdf")), TPrintJob(),
                             TPdfPrintOptions(), error));
  EXPECT_TRUE(error.contains(QLatin1String("cannot be written"))) << error.toStdString();
  QFile f(kept);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("an earlier print"));
  // A print that works restores the view too.
  Print(TPrintJob());
  EXPECT_EQ(Map.ZoomFactor, 0.02L);
  EXPECT_EQ(Map.CenterX, 1234);
  EXPECT_EQ(Map.CenterY, 5678);
  EXPECT_EQ(Map.FrameOriginX, 0);
  EXPECT_EQ(Map.FrameOriginY, 0);
}

TEST(PrintSetup, SheetsForATypedSizeAndMarginsTypedAsText) {
  EXPECT_EQ(SheetsForSize(QStringLiteral("45"), 21), 3);
  EXPECT_EQ(SheetsForSize(QStringLiteral("42"), 21), 2);
  EXPECT_EQ(SheetsForSize(QStringLiteral("42.0000000001"), 21), 2);
  EXPECT_EQ(SheetsForSize(QStringLiteral("abc"), 21), 1);
  EXPECT_EQ(SheetsForSize(QStringLiteral("-4"), 21), 1);
  EXPECT_EQ(MarginValue(QStringLiteral("2.5")), 2.5);
  EXPECT_EQ(MarginValue(QStringLiteral("two")), 0);
  TPrintJob job;
  job.Poster = true;
  job.SheetsX = 10;
  job.SheetsY = 10;
  EXPECT_TRUE(job.Problem().isEmpty());
  job.SheetsY = 11;
  EXPECT_FALSE(job.Problem().isEmpty());
  EXPECT_EQ(UnitLabel(TMeasureUnit::muInches), QStringLiteral("\""));
  EXPECT_EQ(UnitFactor(TMeasureUnit::muMM), 25.4);
}

TEST_F(PrintFixture, ThePreviewShowsThePageTheMapTheSheetsAndTheMargins) {
  QImage preview(420, 320, QImage::Format_RGB32);
  TPrintJob job;
  job.Poster = true;
  job.SheetsX = 2;
  DrawPrintPreview(Map, preview, 595, 842, job);
  // Two portrait sheets side by side: a page area nearly square, outlined in red, silver around.
  EXPECT_EQ(preview.pixel(0, 0), qRgb(0xC0, 0xC0, 0xC0));
  int redRows = 0;
  for (int y = 0; y < preview.height(); ++y)
    redRows += preview.pixel(preview.width() / 2, y) == qRgb(255, 0, 0);
  EXPECT_EQ(redRows, 2);
  EXPECT_GT(Share(preview, qRgb(192, 0, 192)), 0.005); // the middle block
  // The division between the sheets runs down the middle of the page area, dotted.
  int dots = 0;
  for (int y = 0; y < preview.height(); ++y)
    dots +=
        preview.pixel(209 + 3, y) == qRgb(0, 0, 0) || preview.pixel(210 + 3, y) == qRgb(0, 0, 0);
  EXPECT_GT(dots, 20);

  // One sheet with a wide left margin: a silver line inside the page, the map right of it.
  QImage sheet(300, 400, QImage::Format_RGB32);
  TPrintJob margins;
  margins.MrgLeft = 0.3;
  DrawPrintPreview(Map, sheet, 595, 842, margins);
  const QRect ink = InkBox(sheet.copy(60, 60, 180, 280));
  EXPECT_GT(ink.left() + 60, 0.3 * 280 * 0.7);
}
