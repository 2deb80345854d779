// `nodewise-tool dump` and `save`: the JSON document, exit statuses, round trips through the
// current format, and the sample map shipped with the program.

#include "ToolTestUtil.h"

#include "DumpCommand.h"
#include "MapFile.h"
#include "MapFixtureWriter.h"
#include "PictureBytes.h"
#include "RichTextBridge.h"
#include "TMap.h"
#include "TRichEdit.h"
#include "TestSupport.h"
#include "ToolCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace nwfixture;

namespace {

// Runs `dump` in-process and parses standard output as one JSON object. A non-zero status is
// recorded as a failure together with the tool's error text, but the parse still runs. A failed
// dump therefore gives an empty object, and the caller's own checks fail as well.
QJsonObject Dump(const QString& path) {
  const TToolResult r = RunTool({QStringLiteral("dump"), path});
  EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
  return QJsonDocument::fromJson(r.Out.toUtf8()).object();
}

// The dump test compares a node's ImageSize with the size from a fresh call. It therefore relies
// on PngBytes returning the same bytes for the same size and colour.
QByteArray Png() {
  return nwtest::PngBytes(6, 6, QColor(10, 200, 30));
}

// A small map of a given version: a picture node, a shape with a long title, a text-only node
// in a table, two relations and a reading order.
QByteArray Fixture(int v) {
  // One TRichEdit builds every rich text in the fixture: the deep text here and, from version 12
  // on, the titles below.
  TRichEdit rich;
  TFixtureMap m;
  m.MapName = QStringLiteral("Prova");
  m.Author = QStringLiteral("Anna");
  m.Comments = {QStringLiteral("uno"), QStringLiteral("due è")};
  TFixtureNode pic;
  pic.ObjType = 0;
  pic.Image = Png();
  pic.ImageExt = QStringLiteral(".png");
  pic.ImageFile = QStringLiteral("verde.png");
  pic.Title = QStringLiteral("Verde");
  pic.HasTitle = true;
  pic.DeepText = rich.MakeFromPlainText(QStringLiteral("Profondo"), {}, raLeft);
  pic.HasDeep = true;
  // Both LangNumber and LangCode are written; the dump test reads back only the code, "de-DE".
  pic.LangNumber = 4;
  pic.LangCode = QStringLiteral("de-DE");
  // The fourth value of the link is the one the dump test finds under the key "URI".
  pic.Links = {{2, QStringLiteral("URL"), QStringLiteral("n"), QStringLiteral("http://x/")}};
  TFixtureNode shape;
  shape.ObjType = 3;
  shape.Title = QStringLiteral("Un titolo abbastanza lungo da andare a capo più volte");
  shape.HasTitle = true;
  // A pen width of 600 is stored here, yet the dump test expects 3 for this node. The printed
  // value is therefore not the stored number as it stands.
  shape.PenWidth = 600;
  TFixtureNode text;
  text.ObjType = 4;
  text.Title = QStringLiteral("Cella");
  text.HasTitle = true;
  // The node is tied to table 0, the single TFixtureTable added below; the dump test checks that
  // its TableCol comes back as 1.
  text.TableID = 0;
  text.TableRow = 1;
  text.TableCol = 1;
  m.Nodes = {pic, shape, text};
  for (TFixtureNode& n : m.Nodes) {
    // Rich title text is written only for versions 12 and later. Older fixtures carry only the
    // plain Title, so the round trip test covers maps both with and without it.
    if (v >= 12)
      n.TitleText = MakeRichText(&rich, n.Title, TTextParams{});
  }
  TFixtureArrow a;
  a.Obj1 = 0;
  a.Obj2 = 1;
  a.Title = QStringLiteral("porta a");
  a.HasTitle = true;
  if (v >= 12)
    a.TitleText = MakeRichText(&rich, a.Title, TTextParams{});
  TFixtureArrow b;
  b.Obj1 = 2;
  b.Obj2 = 1;
  // Relation b has no title and ArrowType 2, while relation a has a title, so the dump shows both
  // kinds.
  b.ArrowType = 2;
  m.Arrows = {a, b};
  TFixtureTable t;
  t.nRows = 1;
  t.nCols = 1;
  m.Tables = {t};
  m.HasStructure = true;
  // The third entry, {1, 0, 2}, comes back in the dump as Item 1, Type 0, Level 2, which gives the
  // order of the three numbers. The closing {-1, -1, 0} comes back with Type -1.
  m.Entries = {{0, 0, 1}, {0, 1, 2}, {1, 0, 2}, {-1, -1, 0}};
  // The same map description is written in the layout of version v. The dump of Fixture(15)
  // reports version 15, and that of Fixture(9) reports version 9.
  return TFixtureWriter(v).Write(m);
}

// A version 15 fixture is dumped and checked section by section: properties, nodes, relations,
// tables and structure.
TEST(DumpCommand, PrintsTheFieldsOfTheMap) {
  nwtest::TTempDir dir;
  const QJsonObject doc = Dump(dir.Write(QStringLiteral("m.nw"), Fixture(15)));
  EXPECT_EQ(doc[QStringLiteral("version")].toInt(), 15);
  const QJsonObject props = doc[QStringLiteral("properties")].toObject();
  EXPECT_EQ(props[QStringLiteral("MapName")].toString(), QStringLiteral("Prova"));
  EXPECT_EQ(props[QStringLiteral("Comments")].toArray().size(), 2);

  const QJsonArray nodes = doc[QStringLiteral("nodes")].toArray();
  ASSERT_EQ(nodes.size(), 3);
  const QJsonObject pic = nodes[0].toObject();
  // The picture was stored as ".png" and comes back as ".PNG", so the extension is upper-cased on
  // the way through.
  EXPECT_EQ(pic[QStringLiteral("ImageExt")].toString(), QStringLiteral(".PNG"));
  EXPECT_EQ(pic[QStringLiteral("ImageSize")].toInt(), Png().size());
  EXPECT_EQ(pic[QStringLiteral("DeepText")].toString(), QStringLiteral("Profondo"));
  // Only the JSON type of HasDeep is checked here: it must be a boolean, not a number.
  EXPECT_TRUE(pic[QStringLiteral("HasDeep")].isBool());
  EXPECT_EQ(pic[QStringLiteral("LangCode")].toString(), QStringLiteral("de-DE"));
  EXPECT_EQ(pic[QStringLiteral("Links")].toArray()[0].toObject()[QStringLiteral("URI")].toString(),
            QStringLiteral("http://x/"));
  // Area is printed as an array of four numbers; their values are not checked.
  EXPECT_EQ(pic[QStringLiteral("Area")].toArray().size(), 4);
  EXPECT_EQ(pic[QStringLiteral("TitleParams")].toObject()[QStringLiteral("Background")].toInteger(),
            qint64(clNone));
  const QJsonObject shape = nodes[1].toObject();
  EXPECT_EQ(shape[QStringLiteral("ImageExt")].toString(), QString());
  EXPECT_EQ(shape[QStringLiteral("PenWidth")].toInt(), 3);
  EXPECT_EQ(nodes[2].toObject()[QStringLiteral("TableCol")].toInt(), 1);

  const QJsonArray relations = doc[QStringLiteral("relations")].toArray();
  ASSERT_EQ(relations.size(), 2);
  // The endpoints come out as a two-element Obj array in the order Obj1, Obj2: b was written with
  // 2 and then 1.
  EXPECT_EQ(relations[1].toObject()[QStringLiteral("Obj")].toArray(), (QJsonArray{2, 1}));
  EXPECT_EQ(relations[1].toObject()[QStringLiteral("ArrowType")].toInt(), 2);
  EXPECT_EQ(doc[QStringLiteral("tables")].toArray().size(), 1);

  const QJsonObject s = doc[QStringLiteral("structure")].toObject();
  EXPECT_TRUE(s[QStringLiteral("HasStructure")].toBool());
  const QJsonArray entries = s[QStringLiteral("entries")].toArray();
  ASSERT_EQ(entries.size(), 4);
  EXPECT_EQ(entries[2].toObject(), (QJsonObject{{QStringLiteral("Item"), 1},
                                                {QStringLiteral("Type"), 0},
                                                {QStringLiteral("Level"), 2}}));
  EXPECT_EQ(entries[3].toObject()[QStringLiteral("Type")].toInt(), -1);
}

// Saving in the current format and loading again gives the same map, from every version.
TEST(DumpCommand, SaveThenLoadGivesTheSameDump) {
  nwtest::TTempDir dir;
  // Every version from 0 to 15 is re-saved with `save`, which writes version 15. Both files are
  // then dumped and compared.
  for (int v = 0; v <= 15; ++v) {
    SCOPED_TRACE(v);
    const QString in = dir.Write(QStringLiteral("in%1.nw").arg(v), Fixture(v));
    const QString out = dir.File(QStringLiteral("out%1.nw").arg(v));
    const TToolResult saved = RunTool({QStringLiteral("save"), in, out});
    ASSERT_EQ(saved.Status, 0) << saved.Err.toStdString();
    QJsonObject before = Dump(in);
    QJsonObject after = Dump(out);
    EXPECT_EQ(after[QStringLiteral("version")].toInt(), 15);
    // The version is the one field expected to differ (v before the save, 15 after it), so it is
    // removed before the objects are compared.
    before.remove(QStringLiteral("version"));
    after.remove(QStringLiteral("version"));
    EXPECT_EQ(before, after) << QJsonDocument(before).toJson().toStdString() << "\n---\n"
                             << QJsonDocument(after).toJson().toStdString();

    // A second round changes nothing at all, byte for byte.
    const QString again = dir.File(QStringLiteral("again%1.nw").arg(v));
    // Saving the saved file again must reproduce it byte for byte. This catches anything in the
    // written file that does not follow from the loaded map alone.
    ASSERT_EQ(RunTool({QStringLiteral("save"), out, again}).Status, 0);
    EXPECT_EQ(nwtest::ReadAll(again), nwtest::ReadAll(out));
  }
}

// Each unreadable input is tried with both `dump` and `save`. Each must exit with 1, print nothing
// on standard output, and write one line of error that contains the reason.
TEST(DumpCommand, UnreadableFilesExitWithOneLineReason) {
  nwtest::TTempDir dir;
  QByteArray truncated = Fixture(15);
  // Cutting 30 bytes off a valid version 15 file produces the "damaged at byte " case.
  truncated.chop(30);
  struct TCase {
    const char* Name;
    QString Path;
    const char* Reason;
  };
  const TCase cases[] = {
      {"missing", dir.File(QStringLiteral("none.nw")), "no such file"},
      {"not a map", dir.Write(QStringLiteral("x.txt"), "hello, world"), "not a map file"},
      {"newer", dir.Write(QStringLiteral("new.nw"), QByteArray("NWM\x1A\x11....", 9)), "newer"},
      {"damaged", dir.Write(QStringLiteral("cut.nw"), truncated), "damaged at byte "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const QStringList& args :
         {QStringList{QStringLiteral("dump"), c.Path},
          QStringList{QStringLiteral("save"), c.Path, dir.File(QStringLiteral("o.nw"))}}) {
      const TToolResult r = RunTool(args);
      EXPECT_EQ(r.Status, 1);
      EXPECT_TRUE(r.Out.isEmpty());
      EXPECT_TRUE(r.Err.contains(QLatin1String(c.Reason))) << r.Err.toStdString();
      // Exactly one newline: the reason fits on one line, ended by a newline.
      EXPECT_EQ(r.Err.count(QLatin1Char('\n')), 1);
    }
  }
  // Every case saved to the same o.nw, so this shows that no failing save left any output behind.
  EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("o.nw"))));

  const QString good = dir.Write(QStringLiteral("good.nw"), Fixture(15));
  // The parent folders do not exist, so the map is read but cannot be written, and the status is
  // 1.
  const TToolResult unwritable =
      RunTool({QStringLiteral("save"), good, dir.File(QStringLiteral("no/dir/o.nw"))});
  EXPECT_EQ(unwritable.Status, 1);
  EXPECT_TRUE(unwritable.Err.contains(QLatin1String("cannot be written")));

  // Missing file arguments are usage errors and exit with 2, not the 1 given for files that cannot
  // be read.
  EXPECT_EQ(RunTool({QStringLiteral("dump")}).Status, 2);
  EXPECT_EQ(RunTool({QStringLiteral("save"), good}).Status, 2);
}

// The built executable is started with QProcess rather than run in-process. This checks that the
// JSON really reaches the process's standard output and that the status becomes its exit code.
TEST(DumpCommand, ExecutablePrintsJsonOnStandardOutput) {
  nwtest::TTempDir dir;
  QProcess p;
  p.start(QStringLiteral(NW_TOOL_PATH),
          {QStringLiteral("dump"), dir.Write(QStringLiteral("m.nw"), Fixture(9))});
  // The 30 second wait turns a hung tool into a failed test instead of a blocked run.
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
  EXPECT_EQ(doc.object()[QStringLiteral("version")].toInt(), 9);
}

// ---- The sample map shipped in data/samples ----

QString SamplePath() {
  // The path points into the source tree itself, so the disabled writer below overwrites the
  // shipped file.
  return nwtest::SourceDir() + QStringLiteral("/data/samples/sample.nw");
}

// The sample as the program builds it: a few nodes with titles, joined by relations.
void BuildSample(TMap& map) {
  map.MapProps.MapName = QStringLiteral("sample.nw");
  map.MapProps.Author = QStringLiteral("Nodewise");
  map.MapProps.Date = QStringLiteral("2026-12-13");
  map.MapProps.Comments = {QStringLiteral("A small map to try the tool on.")};
  struct TNode {
    int X, Y;
    const char* Title;
    std::int32_t Type;
  };
  const TNode nodes[] = {{0, 0, "Water", 2},
                         {-20000, 15000, "Rain", 1},
                         {20000, 15000, "Rivers", 3},
                         {0, 30000, "The sea", 1}};
  std::vector<TMapObj*> objs;
  for (const TNode& n : nodes) {
    // Each node is added after the pointer has been moved to its coordinates.
    map.SetPointer(n.X, n.Y);
    TMapObj* obj = map.AddNewObject();
    const QString title = QString::fromUtf8(n.Title);
    // Each title is set as plain text and as rich text built with the node's own TitleParams, in
    // "en-GB".
    obj->SetText(title, MakeRichText(map.RichEdit, title, obj->TitleParams), true, {}, false,
                 QStringLiteral("en-GB"));
    obj->SetObjType(n.Type);
    objs.push_back(obj);
  }
  // Index pairs into objs: Water to Rain and to Rivers, then Rain and Rivers each to The sea.
  const std::pair<int, int> links[] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}};
  for (auto [a, b] : links) {
    TArrow* arrow = map.AddNewArrow(objs[std::size_t(a)], objs[std::size_t(b)]);
    // Only the two relations that leave node 0 get a title.
    if (a == 0) {
      const QString title = b == 1 ? QStringLiteral("falls as") : QStringLiteral("flows in");
      arrow->SetText(title, MakeRichText(map.RichEdit, title, arrow->TitleParams), true,
                     QStringLiteral("en-GB"));
    }
  }
  // The structure is created before the default reading order is set on it.
  map.Situation->Structure->AutoCreate();
  map.Situation->Structure->SetDefaultReadOrder();
}

// The shipped sample must load as version 15, with four nodes that each have a title and with four
// relations, matching BuildSample.
TEST(SampleMap, LoadsWithTitlesAndRelations) {
  const QJsonObject doc = Dump(SamplePath());
  EXPECT_EQ(doc[QStringLiteral("version")].toInt(), 15);
  const QJsonArray nodes = doc[QStringLiteral("nodes")].toArray();
  ASSERT_EQ(nodes.size(), 4);
  for (const QJsonValue& n : nodes)
    EXPECT_TRUE(n.toObject()[QStringLiteral("HasTitle")].toBool());
  EXPECT_EQ(doc[QStringLiteral("relations")].toArray().size(), 4);
}

// Run with --gtest_also_run_disabled_tests to write the sample again after a format change.
TEST(SampleMap, DISABLED_WriteSample) {
  TRichEdit rich;
  TMap map(false, &rich);
  BuildSample(map);
  ASSERT_TRUE(SaveSituationToFile(SamplePath(), *map.Situation, map.MapProps));
}

} // namespace
