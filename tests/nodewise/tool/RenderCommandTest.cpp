// nodewise-tool render: pictures of map files in three formats, options and failures.

#include "TMap.h"
#include "TMapObj.h"
#include "TRichEdit.h"
#include "ToolCommands.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// Status and captured text of one in-process run.
struct TRun {
  int Status;
  QString Out;
  QString Err;
};

// "render" is put before the arguments. The streams are flushed before the strings are returned,
// because QTextStream buffers its text.
TRun Render(const QStringList& args) {
  QString out, err;
  QTextStream os(&out), es(&err);
  QStringList all{QStringLiteral("render")};
  all += args;
  const int status = nwtool::Run(all, os, es);
  os.flush();
  es.flush();
  return {status, out, err};
}

class RenderFixture : public ::testing::Test {
protected:
  QTemporaryDir Dir;

  QString Path(const QString& name) const { return Dir.filePath(name); }

  // A map file with two nodes spanning 30000 x 20000 map units, or none.
  QString WriteMap(const QString& name, bool withNodes) {
    TRichEdit re;
    TMap map(false, &re);
    if (withNodes) {
      // Two rectangles from 0,0 to 10000,8000 and from 20000,12000 to 30000,20000, which together
      // span 30000 by 20000 units.
      for (TArea area : {TArea{0, 0, 10000, 8000}, TArea{20000, 12000, 30000, 20000}}) {
        TMapObj* o = map.AddNewObject();
        o->SetObjType(otRectangle);
        o->Params.TextLayout = tlHidden;
        o->Params.BrushColor = 0xFF0000;
        o->AreaInfo.Area = area;
        // The image size is set to the area's width and height: 10000 by 8000 for the first
        // rectangle.
        o->AreaInfo.ImageWidth = area.x2 - area.x1;
        o->AreaInfo.ImageHeight = area.y2 - area.y1;
      }
    }
    const QString path = Path(name);
    EXPECT_TRUE(map.SaveToFile(path, false));
    return path;
  }
};

TEST_F(RenderFixture, WritesTheFormatTheExtensionNames) {
  const QString map = WriteMap(QStringLiteral("m.NW"), true);
  struct Case {
    const char* File;
    const char* Format;
  } cases[] = {{"m.bmp", "bmp"}, {"m.jpg", "jpeg"}, {"m.JPEG", "jpeg"}, {"m.png", "png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const QString out = Path(QString::fromLatin1(c.File));
    const TRun r = Render({map, out});
    EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.isEmpty());
    QImageReader reader(out);
    EXPECT_EQ(reader.format(), QByteArray(c.Format));
    // With the 440 x 340 at scale 1 in the next test, both sizes fit width = 140 + 300 × scale and
    // height = 140 + 200 × scale.
    EXPECT_EQ(reader.size(), QSize(740, 540)) << "scale 2 unless told";
  }
}

TEST_F(RenderFixture, ScaleAndStampOptions) {
  const QString map = WriteMap(QStringLiteral("m.NW"), true);
  // A solid magenta 64 x 32 stamp, saved as PNG so the tool can read it.
  QImage stamp(64, 32, QImage::Format_RGB32);
  stamp.fill(QColor(255, 0, 255));
  const QString stampFile = Path(QStringLiteral("stamp.png"));
  ASSERT_TRUE(stamp.save(stampFile));
  const QString out = Path(QStringLiteral("s.png"));
  const TRun r = Render({QStringLiteral("--scale"), QStringLiteral("1"), map, out,
                         QStringLiteral("--stamp"), stampFile});
  ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
  const QImage image(out);
  ASSERT_EQ(image.size(), QSize(440, 340));
  // The stamp sits in the bottom-right corner. Pixel (376, 308) has the stamp's colour, and x 375
  // is white background, so the stamp starts exactly 64 pixels from the right edge.
  EXPECT_EQ(image.pixelColor(440 - 64, 340 - 32), QColor(255, 0, 255));
  EXPECT_EQ(image.pixelColor(440 - 65, 340 - 32), QColor(Qt::white));
}

// Every failure writes nothing to standard output, starts its error with the tool name, and leaves
// out.png unmade. Usage problems exit with 2, and unreadable inputs, an oversized picture (scale
// 100000) or an unwritable path exit with 1.
TEST_F(RenderFixture, FailuresWriteNothingAndSaySo) {
  const QString map = WriteMap(QStringLiteral("m.NW"), true);
  const QString empty = WriteMap(QStringLiteral("empty.NW"), false);
  const QString notMap = Path(QStringLiteral("text.NW"));
  {
    QFile f(notMap);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just some text");
  }
  const QString out = Path(QStringLiteral("out.png"));
  struct Case {
    const char* Name;
    QStringList Args;
    int Status;
    const char* Says;
  } cases[] = {
      {"no nodes", {empty, out}, 1, "no nodes"},
      {"missing map", {Path(QStringLiteral("none.NW")), out}, 1, "no such file"},
      {"not a map", {notMap, out}, 1, "not a map file"},
      {"unknown extension", {map, Path(QStringLiteral("out.gif"))}, 2, ".bmp, .jpg or .png"},
      {"one file", {map}, 2, "usage"},
      {"bad scale", {map, out, QStringLiteral("--scale"), QStringLiteral("zero")}, 2, "--scale"},
      {"negative scale", {map, out, QStringLiteral("--scale"), QStringLiteral("-1")}, 2, "--scale"},
      {"scale without value", {map, out, QStringLiteral("--scale")}, 2, "needs a value"},
      {"unknown option", {map, out, QStringLiteral("--fast")}, 2, "unknown option"},
      {"unreadable stamp", {map, out, QStringLiteral("--stamp"), notMap}, 1, "PNG"},
      {"too large", {map, out, QStringLiteral("--scale"), QStringLiteral("100000")}, 1, "large"},
      {"unwritable", {map, Path(QStringLiteral("no/such/dir/out.png"))}, 1, "cannot be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRun r = Render(c.Args);
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_TRUE(r.Out.isEmpty());
    EXPECT_TRUE(r.Err.startsWith(QLatin1String("nodewise-tool: "))) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QLatin1String(c.Says))) << r.Err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
  }
}

// The top-level help must list render with its two arguments.
TEST_F(RenderFixture, HelpListsTheCommand) {
  QString out, err;
  QTextStream os(&out), es(&err);
  ASSERT_EQ(nwtool::Run({QStringLiteral("--help")}, os, es), 0);
  os.flush();
  EXPECT_TRUE(out.contains(QLatin1String("render MAP OUT")));
}

} // namespace
