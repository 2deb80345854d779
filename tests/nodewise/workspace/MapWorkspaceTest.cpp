// The map workspace on its own: what opening a file says, which files saving and autosave leave
// behind, and the recent files, as the window shows them.

#include "RichTextBridge.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TMapWorkspace.h"
#include "TProgramContext.h"
#include "TRichEdit.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class MapWorkspaceTest : public ::testing::Test {
protected:
  // Dir, RichEdit and Context are declared before Maps, so they are built before Maps receives
  // them; reordering the fields would hand Maps unbuilt objects.
  MapWorkspaceTest() : Context(QStringLiteral(NW_LOCALE_DB)), Maps(Context, &RichEdit) {
    Context.User.DocumentsDir = Dir.File(QStringLiteral("Documents"));
    EXPECT_TRUE(Context.LogIn(QStringLiteral("Tester")));
    // The callbacks record the index passed on each add, remove and rename, so tests can check
    // which events fired and in what order.
    Maps.OnAdded = [this](int Index) { Added << Index; };
    Maps.OnRemoved = [this](int Index) { Removed << Index; };
    Maps.OnRenamed = [this](int Index) { Renamed << Index; };
  }

  // A map file with one node titled Title.
  QString WriteMap(const QString& Name, const QString& Title) {
    TMap map(true, &RichEdit);
    TMapObj* obj = map.AddNewObject();
    obj->SetText(Title, MakeRichText(&RichEdit, Title, obj->TitleParams), true, QByteArray(), false,
                 QStringLiteral("it-IT"));
    const QString path = Dir.File(Name);
    EXPECT_TRUE(map.SaveToFile(path, false));
    return path;
  }
  QStringList AutoSaves() const {
    // Lists the autosave files in the user's folder. QDir sorts them by name, so they can be
    // compared with ordered lists.
    return QDir(Context.User.UserDir).entryList({QStringLiteral("AutoSave_*.ASV")}, QDir::Files);
  }

  nwtest::TTempDir Dir;
  TRichEdit RichEdit;
  TProgramContext Context;
  TMapWorkspace Maps;
  QList<int> Added, Removed, Renamed;
};

// Each bad input gives its own status and no map. None of them counts as opened, fires OnAdded or
// enters the recent files.
TEST_F(MapWorkspaceTest, OpeningSaysWhatIsWrongAndOnlyAWholeMapJoins) {
  using S = TMapWorkspace::TOpenStatus;
  const struct {
    const char* Name;
    QByteArray Bytes; // empty: no file at all
    S Expected;
  } cases[] = {
      {"missing file", {}, S::NotAMapFile},
      {"a text file", "just some words", S::NotAMapFile},
      {"a newer version", QByteArray("NWM\x1A", 4) + char(200), S::NewerVersion},
      {"damaged after the header", QByteArray("NWM\x1A", 4) + char(14) + QByteArray(64, 0x7F),
       S::Damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // An empty Bytes means no file is written, so the missing-file case opens a path that does not
    // exist.
    const QString path = c.Bytes.isEmpty() ? Dir.File(QStringLiteral("none.nw"))
                                           : Dir.Write(QString::fromLatin1(c.Name), c.Bytes);
    const TMapWorkspace::TOpenResult r = Maps.Open(path, vmEditor);
    EXPECT_EQ(r.Status, c.Expected);
    EXPECT_EQ(r.Map, nullptr);
  }
  EXPECT_EQ(Maps.Count(), 0);
  EXPECT_TRUE(Added.isEmpty());
  EXPECT_TRUE(Maps.RecentFiles().isEmpty());

  const QString good = WriteMap(QStringLiteral("rain.nw"), QStringLiteral("Pioggia"));
  const TMapWorkspace::TOpenResult first = Maps.Open(good, vmEditor);
  ASSERT_EQ(first.Status, S::Opened);
  // The map takes the file name without its ".nw" extension.
  EXPECT_EQ(first.Map->name, QStringLiteral("rain"));
  EXPECT_EQ(Added, QList<int>{0});
  // The same file by another spelling is the map already open, made current.
  Maps.NewMap(true, QStringLiteral("other"));
  const TMapWorkspace::TOpenResult again =
      Maps.Open(Dir.Path() + QStringLiteral("/./rain.nw"), vmEditor);
  EXPECT_EQ(again.Status, S::AlreadyOpen);
  EXPECT_EQ(again.Map, first.Map);
  EXPECT_EQ(Maps.Current(), first.Map);
  EXPECT_EQ(Maps.Count(), 2);
  EXPECT_EQ(Maps.RecentFiles(), QStringList{good});
}

TEST_F(MapWorkspaceTest, SaveAsRenamesTheMapAndRecentFilesKeepTenWithoutRepeats) {
  TMap* map = Maps.NewMap(true, QString());
  EXPECT_TRUE(TMapWorkspace::NeedsFileName(map));
  // The ".nw" extension is added to the chosen name, and its folder is remembered as LastSaveDir.
  const QString chosen = Maps.ChosenSavePath(Dir.File(QStringLiteral("lakes")));
  EXPECT_EQ(chosen, Dir.File(QStringLiteral("lakes.nw")));
  EXPECT_EQ(Context.User.LastSaveDir, Dir.Path());
  ASSERT_TRUE(Maps.SaveAs(map, chosen));
  EXPECT_EQ(map->name, QStringLiteral("lakes"));
  EXPECT_EQ(map->FileName, chosen);
  EXPECT_FALSE(TMapWorkspace::NeedsFileName(map));
  EXPECT_EQ(Renamed, QList<int>{0});
  // A folder that does not exist: nothing is written and the map keeps its file.
  EXPECT_FALSE(Maps.SaveAs(map, Dir.File(QStringLiteral("no/such/folder/x.nw"))));
  EXPECT_EQ(map->FileName, chosen);

  // m0 to m11 overflow the list of ten, leaving m11 back to m2. Adding m5 again moves it to the
  // front without a copy: m5, m11, m10, m9, m8, m7, m6, m4, m3, m2.
  for (int i = 0; i < 12; ++i)
    Maps.AddRecentFile(Dir.File(QStringLiteral("m%1.nw").arg(i)));
  Maps.AddRecentFile(Dir.Path() + QStringLiteral("/./m5.nw"));
  const QStringList& recent = Maps.RecentFiles();
  ASSERT_EQ(recent.size(), 10);
  EXPECT_EQ(recent.front(), Dir.File(QStringLiteral("m5.nw")));
  EXPECT_EQ(recent.count(Dir.File(QStringLiteral("m5.nw"))), 1);
  EXPECT_FALSE(recent.contains(chosen)) << "pushed out by ten newer files";
}

TEST_F(MapWorkspaceTest, AutosaveLeavesTheLastCompleteSetAndKeepsWhatTheUserHasNotDecided) {
  Maps.NewMap(true, QStringLiteral("one"));
  Maps.NewMap(true, QStringLiteral("two"));
  // Two open maps autosave as 000 and 001.
  ASSERT_TRUE(Maps.AutoSaveAll());
  EXPECT_EQ(AutoSaves(),
            (QStringList{QStringLiteral("AutoSave_000.ASV"), QStringLiteral("AutoSave_001.ASV")}));
  // A map closed: its autosave goes once the others are written.
  Maps.RemoveAt(1);
  EXPECT_EQ(Removed, QList<int>{1});
  ASSERT_TRUE(Maps.AutoSaveAll());
  EXPECT_EQ(AutoSaves(), QStringList{QStringLiteral("AutoSave_000.ASV")});

  // The next start finds them; the user puts the decision off: they stay, and this session's
  // autosaves go after them.
  TMapWorkspace next(Context, &RichEdit);
  const QStringList offered = next.RecoveryFiles();
  ASSERT_EQ(offered.size(), 1);
  // The kept file is not overwritten: this session's single map autosaves as 001, after it.
  next.KeepForLater(offered);
  next.NewMap(true, QStringLiteral("three"));
  ASSERT_TRUE(next.AutoSaveAll());
  EXPECT_EQ(AutoSaves(),
            (QStringList{QStringLiteral("AutoSave_000.ASV"), QStringLiteral("AutoSave_001.ASV")}));
  // Clearing removes only this session's 001; the kept 000 stays for a later decision.
  next.ClearAutoSaves();
  EXPECT_EQ(AutoSaves(), QStringList{QStringLiteral("AutoSave_000.ASV")});
}

} // namespace
