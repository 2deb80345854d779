/*
 * Builds the map that the print tests print, and turns a PDF into pictures with the command-line
 * tools pdftoppm and pdfinfo, run as child processes with bounded waits. AddCornersAndMiddle
 * places its five blocks through AddBlock. InkBox then measures where the non-white pixels of a
 * rendered page lie, which the tests compare with margins and sheet sizes.
 */
#include "PrintTestUtil.h"

#include "TMapObj.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace printtest {

// The image size equals the area and the text size is zero with a hidden layout, so the block
// fills its area and no title takes space.
TMapObj* AddBlock(TMap& Map, TArea Area, TColor Brush) {
  TMapObj* o = Map.AddNewObject();
  o->SetObjType(otRectangle);
  o->Params.TextLayout = tlHidden;
  o->Params.BrushColor = Brush;
  o->Params.PenColor = clBlack;
  o->AreaInfo.Area = Area;
  o->AreaInfo.ImageWidth = Area.x2 - Area.x1;
  o->AreaInfo.ImageHeight = Area.y2 - Area.y1;
  o->AreaInfo.TextWidth = o->AreaInfo.TextHeight = 0;
  Map.ResetSelection();
  return o;
}

void AddCornersAndMiddle(TMap& Map) {
  // TColor keeps blue in the high byte: 0x0000FF is the red that PrintTest expects top left, and
  // 0xFF0000 the blue bottom left.
  AddBlock(Map, TArea{0, 0, 6000, 4000}, 0x0000FF);
  AddBlock(Map, TArea{24000, 0, 30000, 4000}, 0x00C000);
  AddBlock(Map, TArea{0, 16000, 6000, 20000}, 0xFF0000);
  AddBlock(Map, TArea{24000, 16000, 30000, 20000}, 0x00C0C0);
  AddBlock(Map, TArea{11000, 7000, 19000, 13000}, 0xC000C0);
  Map.Pointing = false;
}

// The pictures are loaded before the temporary folder is removed on return. They are converted to
// RGB32, so pixels compare equal to qRgb values.
std::vector<QImage> RasterisePdf(const QString& Pdf, int Dpi) {
  QTemporaryDir dir;
  QProcess p;
  p.start(QStringLiteral("pdftoppm"),
          {QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-png"), Pdf,
           dir.filePath(QStringLiteral("page"))});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    p.kill();
    p.waitForFinished(5000);
    return {};
  }
  std::vector<QImage> pages;
  const QStringList names =
      QDir(dir.path()).entryList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name);
  for (const QString& n : names)
    pages.push_back(QImage(dir.filePath(n)).convertToFormat(QImage::Format_RGB32));
  return pages;
}

// Reads the "Pages:" line of pdfinfo's output; gives -1 on timeout or when no such line appears.
int PdfPageCount(const QString& Pdf) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {Pdf});
  if (!p.waitForFinished(60000))
    return -1;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String("Pages:")))
      return line.mid(6).trimmed().toInt();
  return -1;
}

// A pixel counts as ink when any channel is below 235. Rows are read as 32-bit pixels, so Image
// must be in a 32-bit format such as RasterisePdf's.
QRect InkBox(const QImage& Image) {
  int x1 = Image.width(), y1 = Image.height(), x2 = -1, y2 = -1;
  for (int y = 0; y < Image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
    for (int x = 0; x < Image.width(); ++x) {
      const QRgb c = line[x];
      if (qRed(c) < 235 || qGreen(c) < 235 || qBlue(c) < 235) {
        x1 = std::min(x1, x);
        x2 = std::max(x2, x);
        y1 = std::min(y1, y);
        y2 = std::max(y2, y);
      }
    }
  }
  // x2 still -1 means no ink at all, giving an empty QRect. Otherwise both corners are included,
  // as with InkBox's callers' width checks.
  return x2 < 0 ? QRect() : QRect(QPoint(x1, y1), QPoint(x2, y2));
}

} // namespace printtest
