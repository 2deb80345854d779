/*
 * Tests TIniFile as the code uses it. Values set through the typed Write methods live in memory
 * and reach disk only through UpdateFile or the destructor, and a new object on the same path
 * reads them back. Section and key lookups ignore case. Rewriting keeps comments and odd lines
 * where they stood, and integers and booleans are read by a fixed table of accepted forms. Writes
 * that would not read back the same are refused and leave the text as it was. A damaged or
 * oversized file loads nothing and is moved aside on the next save, and a failed save leaves both
 * the old file and the pending changes intact.
 */
#include "TestSupport.h"

#include <TIniFile.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <sys/resource.h>

namespace {

using TLoadState = TIniFile::TLoadState;

TEST(IniFile, WrittenValuesReadBackFromANewObject) {
  nwtest::TTempDir dir;
  // The folder does not exist, so the first object reports Missing, and UpdateFile has to create
  // the folder before it can write the file.
  const QString path = dir.File("Options/options.ini"); // the folder does not exist yet
  {
    TIniFile ini(path);
    EXPECT_EQ(ini.LoadState(), TLoadState::Missing);
    EXPECT_TRUE(ini.WriteInteger("MapObj", "ObjWidth", 12000));
    EXPECT_TRUE(ini.WriteInteger("MapObj", "BrushColor", 0x1FFFFFFF));
    EXPECT_TRUE(ini.WriteInteger("MapObj", "PenColor", -16777216));
    EXPECT_TRUE(ini.WriteBool("MapObj", "FrameImage", true));
    EXPECT_TRUE(ini.WriteString("TextTitle", "FontName", "DejaVu Sans"));
    EXPECT_TRUE(ini.WriteBool("Misc", "QuickInsert", false));
    EXPECT_TRUE(ini.WriteString("Recent Files", "0", "/home/anna/Mappe/città = paese.NW"));
    ASSERT_TRUE(ini.UpdateFile()) << ini.ErrorString().toStdString();
  }
  // These are the exact bytes on disk. Sections appear in the order they were first written, with
  // one blank line between them and none after the last. Booleans are stored as 1 and 0, and
  // integers in decimal whatever form the caller used, so 0x1FFFFFFF appears as 536870911. The
  // value of key "0" holds " = ", yet it reads back whole because only the first '=' on a line
  // divides key from value.
  EXPECT_EQ(nwtest::ReadAll(path), "[MapObj]\n"
                                   "ObjWidth=12000\n"
                                   "BrushColor=536870911\n"
                                   "PenColor=-16777216\n"
                                   "FrameImage=1\n"
                                   "\n"
                                   "[TextTitle]\n"
                                   "FontName=DejaVu Sans\n"
                                   "\n"
                                   "[Misc]\n"
                                   "QuickInsert=0\n"
                                   "\n"
                                   "[Recent Files]\n"
                                   "0=/home/anna/Mappe/città = paese.NW\n");
  // The first object was destroyed at the closing brace, so this second object can only have its
  // values from the file.
  TIniFile ini(path);
  EXPECT_EQ(ini.LoadState(), TLoadState::Loaded);
  EXPECT_EQ(ini.ReadInteger("MapObj", "ObjWidth", 0), 12000);
  EXPECT_EQ(ini.ReadInteger("MapObj", "BrushColor", 0), 0x1FFFFFFF);
  EXPECT_EQ(ini.ReadInteger("MapObj", "PenColor", 0), -16777216);
  EXPECT_TRUE(ini.ReadBool("MapObj", "FrameImage", false));
  EXPECT_FALSE(ini.ReadBool("Misc", "QuickInsert", true));
  EXPECT_EQ(ini.ReadString("TextTitle", "FontName", ""), "DejaVu Sans");
  // ReadSectionValues gives each stored line as raw "key=value" text, not split into key and
  // value.
  EXPECT_EQ(ini.ReadSectionValues("Recent Files"),
            QStringList({"0=/home/anna/Mappe/città = paese.NW"}));
  // A missing key in an existing section and a missing section both fall back to the caller's
  // default.
  EXPECT_EQ(ini.ReadString("Misc", "Missing", "default"), "default");
  EXPECT_EQ(ini.ReadInteger("Nowhere", "ObjWidth", 7), 7);
}

TEST(IniFile, SectionsAndKeysAreFoundWhateverTheirCase) {
  // An empty path means no file behind the object, and SetText supplies its whole content as
  // bytes.
  TIniFile ini("");
  // The blanks around '=' in "objwidth = 5" are trimmed on reading. The lookup of "speech_IT-it"
  // finds "Speech_it-IT", so case is ignored in the whole name, not only in its first letter.
  ASSERT_TRUE(ini.SetText("[mapobj]\nobjwidth = 5\n[Speech_it-IT]\nVOICE=Paola\n"));
  EXPECT_EQ(ini.ReadInteger("MapObj", "ObjWidth", 0), 5);
  EXPECT_EQ(ini.ReadString("speech_IT-it", "Voice", ""), "Paola");
  EXPECT_TRUE(ini.ValueExists("MAPOBJ", "OBJWIDTH"));
  EXPECT_TRUE(ini.SectionExists("MAPOBJ"));

  // Writing under another case replaces the value in place, keeping the stored spelling.
  EXPECT_TRUE(ini.WriteInteger("MAPOBJ", "ObjWidth", 6));
  // A key in a section not yet present adds that section at the end.
  EXPECT_TRUE(ini.WriteString("Misc", "New", "x"));
  // Text() rebuilds the content: the spaces around '=' are dropped and a blank line is added
  // between sections. The stored "mapobj"/"objwidth" spelling survives the write made under
  // "MAPOBJ".
  EXPECT_EQ(ini.Text(), "[mapobj]\nobjwidth=6\n\n[Speech_it-IT]\nVOICE=Paola\n\n[Misc]\nNew=x\n");
}

TEST(IniFile, ReadsFilesAsTheyAreWrittenByHand) {
  TIniFile ini("");
  // The input uses CRLF line ends, a comment before the first section, a line with no '=', a
  // key-less "=no key" line, a repeated key and a second header for the same section under another
  // case.
  ASSERT_TRUE(ini.SetText("; written by hand\r\n"
                          "[Lexicons]\r\n"
                          "  user = 1  \r\n"
                          "; keep this\r\n"
                          "not a key line\r\n"
                          "correct=0\r\n"
                          "user=0\r\n"
                          "=no key\r\n"
                          "\r\n"
                          "[Words]\r\n"
                          "1=it|a=b|c\r\n"
                          "[lexicons]\r\n"
                          "extra=1\r\n"
                          "[Empty]\r\n"));
  // "user" appears twice in [Lexicons]. The first value, 1, is the one read, with the blanks
  // around it trimmed.
  EXPECT_EQ(ini.ReadString("Lexicons", "user", ""), "1") << "blanks trimmed, the first line wins";
  EXPECT_EQ(ini.ReadString("Words", "1", ""), "it|a=b|c") << "a value may hold '='";
  // Keys are listed in file order, duplicates included. The key of the second "[lexicons]" header
  // counts as part of the first section, and the lines without a key contribute nothing.
  EXPECT_EQ(ini.ReadSection("Lexicons"), QStringList({"user", "correct", "user", "extra"}))
      << "a section given twice is one section";
  // Each section name appears once, spelled as it was first seen, even when the section has no
  // keys.
  EXPECT_EQ(ini.ReadSections(), QStringList({"Lexicons", "Words", "Empty"}));
  EXPECT_FALSE(ini.SectionExists("Empty")) << "a section exists when it has a key";
  // A line without '=' is kept as text but is never a key.
  EXPECT_FALSE(ini.ValueExists("Lexicons", "not a key line"));

  // Rewriting keeps the comments and odd lines where they were.
  EXPECT_TRUE(ini.WriteString("Lexicons", "added", "1"));
  // The output uses LF only, and a blank line follows the leading comment. The duplicate
  // "[lexicons]" header is gone: its key "extra" moves into the first [Lexicons] section, and the
  // new key "added" goes after it. The blank line that ended [Lexicons] in the input is replaced
  // by the usual separator. "[Empty]" is kept with no keys.
  EXPECT_EQ(ini.Text(), "; written by hand\n"
                        "\n"
                        "[Lexicons]\n"
                        "user=1\n"
                        "; keep this\n"
                        "not a key line\n"
                        "correct=0\n"
                        "user=0\n"
                        "=no key\n"
                        "extra=1\n"
                        "added=1\n"
                        "\n"
                        "[Words]\n"
                        "1=it|a=b|c\n"
                        "\n"
                        "[Empty]\n");
}

TEST(IniFile, IntegersAndBooleansReadAsTheyAlwaysHave) {
  struct TCase {
    const char* Value;
    // ReadInteger is called with default -7, so -7 in the table marks a value it rejects.
    int Integer; // with default -7
    bool Bool;   // with default true
  };
  // "$FF" and "0x10" are hexadecimal forms. "$FFFFFFFF" wraps to -1 as a 32-bit pattern.
  // "2147483648" is one past INT_MAX and is rejected, like any value with trailing text, a sign
  // word, a decimal point or a bare "$". Of these rows, only "0" makes ReadBool give false.
  const TCase cases[] = {
      {"12", 12, true},
      {"-5", -5, true},
      {"+3", 3, true},
      {"0", 0, false},
      {"-1", -1, true},
      {"$FF", 255, true},
      {"0x10", 16, true},
      {"$FFFFFFFF", -1, true},
      {"2147483647", 2147483647, true},
      {"-2147483648", INT_MIN, true},
      {"2147483648", -7, true},
      {"99999999999", -7, true},
      {"abc", -7, true},
      {"", -7, true},
      {"12abc", -7, true},
      {"true", -7, true},
      {"1.5", -7, true},
      {"$", -7, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    TIniFile ini("");
    // Each case gets a fresh object holding a single key K in section S.
    ASSERT_TRUE(ini.SetText(QByteArray("[S]\nK=") + c.Value + "\n"));
    EXPECT_EQ(ini.ReadInteger("S", "K", -7), c.Integer);
    EXPECT_EQ(ini.ReadBool("S", "K", true), c.Bool);
  }
}

TEST(IniFile, SectionsAndKeysCanBeListedAndRemoved) {
  TIniFile ini("");
  // Misc holds "A" and "a", which are the same key when case is ignored.
  ASSERT_TRUE(ini.SetText("[Recent Files]\n0=/a.NW\n1=/b.NW\n2=/c.NW\n[Speech]\nVoice=x\n"
                          "[Misc]\nA=1\nB=2\na=3\n"));
  // The section name is matched without case, and its lines come back in file order.
  EXPECT_EQ(ini.ReadSectionValues("recent files"), QStringList({"0=/a.NW", "1=/b.NW", "2=/c.NW"}));
  ini.EraseSection("speech");
  ini.DeleteKey("Misc", "A");
  EXPECT_EQ(ini.ReadSections(), QStringList({"Recent Files", "Misc"}));
  // DeleteKey removes both "A=1" and "a=3", because every line whose key matches without case
  // goes.
  EXPECT_EQ(ini.ReadSectionValues("Misc"), QStringList({"B=2"})) << "every line of the key goes";
  // An erased section comes back at the end, empty of its old keys.
  ini.EraseSection("Recent Files");
  // After EraseSection, writing to the same section name appends a new section at the end rather
  // than reviving the old position.
  EXPECT_TRUE(ini.WriteString("Recent Files", "0", "/d.NW"));
  EXPECT_EQ(ini.ReadSections(), QStringList({"Misc", "Recent Files"}));
  EXPECT_EQ(ini.ReadSectionValues("Recent Files"), QStringList({"0=/d.NW"}));
  // After the erased section is rewritten, a lookup in another section still finds its key.
  EXPECT_EQ(ini.ReadString("Misc", "B", ""), "2") << "the index follows the erased section";
}

TEST(IniFile, RefusesWhatWouldNotReadBackTheSame) {
  struct TCase {
    const char* Name;
    QString Section, Key, Value;
  };
  // Each case would change the structure on reading back. A line break in a value would start a
  // new section, a CR or NUL would split or cut the line, and '=' in a key would move the split
  // point. A leading '[' or ';' would turn the key line into a header or a comment, and a blank
  // key, empty section name or line break in a name cannot be stored as one line.
  const TCase cases[] = {
      {"a value that adds a section", "Recent Files", "0", "/x.NW\n[Misc]\nCustomCursors=0"},
      {"a carriage return", "Misc", "A", "a\rb"},
      {"a NUL character", "Misc", "A", QString("a") + QChar(0) + "b"},
      {"a key with '='", "Misc", "A=B", "1"},
      {"a key that reads as a section", "Misc", "[Other]", "1"},
      {"a key that reads as a comment", "Misc", ";A", "1"},
      {"an empty key", "Misc", "  ", "1"},
      {"an empty section", "", "A", "1"},
      {"a section with a line break", "Mi\nsc", "A", "1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TIniFile ini("");
    ASSERT_TRUE(ini.SetText("[Misc]\nCustomCursors=1\n"));
    const QByteArray before = ini.Text();
    // The refusal is reported as false, and the byte-for-byte comparison with the earlier Text()
    // shows nothing was half-applied.
    EXPECT_FALSE(ini.WriteString(c.Section, c.Key, c.Value));
    EXPECT_EQ(ini.Text(), before);
  }
}

TEST(IniFile, ReadsUtf8Utf16AndOldWindowsFiles) {
  struct TCase {
    const char* Name;
    QByteArray Bytes;
    QString Expected;
  };
  // The UTF-16 bytes contain NULs, so the array is built with an explicit length of 16 instead of
  // stopping at the first NUL.
  const TCase cases[] = {
      {"UTF-8", "[S]\nK=perché €\n", QString::fromUtf8("perché €")},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF[S]\nK=città\n", QString::fromUtf8("città")},
      {"Windows-1252", "[S]\nK=perch\xE9 \x80 \x93x\x94\n",
       QString::fromUtf8("perché € \u201Cx\u201D")},
      {"UTF-16 little-endian", QByteArray("\xFF\xFE[\0S\0]\0\n\0K\0=\0\xE9\0", 16),
       QString::fromUtf8("é")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    nwtest::TTempDir dir;
    // dir.Write returns the path of the written file, so each encoding is read from disk through
    // the constructor.
    TIniFile ini(dir.Write("x.ini", c.Bytes));
    EXPECT_EQ(ini.LoadState(), TLoadState::Loaded);
    EXPECT_EQ(ini.ReadString("S", "K", ""), c.Expected);
  }
}

TEST(IniFile, ADamagedFileNeverHalfLoadsAndIsKeptAside) {
  nwtest::TTempDir dir;
  const char bytes[] = "[MapObj]\nObjWidth=9000\n\0\0\0\0garbage";
  // The "- 1" drops only the terminating NUL of the char array and keeps the embedded NULs that
  // make the content damaged.
  const QByteArray damaged(bytes, sizeof bytes - 1);
  const QString path = dir.Write("options.ini", damaged);
  {
    TIniFile ini(path);
    EXPECT_EQ(ini.LoadState(), TLoadState::Damaged);
    EXPECT_FALSE(ini.ErrorString().isEmpty());
    // 12000 is the default, not 9000, so even the valid lines before the damage are discarded.
    EXPECT_EQ(ini.ReadInteger("MapObj", "ObjWidth", 12000), 12000) << "nothing of it is taken";
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_TRUE(ini.WriteInteger("MapObj", "ObjWidth", 12000));
    // The save keeps the damaged bytes unchanged under path + ".damaged", then writes only the
    // newly set value to the original path.
    ASSERT_TRUE(ini.UpdateFile());
  }
  EXPECT_EQ(nwtest::ReadAll(path + ".damaged"), damaged);
  EXPECT_EQ(nwtest::ReadAll(path), "[MapObj]\nObjWidth=12000\n");

  // Too large to be a settings file: not read at all (a sparse file, so the test stays small).
  const QString huge = dir.File("huge.ini");
  {
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[S]\nK=1\n");
    // resize extends the file with zeros to one byte over MaxFileSize, so the size check alone
    // must reject it.
    ASSERT_TRUE(f.resize(TIniFile::MaxFileSize + 1));
  }
  TIniFile big(huge);
  EXPECT_EQ(big.LoadState(), TLoadState::Damaged);
  // K=1 is present at the start of the file, so 0, the default, shows nothing was loaded.
  EXPECT_EQ(big.ReadInteger("S", "K", 0), 0);
}

TEST(IniFile, NothingIsWrittenUntilSomethingChanges) {
  nwtest::TTempDir dir;
  const QString path = dir.File("options.ini");
  {
    TIniFile ini(path);
    // Only a read has happened here, so there is nothing to save, and UpdateFile still reports
    // success.
    EXPECT_EQ(ini.ReadInteger("MapObj", "ObjWidth", 1), 1);
    EXPECT_TRUE(ini.UpdateFile());
    EXPECT_TRUE(ini.WriteString("A", "B", "C"));
    // Modified stays true while a change is pending and not yet on disk.
    EXPECT_TRUE(ini.Modified());
  } // the destructor writes what is pending
  EXPECT_EQ(nwtest::ReadAll(path), "[A]\nB=C\n");

  TIniFile same(path);
  // The stored "B=C" under [A] is the same entry when case is ignored, so WriteString succeeds and
  // marks nothing as changed.
  EXPECT_TRUE(same.WriteString("a", "b", "C")) << "the same value";
  EXPECT_FALSE(same.Modified());
}

// Writes fail with EFBIG past a file size limit (as on a full disk); SIGXFSZ is ignored so that
// the failure is a result, not a signal.
class TFileSizeLimit {
public:
  // SIGXFSZ is ignored before the limit is lowered, so a write that goes over it fails with EFBIG
  // instead of ending the process. Only the soft limit is changed. The hard limit copied from FOld
  // stays, which lets the destructor raise the soft limit again.
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FOld;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    // The old limit is restored before the old handler, so no write can exceed the lowered limit
    // once default signal handling is back.
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }

private:
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
};

TEST(IniFile, AFailedWriteLeavesTheOldFileWhole) {
  nwtest::TTempDir dir;
  const QString path = dir.Write("clipart.ini", "[CASA]\n0=casa.png|0|-1\n");
  TIniFile ini(path);
  // 2000 new sections of about 45 bytes each come to roughly 90 KB, far beyond the 4096-byte limit
  // set below.
  for (int i = 0; i < 2000; ++i)
    ASSERT_TRUE(ini.WriteString(QString("KEYWORD%1").arg(i), "0", "some/image/path.png|0|-1"));
  {
    TFileSizeLimit limit(4096);
    // The save must fail. The checks that follow show the target was never overwritten in place
    // and no other file was left in the folder.
    EXPECT_FALSE(ini.UpdateFile());
  }
  EXPECT_FALSE(ini.ErrorString().isEmpty());
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(nwtest::ReadAll(path), "[CASA]\n0=casa.png|0|-1\n");
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList({"clipart.ini"}))
      << "no temporary file is left behind";

  // Once the limit is lifted, the same object saves what it still holds pending.
  EXPECT_TRUE(ini.UpdateFile()) << "the pending changes are still there to write";
  // 2001 is the original [CASA] section plus the 2000 added ones.
  EXPECT_EQ(TIniFile(path).ReadSections().size(), 2001);
}

} // namespace
