// Map files: every format version read as older programs wrote it, the current one written,
// damaged files refused cleanly, and saving that never destroys the file it replaces.

#include "MapFile.h"
#include "AtomicFile.h"
#include "MapFixtureWriter.h"
#include "MapStream.h"
#include "PictureBytes.h"
#include "RichTextBridge.h"
#include "TCairoImage.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TPicture.h"
#include "TRichEdit.h"
#include "TestSupport.h"
#include "UserParams.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace nwfixture;

namespace {

// Builds a 4 by 3 picture of one colour, encoded in the given Qt image format by
// nwtest::PictureBytes, so each raster picture node gets real bytes of its kind.
QByteArray ImageBytes(const char* format) {
  return nwtest::PictureBytes(4, 3, QColor(200, 30, 40), format);
}

// Fixed bytes stored as the metafile picture of node 3; the version test expects them back byte
// for byte, while the loaded picture counts as empty and not drawable.
const QByteArray WmfBytes = QByteArray::fromHex("d7cdc69a0000000000000a000a00a00000000000");
// A 20 by 10 SVG document stored as node 1's picture; after loading, that node's Cairo image must
// report IsSVG.
const QByteArray SvgBytes = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                            "<rect width='20' height='10' fill='red'/></svg>";

// Title style shared by the fixture's nodes and first relation; only the font style flags vary.
// The version test reads back font name, size 14, alignment 2 and this foreground on node 0.
TFixtureTitleStyle Style(std::uint8_t style = 0) {
  TFixtureTitleStyle s;
  s.FontName = QStringLiteral("DejaVu Sans");
  s.Size = 14;
  s.Style = style;
  s.Alignment = 2;
  s.Foreground = 0x0000FF;
  return s;
}

// Copies the fixture style field by field into text parameters, so MakeRichText builds title
// streams in the same style the plain style record describes.
TTextParams ToParams(const TFixtureTitleStyle& s) {
  TTextParams p;
  p.FontName = s.FontName;
  p.Size = s.Size;
  p.Style = s.Style;
  p.UpperCase = s.UpperCase;
  p.Alignment = s.Alignment;
  p.Foreground = s.Foreground;
  p.Background = s.Background;
  return p;
}

// One map with a picture of each kind, shapes, a text-only node, a table, two relations and a
// reading order, written as a program of the given version wrote it.
TFixtureMap RichFixture(int v, TRichEdit& rich) {
  // Non-ASCII text in every property checks the string encoding; the version test expects these
  // values back for version 1 and later only.
  TFixtureMap m;
  m.MapName = QStringLiteral("Città");
  m.Author = QStringLiteral("Zoë");
  m.ClassName = QStringLiteral("3ª B");
  m.Date = QStringLiteral("01/02/2003");
  m.Comments = {QStringLiteral("prima riga"), QStringLiteral("costa 5 € l’uno")};

  // Extension as stored in the record, the picture bytes, and the file name the picture came from.
  struct TPic {
    QString Ext;
    QByteArray Bytes;
    QString File;
  };
  // The order fixes node indices 0 to 5 (PNG, SVG, BMP, WMF, GIF, JPEG) that the version test
  // checks; the extensions mix cases on purpose.
  const QList<TPic> pictures = {
      {QStringLiteral(".png"), ImageBytes("PNG"), QStringLiteral("gatto.png")},
      {QStringLiteral(".SVG"), SvgBytes, QStringLiteral("casa.svg")},
      {QStringLiteral(".BMP"), ImageBytes("BMP"), QStringLiteral("clipboard.BMP")},
      {QStringLiteral(".WMF"), WmfBytes, QStringLiteral("clipboard.WMF")},
      {QStringLiteral(".GIF"), nwtest::GifBytes(), QStringLiteral("sole.gif")},
      // A five-letter extension only fits the strings of the newer versions.
      {v >= 14 ? QStringLiteral(".JPEG") : QStringLiteral(".JPG"), ImageBytes("JPG"),
       QStringLiteral("foto.jpg")},
  };
  // Each picture becomes a node of type 0 titled "Immagine i"; only i == 2, the BMP node, is
  // transparent, which is what the Transparent check on node 2 reads.
  for (int i = 0; i < pictures.size(); ++i) {
    TFixtureNode n;
    n.ObjType = 0;
    n.ImageExt = pictures[i].Ext;
    n.Image = pictures[i].Bytes;
    n.ImageFile = pictures[i].File;
    n.CustomImg = true;
    n.Transparent = i == 2;
    n.FrameImage = true;
    n.TitleStyle = Style();
    n.Title = QStringLiteral("Immagine %1").arg(i);
    n.HasTitle = true;
    m.Nodes.append(n);
  }
  // The first node carries everything a node can carry.
  TFixtureNode& first = m.Nodes[0];
  // Stored 400 in map units reads back as pen step 2, since node widths are divided by 200.
  first.Title = QStringLiteral("Gatto è");
  first.PenWidth = 400; // map units in old files
  first.ChildCnt = 2;
  first.DeepText = rich.MakeFromPlainText(QStringLiteral("Un testo profondo"), {}, raLeft);
  first.HasDeep = true;
  first.LangNumber = 3;
  first.LangCode = QStringLiteral("fr-FR");
  // One link with icon 3 and a URL, one with icon -1 to another map; both come back from version 4
  // on.
  first.Links = {{3, QStringLiteral("URL"), QStringLiteral("sito"), QStringLiteral("http://a.b/")},
                 {-1, QStringLiteral("MAP"), QStringLiteral("altra"), QStringLiteral("x.nw")}};

  // With six picture nodes before it, this rectangle is node 6, the end of relation a1 and the
  // target of the foreign title.
  TFixtureNode rect;
  rect.ObjType = 1;
  rect.AreaBytes = 16; // the box without the part sizes, as a shorter record
  rect.Title = QStringLiteral("5 € œ");
  rect.TitleStyle = Style(fsBold);
  rect.HasTitle = true;
  rect.PenWidth = 3;
  // Row 1, columns 1 and 2 place this node and the cell below inside the one-row, two-column table
  // with ID 0.
  rect.TableID = 0;
  rect.TableRow = 1;
  rect.TableCol = 1;
  m.Nodes.append(rect); // 6

  TFixtureNode text;
  // Type 4 is the text-only kind; the version test checks it survives as node 7.
  text.ObjType = 4;
  text.Title = QStringLiteral("Solo testo");
  text.TitleStyle = Style(fsItalic);
  text.HasTitle = true;
  m.Nodes.append(text); // 7

  TFixtureNode cell;
  // A titleless cell: its title stream stays empty, and from version 13 its column 2 is read back.
  cell.ObjType = 2;
  cell.TableID = 0;
  cell.TableRow = 1;
  cell.TableCol = 2;
  m.Nodes.append(cell); // 8

  // From version 12 the title is also stored as a rich text stream; a node without a title gets an
  // empty one.
  for (TFixtureNode& n : m.Nodes) {
    if (v >= 12)
      n.TitleText =
          n.Title.isEmpty() ? QByteArray() : MakeRichText(&rich, n.Title, ToParams(n.TitleStyle));
  }
  // A title in a stream format of some other program: rebuilt from the plain title.
  if (v >= 12)
    m.Nodes[6].TitleText = "{\\rtf1\\ansi 5 euro}";

  // Relation from node 0 to node 1; 300 in map units reads back as step 3, since relation widths
  // are divided by 100.
  TFixtureArrow a0;
  a0.Obj1 = 0;
  a0.Obj2 = 1;
  a0.ArrowType = 1;
  a0.PenWidth = 300; // map units in old files
  a0.PenColor = 0x00FF00;
  a0.DrawOver = true;
  a0.Title = QStringLiteral("va verso");
  a0.TitleStyle = Style();
  a0.HasTitle = true;
  a0.LangNumber = 2;
  a0.LangCode = QStringLiteral("en-GB");
  if (v >= 12)
    a0.TitleText = MakeRichText(&rich, a0.Title, ToParams(a0.TitleStyle));
  // Relation from node 1 to the rectangle, with no title; it checks that DrawOver is only kept
  // from version 2.
  TFixtureArrow a1;
  a1.Obj1 = 1;
  a1.Obj2 = 6;
  a1.ArrowType = 3;
  a1.DrawOver = true;
  a1.ParamsBytes = 12; // without the flag: only the later separate field sets it
  m.Arrows = {a0, a1};

  // ID 0 matches the TableID of the rectangle and the cell; one row height and two column widths,
  // one per row and column.
  TFixtureTable table;
  table.ID = 0;
  table.nRows = 1;
  table.nCols = 2;
  table.Top = -500;
  table.Left = 700;
  table.RowHeight = {9000};
  table.ColWidth = {5000, 6000};
  m.Tables = {table};

  m.HasStructure = true;
  m.Edited = true;
  // Five reading-order entries; the version test expects entry 0 to be node 0, entry 1 relation 0
  // of type 1 at level 2 (level 0 before version 6), entry 3 ID -1 and entry 4 type -2.
  m.Entries = {{0, 0, 1}, {0, 1, 2}, {1, 0, 2}, {-1, -1, 0}, {-2, -2, 0}};
  return m;
}

// One rich edit serves both building the fixture's title streams and reading loaded ones back;
// each test gets its own temporary folder.
class MapFileVersions : public ::testing::TestWithParam<int> {
protected:
  TRichEdit Rich;
  nwtest::TTempDir Dir;
};

// Writes the rich fixture as version v would have, then loads it through the file path and checks
// each field against the version that introduced it.
TEST_P(MapFileVersions, EveryVersionLoadsToTheExpectedModel) {
  const int v = GetParam();
  const QString path =
      Dir.Write(QStringLiteral("v.nw"), TFixtureWriter(v).Write(RichFixture(v, Rich)));
  ASSERT_EQ(CheckMapFile(path), cmfReadable);

  // Default properties captured before loading, so a version 0 file, which stores no properties,
  // can be shown to leave them untouched.
  TMap map(false, &Rich);
  const TMapProperties before = map.MapProps;
  ASSERT_TRUE(map.LoadFromFile(path, false)) << map.LastLoadStatus.Reason.toStdString();
  EXPECT_EQ(map.LastLoadStatus.Version, v);
  // The map takes its name from the file's base name, "v" from "v.nw".
  EXPECT_EQ(map.name, QStringLiteral("v"));
  EXPECT_TRUE(map.HasOwnName);

  if (v >= 1) {
    EXPECT_EQ(map.MapProps.MapName, QStringLiteral("Città"));
    EXPECT_EQ(map.MapProps.Author, QStringLiteral("Zoë"));
    EXPECT_EQ(map.MapProps.ClassName, QStringLiteral("3ª B"));
    EXPECT_EQ(map.MapProps.Date, QStringLiteral("01/02/2003"));
    EXPECT_EQ(map.MapProps.Comments,
              QStringList({QStringLiteral("prima riga"), QStringLiteral("costa 5 € l’uno")}));
  } else {
    EXPECT_EQ(map.MapProps, before);
  }

  const TSituation& sit = *map.Situation;
  // Nine objects: six picture nodes, the rectangle, the text-only node and the cell.
  ASSERT_EQ(sit.Objects.size(), 9u);
  const TMapObj& n0 = *sit.Objects[0];
  ASSERT_NE(n0.CairoImage(), nullptr);
  EXPECT_TRUE(n0.CairoImage()->IsPNG());
  EXPECT_EQ(n0.Params.ImageFile, QStringLiteral("gatto.png"));
  EXPECT_EQ(n0.Params.PenWidth, 2);
  // Before version 1 the flag is not stored, so the user default stands; FrameImage only exists
  // from version 11.
  EXPECT_EQ(n0.Params.CustomImg, v >= 1 ? true : DefaultUserParams.MapObj.CustomImg);
  EXPECT_EQ(n0.Params.FrameImage, v >= 11);
  EXPECT_EQ(n0.Title, QStringLiteral("Gatto è"));
  EXPECT_TRUE(n0.HasTitle);
  // Versions before 12 store no title stream, yet this load succeeds, so the loader builds one
  // from the plain title.
  ASSERT_TRUE(Rich.LoadStream(n0.TitleText));
  EXPECT_EQ(Rich.PlainText(), QStringLiteral("Gatto è"));
  EXPECT_EQ(n0.TitleParams.FontName, QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(n0.TitleParams.Size, 14);
  EXPECT_EQ(n0.TitleParams.Alignment, 2);
  EXPECT_EQ(n0.TitleParams.Foreground, TColor(0x0000FF));
  EXPECT_EQ(n0.ChildCnt, 2);
  if (v >= 3) {
    ASSERT_TRUE(Rich.LoadStream(n0.DeepText));
    EXPECT_EQ(Rich.PlainText(), QStringLiteral("Un testo profondo"));
  } else {
    EXPECT_TRUE(n0.DeepText.isEmpty());
  }
  EXPECT_EQ(n0.HasDeep, v >= 7);
  // Before version 9 no language code is stored and the node reads as "it-IT".
  EXPECT_EQ(n0.LangCode(), v >= 9 ? QStringLiteral("fr-FR") : QStringLiteral("it-IT"));
  ASSERT_EQ(n0.Links.size(), v >= 4 ? 2u : 0u);
  if (v >= 4) {
    EXPECT_EQ(n0.Links[0]->Icon, 3);
    EXPECT_EQ(n0.Links[0]->URI, QStringLiteral("http://a.b/"));
    EXPECT_EQ(n0.Links[1]->lType, QStringLiteral("MAP"));
    EXPECT_EQ(n0.Links[1]->name, QStringLiteral("altra"));
  }
  EXPECT_GT(n0.AreaInfo.TextWidth, 0) << "the title is laid out after loading";

  ASSERT_NE(sit.Objects[1]->CairoImage(), nullptr);
  EXPECT_TRUE(sit.Objects[1]->CairoImage()->IsSVG());
  // Node index, expected picture kind, and whether the picture can be drawn; the metafile keeps
  // its bytes but is not drawable.
  struct TKindRow {
    int Node;
    TPicture::TKind Kind;
    bool Drawable;
  };
  for (const TKindRow& row :
       {TKindRow{2, TPicture::pkBitmap, true}, TKindRow{3, TPicture::pkMetafile, false},
        TKindRow{4, TPicture::pkGif, true}, TKindRow{5, TPicture::pkJpeg, true}}) {
    SCOPED_TRACE(row.Node);
    const TPicture* picture = sit.Objects[std::size_t(row.Node)]->VCLImage();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Kind(), row.Kind);
    EXPECT_EQ(!picture->IsEmpty(), row.Drawable);
  }
  EXPECT_EQ(sit.Objects[3]->VCLImage()->Bytes(), WmfBytes);
  // Transparency is stored from version 8; older files leave the user default.
  EXPECT_EQ(sit.Objects[2]->Params.Transparent,
            v >= 8 ? true : DefaultUserParams.MapObj.Transparent);

  const TMapObj& rect = *sit.Objects[6];
  EXPECT_EQ(rect.Params.ObjType, 1);
  EXPECT_EQ(rect.Title, QStringLiteral("5 € œ"));
  // From version 12 the rectangle's stream is a foreign one whose text differs, so reading "5 € œ"
  // proves it was replaced by one built from the plain title.
  ASSERT_TRUE(Rich.LoadStream(rect.TitleText)) << "a foreign title is rebuilt";
  EXPECT_EQ(Rich.PlainText(), QStringLiteral("5 € œ"));
  EXPECT_EQ(sit.Objects[7]->Params.ObjType, 4);
  // Tables arrive in version 13; before that table fields stay -1 and no table is created.
  EXPECT_EQ(rect.TableID, v >= 13 ? 0 : -1);
  EXPECT_EQ(sit.Objects[8]->TableCol, v >= 13 ? 2 : -1);
  EXPECT_EQ(sit.Tables.size(), v >= 13 ? 1u : 0u);
  if (v >= 13) {
    EXPECT_EQ(sit.Tables[0]->nCols, 2);
    EXPECT_EQ(sit.Tables[0]->Left, 700);
  }

  ASSERT_EQ(sit.Arrows.size(), 2u);
  const TArrow& a0 = *sit.Arrows[0];
  EXPECT_EQ(a0.Obj[0], sit.Objects[0].get());
  EXPECT_EQ(a0.Obj[1], sit.Objects[1].get());
  EXPECT_EQ(a0.Params.ArrowType, 1);
  // 300 stored in map units divided by 100 gives step 3.
  EXPECT_EQ(a0.Params.PenWidth, 3);
  EXPECT_EQ(a0.Params.PenColor, TColor(0x00FF00));
  EXPECT_TRUE(a0.Params.DrawOver);
  EXPECT_EQ(a0.Title, QStringLiteral("va verso"));
  EXPECT_TRUE(a0.HasTitle);
  // A new relation with no ends supplies the defaults that older versions leave in place.
  TArrow fresh(&map, nullptr, nullptr);
  EXPECT_EQ(a0.LangCode(), v >= 9 ? QStringLiteral("en-GB") : fresh.LangCode());
  const TArrow& a1 = *sit.Arrows[1];
  EXPECT_EQ(a1.Obj[1], sit.Objects[6].get());
  EXPECT_EQ(a1.Params.ArrowType, 3);
  // The short parameter record of a1 lacks the flag, so DrawOver only comes from the separate
  // field added in version 2.
  EXPECT_EQ(a1.Params.DrawOver, v >= 2 ? true : fresh.Params.DrawOver);
  EXPECT_FALSE(a1.HasTitle);

  // Structure flag and reading order from version 5, item levels from 6, the Edited flag from 10.
  const TStructure& s = *sit.Structure;
  EXPECT_EQ(s.HasStructure, v >= 5);
  EXPECT_EQ(s.Edited, v >= 10);
  const TReadOrder& order = *s.ReadOrder;
  ASSERT_EQ(order.Count(), v >= 5 ? 5 : 0);
  if (v >= 5) {
    EXPECT_EQ(order.GetItemID(0), std::int32_t(sit.Objects[0]->ID));
    EXPECT_EQ(order.GetItemID(1), std::int32_t(sit.Arrows[0]->ID));
    EXPECT_EQ(order.GetItemType(1), 1);
    EXPECT_EQ(order.GetItemID(3), -1);
    EXPECT_EQ(order.GetItemType(4), -2);
    EXPECT_EQ(order.GetItemLevel(1), v >= 6 ? 2 : 0);
  }
}

// Runs versions 0 to 15, named Version0 to Version15 in the test output.
INSTANTIATE_TEST_SUITE_P(AllVersions, MapFileVersions, ::testing::Range(0, 16),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Version" + std::to_string(info.param);
                         });

// ---- Edge cases of the encodings ----

TEST(MapFile, EmptyMapOfTheCurrentVersionIs43Bytes) {
  // An empty map saved in the current format takes 43 bytes and starts with the magic and version
  // byte 15; it must load back as an empty situation.
  TMap map(false);
  map.MapProps = {};
  const QByteArray bytes = SaveSituationToBytes(*map.Situation, map.MapProps);
  EXPECT_EQ(bytes.size(), 43);
  EXPECT_EQ(bytes.left(5), QByteArray("NWM\x1A\x0F", 5));

  TMap loaded(false);
  TMapProperties props;
  EXPECT_TRUE(LoadSituationFromBytes(bytes, *loaded.Situation, props).Ok());
  EXPECT_TRUE(loaded.Situation->IsEmpty());
}

TEST(MapFile, ShortSizedFieldsFillTheirLeadingBytesAndLongOnesAreCutAtTheField) {
  TRichEdit rich;
  TFixtureMap m;
  TFixtureNode n;
  n.Title = QStringLiteral("x");
  n.ObjType = 2;
  // The type field is written nine bytes long; the reader keeps the four it needs and skips the
  // rest.
  n.ObjTypeBytes = 9; // five bytes beyond the field: skipped, not copied
  n.BrushColor = 0x123456;
  m.Nodes = {n};
  const QByteArray bytes = TFixtureWriter(15).Write(m);

  TMap map(false, &rich);
  TMapProperties props;
  const TMapFileStatus status = LoadSituationFromBytes(bytes, *map.Situation, props);
  ASSERT_TRUE(status.Ok()) << status.Reason.toStdString();
  const TMapObj& obj = *map.Situation->Objects[0];
  EXPECT_EQ(obj.Params.ObjType, 2);
  // TextLayout follows the type field, so reading 1 here shows the five extra bytes were skipped
  // rather than taken as this field.
  EXPECT_EQ(obj.Params.TextLayout, 1) << "the field after the long one is read in step";
  EXPECT_EQ(obj.Params.BrushColor, TColor(0x123456));
}

TEST(MapFile, ShortIntegerFieldKeepsTheUpperBytesOfItsDefault) {
  // One sized field holding a single byte 0x34, read into a four-byte integer preset to
  // 0x12000000.
  QByteArray bytes;
  TMapFileWriter w(bytes);
  const std::uint8_t low = 0x34;
  w.WriteSized(&low, 1);
  TMapFileReader r(bytes);
  std::int32_t value = 0x12000000;
  r.ReadSizedInt(value, "value");
  // Only the low byte is replaced, giving 0x12000034; AtEnd shows the size prefix and the one byte
  // were all consumed.
  EXPECT_EQ(value, 0x12000034);
  EXPECT_TRUE(r.AtEnd());
}

TEST(MapFile, PenWidthsInMapUnitsBecomeSteps) {
  struct TCase {
    std::int32_t Stored, Node, Relation;
  };
  // Steps stay; widths in map units are divided (200 for nodes, 100 for relations); widths
  // beyond the largest step take the largest, so that a saved map reads back the same.
  const TCase cases[] = {{0, 0, 0},   {5, 5, 5},    {6, 0, 0},    {300, 1, 3},
                         {400, 2, 4}, {2000, 5, 5}, {99999, 5, 5}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Stored);
    TFixtureMap m;
    TFixtureNode n;
    n.PenWidth = c.Stored;
    m.Nodes = {n, n};
    TFixtureArrow a;
    a.PenWidth = c.Stored;
    m.Arrows = {a};
    TMap map(false);
    TMapProperties props;
    // Version 8 files store widths that may be either steps or map units, so every case goes
    // through the same conversion.
    ASSERT_TRUE(LoadSituationFromBytes(TFixtureWriter(8).Write(m), *map.Situation, props).Ok());
    EXPECT_EQ(map.Situation->Objects[0]->Params.PenWidth, c.Node);
    EXPECT_EQ(map.Situation->Arrows[0]->Params.PenWidth, c.Relation);
  }
}

// Node of type 3 with no picture, written in the oldest and the three newest versions.
TEST(MapFile, ZeroImageSizeFollowedByTheTypeFieldReadsInEveryVersion) {
  // With no picture the reader looks for an extension where the sized type field stands.
  for (int v : {0, 13, 14, 15}) {
    SCOPED_TRACE(v);
    TFixtureMap m;
    TFixtureNode n;
    n.ObjType = 3;
    m.Nodes = {n};
    TMap map(false);
    TMapProperties props;
    ASSERT_TRUE(LoadSituationFromBytes(TFixtureWriter(v).Write(m), *map.Situation, props).Ok());
    EXPECT_EQ(map.Situation->Objects[0]->Params.ObjType, 3);
  }
}

// ---- Damaged and foreign files ----

QByteArray SmallValidMap() {
  // Version 15 fixture, pictures included, so truncations cut through every kind of record.
  TRichEdit rich;
  TFixtureMap m = RichFixture(15, rich);
  return TFixtureWriter(15).Write(m);
}

// Every prefix of a valid file must be refused with a reason, and the situation must end with no
// nodes or relations, so no partial load is left behind.
TEST(MapFile, EveryTruncationFailsCleanlyAndLeavesNoContent) {
  const QByteArray full = SmallValidMap();
  TRichEdit rich;
  // Every cut in the header and the first records, then a stride through the pictures.
  for (qsizetype cut = 0; cut < full.size(); cut += cut < 600 ? 1 : 97) {
    SCOPED_TRACE(cut);
    TMap map(false, &rich);
    TMapProperties props;
    const TMapFileStatus status = LoadSituationFromBytes(full.left(cut), *map.Situation, props);
    ASSERT_FALSE(status.Ok());
    EXPECT_TRUE(map.Situation->Objects.empty());
    EXPECT_TRUE(map.Situation->Arrows.empty());
    EXPECT_FALSE(status.Reason.isEmpty());
  }
}

TEST(MapFile, DamagedFilesAreRefusedWithTheirReason) {
  struct TCase {
    const char* Name;
    QByteArray Bytes;
    TMapFileStatus::TError Error;
    const char* ReasonPart;
  };
  // Writes only the magic number and version byte, so each case can hand-write the fields after
  // them.
  auto header = [](int version) {
    TFixtureWriter w(version);
    w.Int(0x1A4D574E);
    w.Out().append(char(version));
    return w;
  };
  std::vector<TCase> cases;
  {
    // A node count of two billion followed by 41 zero bytes cannot fit in the file and is refused
    // before any node is read.
    TFixtureWriter w = header(0);
    w.Int(2000000000); // nodes
    w.Int(0);
    w.Out().append(QByteArray(41, '\0'));
    cases.push_back({"huge node count", w.Out(), TMapFileStatus::feDamaged, "cannot fit"});
  }
  {
    TFixtureWriter w = header(0);
    w.Int(-1);
    w.Int(0);
    cases.push_back({"negative node count", w.Out(), TMapFileStatus::feDamaged, "negative"});
  }
  {
    // Two nodes, but the relation joins nodes 0 and 2; the reason names both ends and the node
    // count.
    TFixtureMap m;
    m.Nodes = {TFixtureNode{}, TFixtureNode{}};
    TFixtureArrow a;
    a.Obj1 = 0;
    a.Obj2 = 2;
    m.Arrows = {a};
    cases.push_back({"relation to a missing node", TFixtureWriter(15).Write(m),
                     TMapFileStatus::feDamaged, "joins nodes 0 and 2 of 2"});
  }
  {
    // A table of 21 rows is refused, and the reason names the count.
    TFixtureMap m;
    TFixtureTable t;
    t.nRows = 21;
    m.Tables = {t};
    cases.push_back(
        {"table of 21 rows", TFixtureWriter(15).Write(m), TMapFileStatus::feDamaged, "21 rows"});
  }
  {
    // Column 3 in a table of two columns puts the cell outside its table.
    TFixtureMap m;
    TFixtureNode n;
    n.TableID = 4;
    n.TableRow = 1;
    n.TableCol = 3;
    m.Nodes = {n};
    TFixtureTable t;
    t.ID = 4;
    t.nRows = 2;
    t.nCols = 2;
    m.Tables = {t};
    cases.push_back({"cell outside its table", TFixtureWriter(15).Write(m),
                     TMapFileStatus::feDamaged, "outside its table"});
  }
  {
    // Twenty-five row heights give a line count of 25, which is refused.
    TFixtureMap m;
    TFixtureTable t;
    t.RowHeight = QList<std::int32_t>(25, 100);
    m.Tables = {t};
    cases.push_back({"25 row heights", TFixtureWriter(15).Write(m), TMapFileStatus::feDamaged,
                     "line count of 25"});
  }
  {
    // Version 1 begins with the map name, whose length here is negative.
    TFixtureWriter w = header(1);
    w.Int(-5); // map name length
    cases.push_back({"negative string length", w.Out(), TMapFileStatus::feDamaged, "negative"});
  }
  {
    // Name length of 1000 with only three bytes after it.
    TFixtureWriter w = header(1);
    w.Int(1000); // map name longer than the file
    w.Out().append("abc");
    cases.push_back({"string past the end", w.Out(), TMapFileStatus::feDamaged, "past the end"});
  }
  {
    TFixtureMap m;
    TFixtureNode n;
    n.Image = QByteArray(10, 'x');
    n.ImageExt = QStringLiteral(".PNG");
    m.Nodes = {n};
    QByteArray bytes = TFixtureWriter(15).Write(m);
    // Claim far more picture bytes than there are.
    const qsizetype at = 5 + 4 * 4 + 4 + 12 + 4 + 32;
    const std::int32_t huge = 0x7FFFFFF0;
    std::memcpy(bytes.data() + at, &huge, 4);
    cases.push_back({"picture past the end", bytes, TMapFileStatus::feDamaged, "image bytes"});
  }
  // Right edge 100 left of 500, then a right edge of two billion; both boxes are refused.
  for (auto [name, box] : {std::pair{"box corners reversed", std::array{500, 0, 100, 50}},
                           std::pair{"box beyond the map", std::array{0, 0, 2000000000, 50}}}) {
    TFixtureMap m;
    TFixtureNode n;
    std::copy(box.begin(), box.end(), n.Area);
    m.Nodes = {n};
    cases.push_back(
        {name, TFixtureWriter(15).Write(m), TMapFileStatus::feDamaged, "impossible node box"});
  }
  {
    TFixtureMap m;
    TFixtureNode n;
    // Area index 5 is the image height; a negative one makes the box impossible.
    n.Area[5] = -8000; // image height
    m.Nodes = {n};
    cases.push_back({"negative image height", TFixtureWriter(15).Write(m),
                     TMapFileStatus::feDamaged, "impossible node box"});
  }
  // Foreign bytes and an empty input fail the magic check; version byte 16 is newer than the
  // current 15.
  cases.push_back({"not a map", QByteArray("PK\x03\x04 zip file"), TMapFileStatus::feNotAMapFile,
                   "not a map file"});
  cases.push_back({"empty", QByteArray(), TMapFileStatus::feNotAMapFile, "not a map file"});
  cases.push_back({"newer version", QByteArray("NWM\x1A\x10", 5) + QByteArray(40, '\0'),
                   TMapFileStatus::feNewerVersion, "newer"});

  // Each case starts from properties named "kept"; a refused load must leave them and the
  // situation as they were, and damaged reasons start with the byte offset.
  TRichEdit rich;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMap map(false, &rich);
    map.MapProps.MapName = QStringLiteral("kept");
    TMapProperties props = map.MapProps;
    const TMapFileStatus status = LoadSituationFromBytes(c.Bytes, *map.Situation, props);
    EXPECT_EQ(status.Error, c.Error);
    EXPECT_TRUE(status.Reason.contains(QLatin1String(c.ReasonPart))) << status.Reason.toStdString();
    if (c.Error == TMapFileStatus::feDamaged) {
      EXPECT_TRUE(status.Reason.startsWith(QLatin1String("damaged at byte ")));
    }
    EXPECT_TRUE(map.Situation->IsEmpty());
    EXPECT_EQ(props.MapName, QStringLiteral("kept")) << "properties change only on success";
  }
}

// Only the magic and version byte decide: any version up to 15 is readable, 16 is newer, a wrong
// magic byte, fewer than five bytes or a missing file is not a map.
TEST(MapFile, CheckMapFileLooksAtTheFirstFiveBytes) {
  nwtest::TTempDir dir;
  struct TCase {
    const char* Name;
    QByteArray Bytes;
    int Expected;
  };
  const TCase cases[] = {
      {"current", QByteArray("NWM\x1A\x0F", 5), cmfReadable},
      {"oldest", QByteArray("NWM\x1A\x00", 5), cmfReadable},
      {"newer", QByteArray("NWM\x1A\x10", 5), cmfNewerVersion},
      {"wrong magic", QByteArray("NWM\x1B\x0F", 5), cmfNotAMapFile},
      {"too short", QByteArray("NWM\x1A", 4), cmfNotAMapFile},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(CheckMapFile(dir.Write(QString::fromLatin1(c.Name), c.Bytes)), c.Expected);
  }
  EXPECT_EQ(CheckMapFile(dir.File(QStringLiteral("missing.nw"))), cmfNotAMapFile);
}

// The first load reports its error through MapFileError, the second is told not to; exactly one
// error is recorded.
TEST(MapFile, FailedLoadStillNamesTheMapAndReportsWhenAsked) {
  nwtest::TTempDir dir;
  const QString path = dir.Write(QStringLiteral("broken.nw"), QByteArray("garbage!"));
  QList<TMapFileStatus::TError> reported;
  TDocumentServices services;
  services.MapFileError = [&](const TMapFileStatus& s) { reported.append(s.Error); };
  TMap map(false, nullptr, services);
  EXPECT_FALSE(map.LoadFromFile(path, true));
  EXPECT_FALSE(map.LoadFromFile(path, false));
  EXPECT_EQ(reported, QList<TMapFileStatus::TError>{TMapFileStatus::feNotAMapFile});
  // Even a failed load takes the name and file name from the path.
  EXPECT_EQ(map.name, QStringLiteral("broken"));
  EXPECT_EQ(map.FileName, path);
  EXPECT_TRUE(map.Situation->IsEmpty());
}

TEST(MapFile, ATextOnlyNodeWithoutATitleLoadsAsARectangleOfVisibleSize) {
  nwtest::TTempDir dir;
  TRichEdit rich;
  // New objects go where the pointer is, so both text-only nodes sit at 5000, 7000.
  TMap map(true, &rich);
  map.SetPointer(5000, 7000);
  // As files from elsewhere hold them: text only, no title, and no size of its own.
  for (const bool sized : {true, false}) {
    TMapObj* o = map.AddNewObject();
    o->Params.ObjType = otTextOnly;
    if (!sized) {
      // Shrinks the box to a single point with no image size, as such files hold it.
      o->AreaInfo.Area = TArea{5000, 7000, 5000, 7000};
      o->AreaInfo.ImageWidth = o->AreaInfo.ImageHeight = 0;
    }
  }
  const QString path = dir.File(QStringLiteral("points.nw"));
  ASSERT_TRUE(map.SaveToFile(path, false));
  TMap loaded(false, &rich);
  ASSERT_TRUE(loaded.LoadFromFile(path, false));
  ASSERT_EQ(loaded.Situation->Objects.size(), 2u);
  // Both nodes come back as rectangles more than 1000 units wide and high, still centred on the
  // pointer.
  for (const auto& o : loaded.Situation->Objects) {
    EXPECT_EQ(o->ObjType(), otRectangle);
    const TArea& a = o->AreaInfo.Area;
    EXPECT_GT(a.x2 - a.x1, 1000);
    EXPECT_GT(a.y2 - a.y1, 1000);
    EXPECT_EQ(o->GetCenter(), QPoint(5000, 7000));
  }
}

// ---- Saving ----

TEST(MapFile, SaveTakesTheNameAfterWritingTheOldProperties) {
  nwtest::TTempDir dir;
  TRichEdit rich;
  TMap map(true, &rich);
  map.MapProps.MapName = QStringLiteral("vecchio");
  map.AddNewObject();
  const QString path = dir.File(QStringLiteral("nuovo.nw"));
  ASSERT_TRUE(map.SaveToFile(path, false));
  EXPECT_EQ(map.name, QStringLiteral("nuovo"));
  EXPECT_EQ(map.MapProps.MapName, QStringLiteral("nuovo.nw"));
  EXPECT_TRUE(map.HasOwnName);

  TMap loaded(false, &rich);
  ASSERT_TRUE(loaded.LoadFromFile(path, false));
  EXPECT_EQ(loaded.MapProps.MapName, QStringLiteral("vecchio"));
  EXPECT_EQ(loaded.Situation->Objects.size(), 1u);

  // An autosave writes the file and nothing else.
  const QString autosave = dir.File(QStringLiteral("AutoSave_001.ASV"));
  // With the autosave flag the map keeps its earlier file name while the autosave file is still a
  // readable map.
  ASSERT_TRUE(map.SaveToFile(autosave, true));
  EXPECT_EQ(map.FileName, path);
  EXPECT_EQ(CheckMapFile(autosave), cmfReadable);
}

// A save whose write fails must leave the old bytes in place and no temporary file beside them.
TEST(MapFile, SaveThatFailsHalfWayLeavesTheOldFileIntact) {
  nwtest::TTempDir dir;
  const QByteArray old = SmallValidMap();
  const QString path = dir.Write(QStringLiteral("map.nw"), old);
  TRichEdit rich;
  TMap map(false, &rich);
  ASSERT_TRUE(map.LoadFromFile(path, false));
  map.AddNewObject();
  const QByteArray next = SaveSituationToBytes(*map.Situation, map.MapProps);

  // The device gives up after half the bytes, as a full disk would.
  const bool saved = WriteFileAtomically(path, next, [](QIODevice& file, const QByteArray& bytes) {
    const qsizetype half = bytes.size() / 2;
    // Writes half the bytes, then reports failure whatever the write returned.
    return file.write(bytes.constData(), half) == half && false;
  });
  EXPECT_FALSE(saved);
  EXPECT_EQ(nwtest::ReadAll(path), old);
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{QStringLiteral("map.nw")})
      << "no temporary file is left behind";

  // The default writer then replaces the file with the new bytes.
  ASSERT_TRUE(WriteFileAtomically(path, next));
  EXPECT_EQ(nwtest::ReadAll(path), next);
}

// The folder does not exist, so saving fails and the map keeps no file name and no own name.
TEST(MapFile, SaveIntoAnUnwritablePlaceFailsWithoutTakingTheName) {
  nwtest::TTempDir dir;
  TMap map(false);
  map.AddNewObject();
  const QString path = dir.File(QStringLiteral("no/such/folder/map.nw"));
  EXPECT_FALSE(map.SaveToFile(path, false));
  EXPECT_FALSE(map.HasOwnName);
  EXPECT_TRUE(map.FileName.isEmpty());
}

} // namespace

namespace {

// Run with --gtest_also_run_disabled_tests to write the seeds of the map file fuzz target.
TEST(MapFile, DISABLED_WriteFuzzSeeds) {
  // Seeds go under the source tree, in the folder the fuzz target reads; mkpath creates it if
  // needed.
  const QString dir = nwtest::SourceDir() + QStringLiteral("/fuzz/seeds/fuzz_map_file");
  ASSERT_TRUE(QDir().mkpath(dir));
  TRichEdit rich;
  // One seed per version from 0 to 15, named version00.nw to version15.nw by the two-digit
  // padding.
  for (int v = 0; v <= 15; ++v) {
    TFixtureMap m = RichFixture(v, rich);
    // Small pictures keep the fuzzer's inputs short.
    for (TFixtureNode& n : m.Nodes) {
      // Picture bytes are cut to their first 200 bytes; the records still state sizes that match
      // the shortened data as the writer sees it.
      if (n.Image.size() > 200)
        n.Image = n.Image.left(200);
    }
    QFile f(dir + QStringLiteral("/version%1.nw").arg(v, 2, 10, QLatin1Char('0')));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(TFixtureWriter(v).Write(m));
  }
}

} // namespace
