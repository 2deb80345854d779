// A map printed through QPrinter in PDF mode, as the print dialog prints: copies made by
// repeating the pages, the orientation taken from the job, the file put in place only when whole.

#include "MapPrinter.h"
#include "PrintTestUtil.h"

#include "TMap.h"
#include "TRichEdit.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace printtest;

// One printer object serves two jobs. The first prints three landscape copies; the second prints a
// 3 x 2 poster to the same file name.
TEST(MapPrinter, PrintsAPdfWithCopiesAndOrientationAndLeavesNoPartFile) {
  TRichEdit richEdit;
  TMap map(false, &richEdit);
  AddCornersAndMiddle(map);
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  // 72 is the same resolution passed to RasterisePdf below.
  printer.setResolution(72);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setFullPage(true);
  TPrintJob job;
  job.Copies = 3;
  job.Landscape = true;
  QString error;
  ASSERT_TRUE(PrintMapOnPrinter(map, printer, job, error)) << error.toStdString();
  EXPECT_EQ(printer.outputFileName(), pdf);
  // Hidden files are listed too, so any partial or temporary file left beside the PDF fails this
  // check.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"printed.pdf"});
  const std::vector<QImage> pages = RasterisePdf(pdf, 72);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_GT(pages[0].width(), pages[0].height());
  // Copies are made by repeating the page, so the first and third pages rasterise alike.
  EXPECT_EQ(pages[0], pages[2]);
  EXPECT_FALSE(InkBox(pages[0]).isEmpty());

  job.Copies = 1;
  job.Landscape = false;
  job.Poster = true;
  job.SheetsX = 3;
  job.SheetsY = 2;
  ASSERT_TRUE(PrintMapOnPrinter(map, printer, job, error)) << error.toStdString();
  // 3 sheets across by 2 down give 6 pages; Copies was set back to 1 so that count is not
  // multiplied.
  EXPECT_EQ(PdfPageCount(pdf), 6);
}

TEST(MapPrinter, AFileThatCannotBeWrittenIsReportedAndTheMapKeepsItsView) {
  TRichEdit richEdit;
  TMap map(false, &richEdit);
  AddCornersAndMiddle(map);
  map.SetZoomFactor(0.03L);
  QTemporaryDir dir;
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  // The folders in this path are never made, so the output file cannot be opened.
  printer.setOutputFileName(dir.filePath(QStringLiteral("missing/folder/out.pdf")));
  QString error;
  EXPECT_FALSE(PrintMapOnPrinter(map, printer, TPrintJob(), error));
  EXPECT_FALSE(error.isEmpty());
  // The zoom is compared exactly, so the failed print must still restore the map's view.
  EXPECT_EQ(map.ZoomFactor, 0.03L);
}
