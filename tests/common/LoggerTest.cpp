/*
 * Tests TLogger and TMachineSettings. TLogger writes lines tagged with level number and name to a
 * file under the XDG state folder and to an OnLog listener. The fixture gives each test its own
 * program folder, state folder and optional machine settings, and Make registers five level names
 * in order. The log level and file name come from an ini file beside the program when there is
 * one, and otherwise from a machine settings key. Lines at levels 1 up to LogLevel are written;
 * the file is emptied or appended to at start, moves to a single ".1" file past MaxFileSize, and
 * overlong lines are cut.
 */
#include "TestSupport.h"

#include <mod_Logger.h>
#include <mod_MachineSettings.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A program folder, a state folder and a machine settings file of the test's own; the state
// folder comes from XDG_STATE_HOME, set for the test and put back afterwards.
class LoggerFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // The old value is saved before the override so that TearDown can put it back for the
    // following tests.
    FOldState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(Dir.File(QStringLiteral("state"))));
    QDir().mkpath(Dir.File(QStringLiteral("prog")));
  }
  void TearDown() override { qputenv("XDG_STATE_HOME", FOldState); }

  QString Prog() const { return Dir.File(QStringLiteral("prog")); }
  QString StateLog(const QString& name = QStringLiteral("Talkhub.log")) const {
    return Dir.File(QStringLiteral("state/Talkhub/") + name);
  }
  void WriteIni(const QByteArray& text) const {
    Dir.Write(QStringLiteral("prog/Talkhub.ini"), text);
  }
  TMachineSettings Machine(const QByteArray& text) const {
    return TMachineSettings({Dir.Write(QStringLiteral("machine-settings.ini"), text)});
  }
  std::unique_ptr<TLogger>
  Make(bool reset, const TMachineSettings& machine = TMachineSettings(QStringList())) const {
    auto logger = std::make_unique<TLogger>(QStringLiteral("Talkhub"), reset, Prog(), &machine);
    // Levels are numbered by the order of AddLevel, so level 1 is "TH4-NORMAL" and level 5 the
    // last name.
    for (const char* name :
         {"TH4-NORMAL", "TH4-DETAIL", "TH4-VOICEMGR", "TH4-FEEDBACK", "TH4-CSPSERVER"})
      logger->AddLevel(QString::fromLatin1(name));
    return logger;
  }
  static QStringList Lines(const QString& file) {
    QString text = QString::fromUtf8(nwtest::ReadAll(file));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Splitting after the final line break leaves an empty last piece, which is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty())
      lines.removeLast();
    return lines;
  }

  nwtest::TTempDir Dir;
  QByteArray FOldState;
};

TEST_F(LoggerFixture, WithoutSettingsNothingIsWrittenAndNoFileIsMade) {
  auto logger = Make(true);
  int events = 0;
  logger->OnLog = [&](const QString&) { ++events; };
  EXPECT_EQ(logger->LogLevel, 0);
  EXPECT_EQ(logger->IniFile(), QString());
  EXPECT_EQ(logger->RegKey(), QString()) << "no machine key opens";
  // FileName already names the default state file, but with LogLevel 0 the file is never created
  // and the listener is never called.
  EXPECT_EQ(logger->FileName(), StateLog());
  logger->Log(QStringLiteral("hello"), 1);
  EXPECT_EQ(events, 0);
  EXPECT_FALSE(QFileInfo::exists(StateLog()));
}

TEST_F(LoggerFixture, LevelsUpToLogLevelAreWrittenWithTheirNumberAndName) {
  WriteIni("[Talkhub]\nLogLevel=2\n");
  auto logger = Make(true);
  QStringList heard;
  logger->OnLog = [&](const QString& line) { heard << line; };
  struct Row {
    const char* name;
    int level;
    bool written;
  };
  // With LogLevel 2, only levels 1 and 2 are written. Level 0 and negative levels never are.
  const Row rows[] = {{"zero", 0, false},
                      {"normal", 1, true},
                      {"detail", 2, true},
                      {"above", 3, false},
                      {"negative", -1, false}};
  for (const Row& row : rows)
    logger->Log(QString::fromLatin1(row.name), row.level);
  const QStringList lines = Lines(StateLog());
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(heard, lines) << "the listener gets exactly the written lines";
  // The time is hours, minutes, seconds and milliseconds, and the level number is given two digits
  // inside brackets.
  const QRegularExpression format(
      QStringLiteral(R"(^\d\d:\d\d:\d\d,\d\d\d: \(01\)\[TH4-NORMAL\] normal$)"));
  EXPECT_TRUE(format.match(lines[0]).hasMatch()) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(": (02)[TH4-DETAIL] detail")));
}

TEST_F(LoggerFixture, LevelBeyondTheNamesShowsItsNumberAndNoName) {
  WriteIni("[Talkhub]\nLogLevel=12\n");
  auto logger = Make(true);
  logger->SetShowTime(false);
  logger->Log(QStringLiteral("late"), 12);
  // With the time switched off, a line starts with the level, and level 12, beyond the five names,
  // shows no bracketed name.
  logger->Log(QStringLiteral("normal"), 1);
  EXPECT_EQ(Lines(StateLog()),
            QStringList({QStringLiteral("(12) late"), QStringLiteral("(01)[TH4-NORMAL] normal")}));
}

TEST_F(LoggerFixture, ResetEmptiesTheFileAtEveryStartWithoutResetLinesAreAppended) {
  WriteIni("[Talkhub]\nLogLevel=1\n");
  // Each Make builds a temporary logger that is destroyed at the end of its statement. A reset at
  // construction empties the file, while false appends to it.
  Make(true)->Log(QStringLiteral("first run"), 1);
  Make(false)->Log(QStringLiteral("second run"), 1);
  EXPECT_EQ(Lines(StateLog()).size(), 2);
  Make(true)->Log(QStringLiteral("third run"), 1);
  const QStringList lines = Lines(StateLog());
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("third run")));
}

TEST_F(LoggerFixture, SettingsFileBesideTheProgramWinsOverTheMachineSettings) {
  // The machine key is written with backslashes. While no ini file sits beside the program, its
  // LogLevel and LogFile are the ones used.
  const TMachineSettings machine =
      Machine("[Software\\Quillon\\Talkhub]\nLogLevel=5\nLogFile=machine.log\n");
  {
    auto logger = Make(true, machine);
    EXPECT_EQ(logger->RegKey(), QStringLiteral("Software\\Quillon\\Talkhub"));
    EXPECT_EQ(logger->IniFile(), QString());
    EXPECT_EQ(logger->LogLevel, 5);
    EXPECT_EQ(logger->FileName(), StateLog(QStringLiteral("machine.log")));
  }
  WriteIni("[talkhub]\nloglevel=3\n");
  auto logger = Make(true, machine);
  EXPECT_EQ(logger->IniFile(), Prog() + QStringLiteral("/Talkhub.ini"));
  EXPECT_EQ(logger->RegKey(), QString());
  EXPECT_EQ(logger->LogLevel, 3) << "sections and names are compared without case";
  // Once the ini file exists, the machine key is not used at all (RegKey is empty), so its LogFile
  // is ignored as well.
  EXPECT_EQ(logger->FileName(), StateLog()) << "the ini file without LogFile keeps the default";
}

TEST_F(LoggerFixture, MachineKeyWithOnlySomeValuesKeepsTheOthersAtTheirDefaults) {
  // A key written in upper case with forward slashes is still found, and RegKey reports it in the
  // backslash spelling.
  auto logger = Make(true, Machine("[SOFTWARE/Quillon/Talkhub]\nLogFile=other.log\n"));
  EXPECT_EQ(logger->RegKey(), QStringLiteral("Software\\Quillon\\Talkhub"));
  EXPECT_EQ(logger->LogLevel, 0);
  EXPECT_EQ(logger->FileName(), StateLog(QStringLiteral("other.log")));
}

TEST_F(LoggerFixture, AbsoluteFileNameIsUsedAsItStandsAndAnEmptyOneMeansNoFile) {
  const QString absolute = Dir.File(QStringLiteral("elsewhere/th.log"));
  // The "elsewhere" folder is not created by the test, so writing the file shows the logger
  // creates it.
  WriteIni("[Talkhub]\nLogLevel=1\nLogFile=" + absolute.toUtf8() + "\n");
  int events = 0;
  {
    auto logger = Make(true);
    logger->OnLog = [&](const QString&) { ++events; };
    logger->Log(QStringLiteral("there"), 1);
  }
  EXPECT_EQ(Lines(absolute).size(), 1);
  EXPECT_EQ(QFileInfo(absolute).permissions() & (QFile::ReadOther | QFile::ReadGroup),
            QFileDevice::Permissions())
      << "the log is the user's alone";
  WriteIni("[Talkhub]\nLogLevel=1\nLogFile=\n");
  auto logger = Make(true);
  logger->OnLog = [&](const QString&) { ++events; };
  EXPECT_EQ(logger->FileName(), QString());
  logger->Log(QStringLiteral("listener only"), 1);
  // One event comes from each logger, and the second had no file to write to.
  EXPECT_EQ(events, 2) << "the listener hears lines also without a file";
}

TEST_F(LoggerFixture, FileStaysBoundedByStartingAnewAndKeepingOneOlderFile) {
  WriteIni("[Talkhub]\nLogLevel=1\n");
  auto logger = Make(true);
  logger->MaxFileSize = 4000;
  logger->SetShowTime(false);
  const QString word = QString(90, QLatin1Char('x'));
  // A line without the time is the 17-character level prefix, the 90 x's and up to three digits,
  // about 110 bytes. 200 of them come to about 22 KB, so the file starts anew several times and
  // only the latest older file survives.
  for (int i = 0; i < 200; ++i)
    logger->Log(word + QString::number(i), 1);
  EXPECT_LE(QFileInfo(StateLog()).size(), 4000);
  EXPECT_LE(QFileInfo(StateLog(QStringLiteral("Talkhub.log.1"))).size(), 4000);
  const QStringList lines = Lines(StateLog());
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral("x199"))) << "the newest line is kept";
  const QStringList older = Lines(StateLog(QStringLiteral("Talkhub.log.1")));
  ASSERT_FALSE(older.isEmpty());
  // This is the number after the last 'x' of the current file's first line. The older file must
  // end on the number just before it.
  const int firstNew = lines.first().mid(lines.first().lastIndexOf(QLatin1Char('x')) + 1).toInt();
  EXPECT_TRUE(older.last().endsWith(QStringLiteral("x") + QString::number(firstNew - 1)))
      << "no line falls between the two files";
}

TEST_F(LoggerFixture, OverlongLineIsCutAndSaysHowMuchWasLeftOut) {
  WriteIni("[Talkhub]\nLogLevel=1\n");
  auto logger = Make(true);
  logger->SetShowTime(false);
  logger->MaxLineLength = 100;
  logger->Log(QString(250, QLatin1Char('a')), 1);
  const QStringList lines = Lines(StateLog());
  ASSERT_EQ(lines.size(), 1);
  // MaxLineLength limits the message text, not the level prefix. 250 characters cut to 100 leave
  // 150 out, and that count is reported.
  EXPECT_EQ(lines[0], QStringLiteral("(01)[TH4-NORMAL] ") + QString(100, QLatin1Char('a')) +
                          QStringLiteral(" [... 150 more characters]"));
}

TEST(MachineSettings, EarlierFilesWinAndRelativePathsFollowTheirFile) {
  nwtest::TTempDir dir;
  QDir().mkpath(dir.File(QStringLiteral("a")));
  QDir().mkpath(dir.File(QStringLiteral("b")));
  const QString a =
      dir.Write(QStringLiteral("a/m.ini"),
                "; beside the program\n[SOFTWARE\\Quillon\\Talkhub]\nFullPath = talkhub\n");
  const QString b =
      dir.Write(QStringLiteral("b/m.ini"),
                "\xEF\xBB\xBF[software\\quillon\\talkhub\\]\nfullpath=/opt/x/talkhub\n"
                "Locale=en-GB\nLogLevel= 4 \nBad=x\n");
  // The missing file is skipped, and for each value the earliest file that has it wins. FullPath
  // comes from a/m.ini, and since it is relative it resolves against that file's folder. Locale
  // and LogLevel exist only in b/m.ini, so they come from there.
  const TMachineSettings s({dir.File(QStringLiteral("missing.ini")), a, b});
  EXPECT_TRUE(s.KeyExists(QStringLiteral("Software/Quillon/Talkhub")));
  EXPECT_FALSE(s.KeyExists(QStringLiteral("Software\\Quillon\\Other")));
  EXPECT_EQ(s.ReadPath(MachineKey_Talkhub, MachineValue_FullPath),
            dir.File(QStringLiteral("a/talkhub")));
  EXPECT_EQ(s.ReadString(MachineKey_Talkhub, MachineValue_Locale), QStringLiteral("en-GB"));
  // The blanks around " 4 " are trimmed. "x" does not read as an integer, so ReadInteger for Bad
  // gives an empty optional instead of a default.
  EXPECT_EQ(s.ReadInteger(MachineKey_Talkhub, QStringLiteral("LogLevel")), 4);
  EXPECT_FALSE(s.ReadInteger(MachineKey_Talkhub, QStringLiteral("Bad")).has_value());
  EXPECT_FALSE(s.ValueExists(MachineKey_Talkhub, QStringLiteral("Missing")));
  // Read alone, b/m.ini returns its absolute path unchanged. Its byte order mark, lower-case key
  // and trailing backslash still match the key.
  EXPECT_EQ(TMachineSettings({b}).ReadPath(MachineKey_Talkhub, MachineValue_FullPath),
            QStringLiteral("/opt/x/talkhub"));
}

} // namespace
