// The build-time builder of the localisation databases, run as the build runs it.

#include "TestSupport.h"

#include <TSQLocale.h>

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// ExitCode stays -1 when the builder times out, and RunBuilder also sets it to -1 after a crash,
// so neither can be taken for 0 or 1.
struct TRun {
  int ExitCode = -1;
  QString Errors;
};

// The builder is given the source folder and the database path as arguments. After 60 seconds it
// is killed and reaped, and the test records a failure.
TRun RunBuilder(const QString& sourceDir, const QString& database) {
  QProcess builder;
  builder.start(QStringLiteral(NW_LOCALEDB_TOOL), {sourceDir, database});
  if (!builder.waitForFinished(60000)) {
    builder.kill();
    builder.waitForFinished(5000);
    ADD_FAILURE() << "the builder did not finish";
    return {};
  }
  return {builder.exitStatus() == QProcess::NormalExit ? builder.exitCode() : -1,
          QString::fromUtf8(builder.readAllStandardError())};
}

TEST(LocaleDbBuilder, BuildsADatabaseThatTheReaderReads) {
  nwtest::TTempDir dir;
  QDir().mkpath(dir.File("src"));
  // Each row holds language, country, group, id and text, separated by tabs. The comment, the
  // blank line and the CRLF row are accepted, and the literal backslash-n in the last text becomes
  // a real line break.
  dir.Write("src/b.tsv", "# comment\n"
                         "it\t\tMap\t40\tMappa\n"
                         "en\t\tMap\t40\tMap\n"
                         "\n"
                         "it\tCH\tMap\t40\tCarta\r\n"
                         "it\t\tMessage\t8\tLa mappa “%s” è cambiata.\\nSalvarla?\n");
  dir.Write("src/a.tsv", "\xEF\xBB\xBFit\t\tSkin\tbtn\tPulsante\n");
  // This file has only two fields, so the build succeeding shows that it was not read as a row
  // source.
  dir.Write("src/notes.txt", "not a source\tat all\n");
  const QString db = dir.File("out/locale.db");
  QDir().mkpath(dir.File("out"));

  const TRun run = RunBuilder(dir.File("src"), db);
  ASSERT_EQ(run.ExitCode, 0) << run.Errors.toStdString();

  TSQLocale loc;
  ASSERT_TRUE(loc.InitLocalize2(db, "it-IT")) << loc.DatabaseError().toStdString();
  // There is no Italian row for Italy specifically, so the row without a country answers; the CH
  // row answers only for that country.
  EXPECT_EQ(loc.GetString("Map", "40"), "Mappa") << "a row without country serves it-IT";
  EXPECT_EQ(loc.GetString("it", "CH", "Map", "40"), "Carta");
  EXPECT_EQ(loc.GetString("en", "US", "Map", "40"), "Map");
  EXPECT_EQ(loc.GetString("Message", "8"),
            QString::fromUtf8("La mappa “%s” è cambiata.\nSalvarla?"));
  EXPECT_EQ(loc.GetString("Skin", "btn"), "Pulsante") << "a byte order mark is not part of a row";
  // Success also leaves no ".tmp" file beside the database.
  EXPECT_FALSE(QFile::exists(db + ".tmp"));
}

TEST(LocaleDbBuilder, RefusesFaultyRowsAndKeepsTheOldDatabase) {
  struct TCase {
    const char* Name;
    const char* Rows;
    const char* Reported;
  };
  // Each case first builds a good database from a.tsv and then adds a faulty b.tsv. The builder
  // must exit with 1, name the file and line, and leave the database byte-identical. In "a row
  // given twice", b.tsv's second row repeats "it Map/1" from a.tsv. Its first row differs only by
  // language and is accepted.
  const TCase cases[] = {
      {"four fields", "it\t\tMap\t1\n", "b.tsv:1: expected 5"},
      {"an empty text", "it\t\tMap\t1\t   \n", "b.tsv:1: the text is empty"},
      {"a capital language", "IT\t\tMap\t1\tx\n", "b.tsv:1: the language"},
      {"a lower-case country", "it\tit\tMap\t1\tx\n", "b.tsv:1: the country"},
      {"an empty id", "it\t\tMap\t\tx\n", "b.tsv:1: the group and the id"},
      {"a row given twice", "en\t\tMap\t1\ty\nit\t\tMap\t1\tz\n",
       "b.tsv:2: it Map/1 is given twice"},
      {"bytes that are not UTF-8", "it\t\tMap\t2\tcaff\xE8\n", "b.tsv:1: not UTF-8"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    nwtest::TTempDir dir;
    QDir().mkpath(dir.File("src"));
    dir.Write("src/a.tsv", "it\t\tMap\t1\tUno\n");
    const QString db = dir.File("locale.db");
    ASSERT_EQ(RunBuilder(dir.File("src"), db).ExitCode, 0);
    const QByteArray before = nwtest::ReadAll(db);

    dir.Write("src/b.tsv", c.Rows);
    const TRun run = RunBuilder(dir.File("src"), db);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Errors.contains(c.Reported)) << run.Errors.toStdString();
    EXPECT_EQ(nwtest::ReadAll(db), before);
    EXPECT_FALSE(QFile::exists(db + ".tmp"));
  }
}

} // namespace
