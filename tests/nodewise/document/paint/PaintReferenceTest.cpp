// Exports and prints of a fixture map, pixel for pixel as they were made when these reference
// pictures were drawn. The view on the screen may take shortcuts for what is too small to see
// (tiny words, tiny shapes); nothing of that may reach a picture export or a printed page, where
// every word must stay a word however small. When an export is changed on purpose, run the test
// with NW_WRITE_PAINT_REFERENCE=1 to draw the pictures again, and look at them before committing.

#include "MapPaint.h"
#include "PictureBytes.h"
#include "RichTextBridge.h"
#include "TArrow.h"
#include "TCairoImage.h"
#include "TCanvas.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TRichEdit.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A small map with what a large map shows far away: every shape, titles of several sizes,
// styles and colours, relations with titles, one and two tips, a dashed relation, a picture.
class ReferenceMap {
public:
  ReferenceMap() {
    struct Node {
      int Column, Row;
      std::int32_t Type;
      const char* Title;
      std::int32_t Size;
      std::uint8_t Style;
      TColor Colour, Brush;
    } nodes[] = {
        {0, 0, otEllipse, "Water cycle", 12, 0, clBlack, 0xC8F0FF},
        {1, 0, otRoundRect, "Evaporation from the sea", 10, fsBold, 0x800000, 0xC8DCFF},
        {2, 0, otRectangle, "Clouds form high up", 8, fsItalic, 0x008000, clWhite},
        {3, 0, otTextOnly, "Rain falls on the hills", 12, 0, clBlack, clNone},
        {0, 1, otRectangle, "Rivers", 20, fsBold, clRed, 0xDCFFDC},
        {1, 1, otEllipse, "Groundwater slowly moves", 9, 0, 0x404040, 0xF0F0F0},
        {2, 1, otRoundRect, "Lakes", 14, fsUnderline, 0xFF0000, 0xFFFFC8},
        {3, 1, otRectangle, "", 12, 0, clBlack, 0xA0A0FF},
    };
    std::vector<TMapObj*> made;
    for (const Node& n : nodes) {
      Map.SetPointer(n.Column * 16000, n.Row * 12000);
      TMapObj* o = Map.AddNewObject();
      const QString title = QString::fromUtf8(n.Title);
      if (!title.isEmpty()) {
        TTextParams p;
        p.Size = n.Size;
        p.Style = n.Style;
        p.Foreground = n.Colour;
        o->Title = title;
        o->SetText(title, MakeRichText(&RichEdit, title, p), true, QByteArray(), false,
                   QStringLiteral("en-GB"));
      }
      o->SetObjType(n.Type);
      o->Params.BrushColor = n.Brush;
      o->Params.PenColor = clBlack;
      o->Params.PenWidth = made.size() % 2;
      made.push_back(o);
    }
    // A picture node with a title under it.
    Map.SetPointer(4 * 16000, 6000);
    TMapObj* picture = Map.AddNewObject();
    QImage stripes(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        stripes.setPixel(x, y, (x / 5) % 2 ? qRgb(30, 120, 200) : qRgb(250, 200, 40));
    auto image = std::make_unique<TCairoImage>();
    image->LoadPNGFromBuffer(nwtest::PngBytes(stripes));
    picture->SetCairoImage(std::move(image));
    picture->AreaInfo.ImageWidth = 4000;
    picture->AreaInfo.ImageHeight = 3000;
    const QString title = QStringLiteral("The sun");
    TTextParams p;
    p.Size = 11;
    picture->Params.TextLayout = tlBelow;
    picture->SetText(title, MakeRichText(&RichEdit, title, p), true, QByteArray(), false,
                     QStringLiteral("en-GB"));
    made.push_back(picture);

    struct Relation {
      int From, To;
      std::int32_t PenWidth, Type;
      TColor Colour;
      const char* Title;
    } relations[] = {
        {0, 1, 1, atTipAtSecond, clBlack, "starts with"},
        {1, 2, 2, atTipAtSecond, 0x0000A0, "makes"},
        {2, 3, 0, atTipAtSecond, clGray, ""},
        {3, 4, 1, atTipAtFirst | atTipAtSecond, clBlack, "feeds the"},
        {4, 5, 3, 0, 0x008000, "soak into the ground"},
        {5, 6, 1, atTipAtSecond, clBlack, ""},
        {6, 7, 1, atTipAtFirst, clRed, "then"},
        {8, 0, 1, atTipAtSecond, 0x00A0FF, "drives the"},
    };
    for (const Relation& r : relations) {
      TArrow* a = Map.AddNewArrow(made[r.From], made[r.To]);
      EXPECT_NE(a, nullptr);
      if (!a)
        continue;
      a->Params.PenWidth = r.PenWidth;
      a->Params.ArrowType = r.Type;
      a->Params.PenColor = r.Colour;
      const QString text = QString::fromUtf8(r.Title);
      if (!text.isEmpty()) {
        TTextParams tp;
        tp.Size = 10;
        a->SetText(text, MakeRichText(&RichEdit, text, tp), true, QStringLiteral("en-GB"));
      }
    }
    made[1]->Selected = true; // exports draw no selection marks
    Map.Situation->Arrows.front()->Selected = true;
    Map.Pointing = true;
  }

  TRichEdit RichEdit;
  TMap Map{false, &RichEdit};
};

QString ReferenceFile(const QString& Name) {
  return QDir(QStringLiteral(NW_PAINT_REFERENCE_DIR)).filePath(Name + QStringLiteral(".png"));
}

// Compares Picture with the reference of that name (or writes it when asked to).
void ExpectSameAsReference(const QImage& Picture, const QString& Name) {
  ASSERT_FALSE(Picture.isNull()) << Name.toStdString();
  const QImage actual = Picture.convertToFormat(QImage::Format_RGB32);
  const QString file = ReferenceFile(Name);
  if (qEnvironmentVariableIsSet("NW_WRITE_PAINT_REFERENCE")) {
    ASSERT_TRUE(actual.save(file)) << file.toStdString();
    return;
  }
  const QImage expected = QImage(file).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(expected.isNull()) << "no reference picture " << file.toStdString();
  ASSERT_EQ(actual.size(), expected.size()) << Name.toStdString();
  int differ = 0;
  QPoint first(-1, -1);
  for (int y = 0; y < actual.height(); ++y)
    for (int x = 0; x < actual.width(); ++x)
      if ((actual.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF)) {
        if (differ++ == 0)
          first = QPoint(x, y);
      }
  if (differ > 0) {
    // Beside the test program, where it outlives the test's temporary folders.
    const QDir beside(QCoreApplication::applicationDirPath());
    beside.mkpath(QStringLiteral("paint-reference-actual"));
    const QString saved =
        beside.filePath(QStringLiteral("paint-reference-actual/") + Name + QStringLiteral(".png"));
    actual.save(saved);
    ADD_FAILURE() << Name.toStdString() << ": " << differ << " pixels differ, the first at ("
                  << first.x() << ", " << first.y() << "); the picture drawn is "
                  << saved.toStdString();
  }
}

TEST(PaintReference, PictureExportsAreAsBeforeAtEveryScale) {
  // Scale 0.25 makes words two or three pixels high, 0.6 about as high as small print, 1 is
  // zoom one.
  const struct {
    const char* Name;
    long double Scale;
  } cases[] = {{"export-scale-0.25", 0.25L}, {"export-scale-0.6", 0.6L}, {"export-scale-1", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ReferenceMap fixture;
    QTemporaryDir dir;
    const QString bmp = dir.filePath(QStringLiteral("map.bmp"));
    ASSERT_TRUE(fixture.Map.ExportToBitmap(bmp, c.Scale, nullptr));
    ExpectSameAsReference(QImage(bmp), QString::fromUtf8(c.Name));
  }
}

TEST(PaintReference, PrintedPagesAreAsBeforeAtEveryZoom) {
  // The two-pass output of printing, onto a page of 480 x 300 dots whose painter is scaled as
  // a printer's is, and the one-pass whole-map paint of print previews.
  const struct {
    const char* Name;
    long double Zoom;
    bool Printing;
  } cases[] = {{"print-zoom-0.0025", 0.0025L, true},
               {"print-zoom-0.006", 0.006L, true},
               {"preview-zoom-0.0035", 0.0035L, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ReferenceMap fixture;
    TArea extent;
    fixture.Map.GetMaxExtent(extent);
    fixture.Map.SetZoomFactor(c.Zoom);
    fixture.Map.SetZoomCenter((extent.x1 + extent.x2) / 2, (extent.y1 + extent.y2) / 2);
    QImage page(480, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
      QPainter painter(&page);
      painter.scale(2, 2);
      TCanvas canvas(&painter);
      fixture.Map.PaintDirect(&canvas, QRect(0, 0, 240, 150), true, c.Printing);
    }
    ExpectSameAsReference(page, QString::fromUtf8(c.Name));
  }
}

} // namespace
