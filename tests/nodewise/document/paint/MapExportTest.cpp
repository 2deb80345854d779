// Pictures of whole maps and maps exported with their linked files.

#include "MapFile.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TRichEdit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

namespace {

// Each test gets a map without undo history and its own temporary folder.
class ExportFixture : public ::testing::Test {
protected:
  TRichEdit RichEdit;
  TMap Map{false, &RichEdit};
  QTemporaryDir Dir;

  // The node's picture part is as large as its area, and its text part is empty. The area alone
  // therefore gives the node's size, and the node is left unselected.
  TMapObj* AddNode(TArea area, TColor brush = clWhite) {
    TMapObj* o = Map.AddNewObject();
    o->SetObjType(otRectangle);
    o->Params.TextLayout = tlHidden;
    o->Params.BrushColor = brush;
    o->AreaInfo.Area = area;
    o->AreaInfo.ImageWidth = area.x2 - area.x1;
    o->AreaInfo.ImageHeight = area.y2 - area.y1;
    o->AreaInfo.TextWidth = o->AreaInfo.TextHeight = 0;
    Map.ResetSelection();
    return o;
  }

  // Two nodes whose extent is 30000 x 20000 map units.
  void AddExtent30000x20000() {
    // TColor keeps blue in the high byte: 0x00C000 paints green and 0xFF0000 paints blue, the
    // colours the pixel tests probe for.
    AddNode(TArea{0, 0, 10000, 8000}, 0x00C000);
    AddNode(TArea{20000, 12000, 30000, 20000}, 0xFF0000);
  }

  QString Path(const QString& name) const { return Dir.filePath(name); }
};

// Bits per pixel of a BMP file (the field at offset 28 of its headers).
int BmpBitsPerPixel(const QString& fileName) {
  // Returns -1 when the file cannot be opened, is shorter than 30 bytes or lacks the "BM"
  // signature. Otherwise bytes 28 and 29 are read as a little-endian number.
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray head = f.read(30);
  if (head.size() < 30 || !head.startsWith("BM"))
    return -1;
  return quint8(head[28]) | (quint8(head[29]) << 8);
}

// 300 pixels per unit of scale in width, 200 in height, plus 140 of margin. At scale 2: 30000 map
// units become 600 pixels, plus 140 gives 740; 20000 become 400, plus 140 gives 540.
TEST_F(ExportFixture, BitmapSizeComesFromTheExtentScaleAndMargin) {
  AddExtent30000x20000();
  struct Case {
    const char* Name;
    long double Scale;
    QSize Expected;
  } cases[] = {{"scale 2", 2, QSize(740, 540)},
               {"scale 1", 1, QSize(440, 340)},
               {"scale 0.5", 0.5L, QSize(290, 240)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString file = Path(QStringLiteral("map.bmp"));
    ASSERT_TRUE(Map.ExportToBitmap(file, c.Scale, nullptr));
    const QImage image(file);
    EXPECT_EQ(image.size(), c.Expected);
    EXPECT_EQ(BmpBitsPerPixel(file), 24);
  }
}

TEST_F(ExportFixture, MapFillsThePictureInsideTheMargin) {
  AddExtent30000x20000();
  QImage image;
  ASSERT_TRUE(Map.RenderExportImage(image, 2, nullptr));
  ASSERT_EQ(image.size(), QSize(740, 540));
  // The first node at the top-left inside the margin, the second at the bottom-right.
  EXPECT_EQ(image.pixelColor(120, 120), QColor(0, 0xC0, 0));
  EXPECT_EQ(image.pixelColor(620, 420), QColor(0, 0, 0xFF));
  // Two margin corners, and the middle point that lies between the two nodes.
  for (QPoint p : {QPoint(30, 30), QPoint(710, 510), QPoint(370, 270)})
    EXPECT_EQ(image.pixelColor(p), QColor(Qt::white)) << p.x() << "," << p.y();
}

TEST_F(ExportFixture, StampCoversItsOwnSizeInTheBottomRightCorner) {
  AddExtent30000x20000();
  QImage stamp(64, 32, QImage::Format_RGB32);
  stamp.fill(QColor(255, 0, 255));
  QImage image;
  ASSERT_TRUE(Map.RenderExportImage(image, 2, &stamp));
  const QColor magenta(255, 0, 255);
  // The 64 by 32 stamp starts at 740 - 64 = 676 and 540 - 32 = 508 and reaches the last pixel. The
  // two probes below lie just left of it and just above it.
  EXPECT_EQ(image.pixelColor(676, 508), magenta);
  EXPECT_EQ(image.pixelColor(739, 539), magenta);
  EXPECT_NE(image.pixelColor(675, 520), magenta);
  EXPECT_NE(image.pixelColor(700, 507), magenta);
}

// A map without nodes has no extent, so neither export writes a file, and both report failure.
TEST_F(ExportFixture, EmptyMapWritesNoFile) {
  const QString file = Path(QStringLiteral("empty.bmp"));
  EXPECT_FALSE(Map.ExportToBitmap(file, 2, nullptr));
  EXPECT_FALSE(Map.ExportToJpeg(Path(QStringLiteral("empty.jpg")), 2, nullptr));
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("empty.jpg"))));
}

TEST_F(ExportFixture, JpegIsTheSamePictureAndLeavesNoBitmapBehind) {
  AddExtent30000x20000();
  const QString file = Path(QStringLiteral("map.jpg"));
  ASSERT_TRUE(Map.ExportToJpeg(file, 2, nullptr));
  QImageReader reader(file);
  // JPEG is lossy, so the blue of the second node is checked with a margin rather than exactly.
  EXPECT_EQ(reader.format(), QByteArray("jpeg"));
  const QImage image = reader.read();
  EXPECT_EQ(image.size(), QSize(740, 540));
  const QColor c = image.pixelColor(620, 420);
  EXPECT_LT(c.red(), 40);
  EXPECT_GT(c.blue(), 215);
  // Only the JPEG remains in the folder; no intermediate bitmap is left behind.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("map.jpg")});
}

TEST_F(ExportFixture, ViewIsRestoredAfterEveryExportSuccessfulOrNot) {
  AddExtent30000x20000();
  Map.SetZoomFactor(0.0125L);
  Map.SetZoomCenter(1234, -567);
  Map.OffsetX = 42;
  Map.OffsetY = -42;
  struct Case {
    const char* Name;
    QString File;
    long double Scale;
    bool Written;
  } cases[] = {
      {"written", Path(QStringLiteral("ok.bmp")), 2, true},
      {"folder missing", Path(QStringLiteral("no/such/folder/x.bmp")), 2, false},
      {"picture too large", Path(QStringLiteral("huge.bmp")), 1000000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Map.ExportToBitmap(c.File, c.Scale, nullptr), c.Written);
    EXPECT_EQ(QFile::exists(c.File), c.Written);
    EXPECT_EQ(Map.ZoomFactor, 0.0125L);
    EXPECT_EQ(Map.CenterX, 1234);
    EXPECT_EQ(Map.CenterY, -567);
    EXPECT_EQ(Map.OffsetX, 42);
    EXPECT_EQ(Map.OffsetY, -42);
    EXPECT_TRUE(Map.ShowLinks);
  }
}

TEST_F(ExportFixture, RelationEndsCountInTheExtentOfAMapNeverPainted) {
  // Far from the origin: relation ends never computed would sit at the view's origin and
  // stretch the extent to it.
  TMapObj* a = AddNode(TArea{100000, 100000, 110000, 110000});
  TMapObj* b = AddNode(TArea{150000, 100000, 160000, 110000});
  ASSERT_NE(Map.AddNewArrow(a, b), nullptr);
  QImage image;
  ASSERT_TRUE(Map.RenderExportImage(image, 1, nullptr));
  // The nodes span 60000 by 10000 map units: 600 by 100 pixels at scale 1, plus the margin.
  EXPECT_EQ(image.size(), QSize(600 + 140, 100 + 140));
}

// ---- Maps with their attachments ----

class AttachFixture : public ExportFixture {
protected:
  QTemporaryDir Source;
  QTemporaryDir Target;

  // A failed open is reported with EXPECT, so the test goes on and the missing file shows up
  // later.
  QString WriteSource(const QString& name, const QByteArray& bytes) {
    const QString path = Source.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }

  // The returned link is owned by the node's Links; it lives as long as the node keeps it.
  TLink* AddLink(TMapObj* o, const QString& type, const QString& uri) {
    auto link = std::make_unique<TLink>();
    link->lType = type;
    link->URI = uri;
    o->Links.push_back(std::move(link));
    return o->Links.back().get();
  }

  static QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(AttachFixture, FileLinksAreCopiedAndRewrittenMapsListedOthersKept) {
  TMapObj* o = AddNode(TArea{0, 0, 1000, 1000});
  struct Case {
    const char* Type;
    const char* Name;
  } files[] = {
      {"Doc", "notes.txt"}, {"Img", "photo.png"}, {"Aud", "song.mp3"}, {"Rec", "voice.wav"}};
  std::vector<TLink*> fileLinks;
  for (const Case& c : files) {
    const QString path = WriteSource(QString::fromLatin1(c.Name), QByteArray(c.Type) + " bytes");
    fileLinks.push_back(AddLink(o, QString::fromLatin1(c.Type), path));
  }
  // A stored path of the other platform: both separators are understood.
  TLink* map = AddLink(o, QStringLiteral("Map"), QStringLiteral("C:\\maps\\other.NW"));
  TLink* web = AddLink(o, QStringLiteral("WWW"), QStringLiteral("https://example.org/a/b"));
  TLink* odd = AddLink(o, QStringLiteral("Xyz"), QStringLiteral("/somewhere/else.txt"));
  // An existing file of the same name in the target is replaced.
  QFile old(Target.filePath(QStringLiteral("notes.txt")));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old content");
  old.close();

  // The export must save under another name without changing this one.
  Map.FileName = QStringLiteral("/home/user/original.NW");
  const QString exported = Target.filePath(QStringLiteral("exported.NW"));
  // The stale entry must be gone afterwards: the list is expected to hold only the reported map.
  QStringList attach{QStringLiteral("stale entry")};
  ASSERT_TRUE(Map.ExportMapAttach(Target.path(), exported, 2, &attach));

  for (std::size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(files[i].Type);
    const QString name = QString::fromLatin1(files[i].Name);
    // Copied links are rewritten as ".\\" followed by the bare file name, whatever separator the
    // source path used.
    EXPECT_EQ(fileLinks[i]->URI, QStringLiteral(".\\") + name);
    EXPECT_EQ(Read(Target.filePath(name)), QByteArray(files[i].Type) + " bytes");
  }
  EXPECT_EQ(map->URI, QStringLiteral(".\\other.NW"));
  EXPECT_EQ(attach, QStringList{QStringLiteral("C:\\maps\\other.NW")});
  // Web links and links of unknown types keep their URIs.
  EXPECT_EQ(web->URI, QStringLiteral("https://example.org/a/b"));
  EXPECT_EQ(odd->URI, QStringLiteral("/somewhere/else.txt"));

  // The map is saved with the rewritten links, and keeps its own name.
  EXPECT_EQ(Map.FileName, QStringLiteral("/home/user/original.NW"));
  TRichEdit re;
  TMap loaded(false, &re);
  ASSERT_TRUE(loaded.LoadFromFile(exported, false));
  ASSERT_EQ(loaded.Situation->Objects.size(), 1u);
  // notes.txt was the first link added, so it is Links[0] in the reloaded map too.
  EXPECT_EQ(loaded.Situation->Objects[0]->Links[0]->URI, QStringLiteral(".\\notes.txt"));
}

TEST_F(AttachFixture, ExportingIntoTheFilesOwnFolderKeepsTheFile) {
  TMapObj* o = AddNode(TArea{0, 0, 1000, 1000});
  const QString path = WriteSource(QStringLiteral("notes.txt"), "precious");
  TLink* link = AddLink(o, QStringLiteral("Doc"), path);
  QStringList attach;
  // The target is the folder the file already sits in: the export must not overwrite it with an
  // empty copy of itself.
  EXPECT_TRUE(
      Map.ExportMapAttach(Source.path(), Target.filePath(QStringLiteral("m.NW")), 2, &attach));
  EXPECT_EQ(link->URI, QStringLiteral(".\\notes.txt"));
  EXPECT_EQ(Read(path), QByteArray("precious"));
}

TEST_F(AttachFixture, MissingFilesAndNamesLeavingTheFolderAreReported) {
  TMapObj* o = AddNode(TArea{0, 0, 1000, 1000});
  TLink* gone = AddLink(o, QStringLiteral("Doc"), Source.filePath(QStringLiteral("gone.txt")));
  TLink* up = AddLink(o, QStringLiteral("Img"), QStringLiteral("C:\\pictures\\.."));
  // A file that is there but cannot be read is not copied either.
  const QString locked = WriteSource(QStringLiteral("locked.txt"), "secret");
  // With only write permission for the owner, the file cannot be read, unless the user may read
  // everything.
  QFile::setPermissions(locked, QFileDevice::WriteOwner);
  TLink* unreadable = AddLink(o, QStringLiteral("Aud"), locked);
  // A file that cannot be copied into the folder (a folder of its name is in the way, which
  // stops even a user who may read everything).
  const QString blocked = WriteSource(QStringLiteral("blocked.txt"), "bytes");
  ASSERT_TRUE(QDir(Target.path()).mkdir(QStringLiteral("blocked.txt")));
  TLink* notCopied = AddLink(o, QStringLiteral("Doc"), blocked);
  QStringList attach;
  // Any link that cannot be copied makes the export return false.
  EXPECT_FALSE(
      Map.ExportMapAttach(Target.path(), Target.filePath(QStringLiteral("m.NW")), 2, &attach));
  EXPECT_EQ(up->URI, QStringLiteral("C:\\pictures\\..")) << "left as it was";
  // Links whose files did not reach the folder still point where the files are.
  EXPECT_EQ(gone->URI, Source.filePath(QStringLiteral("gone.txt")));
  // A user who may read everything copies the locked file anyway, so its link is checked only when
  // the file really is unreadable.
  if (!QFileInfo(locked).isReadable()) {
    EXPECT_EQ(unreadable->URI, locked);
  }
  EXPECT_EQ(notCopied->URI, blocked);
  // The map is saved all the same.
  EXPECT_TRUE(QFile::exists(Target.filePath(QStringLiteral("m.NW"))));
  // Without a list to report maps into, the export fails and writes no map file.
  EXPECT_FALSE(
      Map.ExportMapAttach(Target.path(), Target.filePath(QStringLiteral("n.NW")), 2, nullptr));
  EXPECT_FALSE(QFile::exists(Target.filePath(QStringLiteral("n.NW"))));
}

} // namespace
