// `nodewise-tool images` over a small library of its own: the title search, the English list,
// the limit, extracting a picture, and what a missing or damaged library gives.
#include "ClipartArchive.h"
#include "ToolTestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every picture in the test archive uses these bytes, so an extracted picture is compared against
// them.
const QByteArray CatSvg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";

class ImagesCommandTest : public ::testing::Test {
protected:
  // The test library is built in a fresh temporary folder: an archive holding three pictures under
  // "Animali", and two index files. Under [GATTO], gatto.svg comes before gattino.svg. [ALTRO]
  // names manca.svg, which the archive does not hold.
  ImagesCommandTest() {
    TClipartWriter writer;
    writer.Categories.push_back({QStringLiteral("Animali"),
                                 {{QStringLiteral("gatto.svg"), CatSvg, {}},
                                  {QStringLiteral("gattino.svg"), CatSvg, {}},
                                  {QStringLiteral("pesce.svg"), CatSvg, {}}}});
    QFile archive(File("CLIPART.BIN"));
    EXPECT_TRUE(archive.open(QIODevice::WriteOnly) && writer.Write(archive));
    Write("clipart.ini", "[GATTINO]\n0=Clipart\\Animali\\gattino.svg|0|-1\n"
                         "[GATTO]\n1=Clipart\\Animali\\gatto.svg|0|-1\n"
                         "2=Clipart\\Animali\\gattino.svg|0|0\n"
                         "[PESCE]\n3=Clipart\\Animali\\pesce.svg|0|-1\n"
                         "[ALTRO]\n4=Clipart\\Animali\\manca.svg|0|-1\n");
    Write("clipart-eng.ini", "[CAT]\n0=Clipart\\Animali\\gatto.svg|0|-1\n");
  }
  QString File(const char* Name) const { return Dir.filePath(QLatin1String(Name)); }
  void Write(const char* Name, const QByteArray& Text) {
    QFile f(File(Name));
    // This ASSERT returns only from Write, not from the test that called it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Text);
  }
  // The command name goes first and --library with the temporary folder goes last, so each run
  // reads only this library.
  TToolResult Images(QStringList Args) {
    Args.prepend(QStringLiteral("images"));
    Args << QStringLiteral("--library") << Dir.path();
    return RunTool(Args);
  }

  QTemporaryDir Dir;
};

TEST_F(ImagesCommandTest, PrintsThePicturesOfATitleBestFirst) {
  const struct {
    const char* Name;
    QStringList Args;
    QString Out;
  } cases[] = {
      {"main keyword before alternate",
       {"Il gatto"},
       "Clipart\\Animali\\gatto.svg\nClipart\\Animali\\gattino.svg\n"},
      {"words in title order",
       {"pesce", "e", "gatto"},
       "Clipart\\Animali\\pesce.svg\nClipart\\Animali\\gatto.svg\nClipart\\Animali\\gattino.svg\n"},
      {"limit", {"gatto", "--max", "1"}, "Clipart\\Animali\\gatto.svg\n"},
      {"English list", {"the", "CAT", "--english"}, "Clipart\\Animali\\gatto.svg\n"},
      {"pictures missing from the archive are left out", {"altro"}, ""},
  };
  // Output must match exactly: one picture path per line, best first. "pesce" precedes "gatto"
  // because it comes first in the words, and "e" matches nothing. --english reads only [CAT].
  // "altro" gives no lines but still exits with 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TToolResult r = Images(c.Args);
    EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, c.Out);
  }
}

TEST_F(ImagesCommandTest, ExtractWritesThePicturesBytes) {
  const QString out = File("out.svg");
  // The path differs in case and uses forward slashes, yet it still finds the picture stored as
  // Clipart\Animali\gatto.svg.
  const TToolResult r =
      Images({QStringLiteral("--extract"), QStringLiteral("clipart/animali/GATTO.SVG"), out});
  ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), CatSvg);

  // A picture that is not in the archive exits with 1 and writes an error.
  const TToolResult missing =
      Images({QStringLiteral("--extract"), QStringLiteral("Clipart\\Animali\\cane.svg"), out});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_FALSE(missing.Err.isEmpty());
}

TEST_F(ImagesCommandTest, ADamagedLibraryOrBadArgumentsAreReported) {
  Write("CLIPART.BIN", QByteArray("CLP\x1A\xFF\xFF\xFF\x7F", 8)); // a count far beyond the file
  const TToolResult damaged = Images({QStringLiteral("gatto")});
  EXPECT_EQ(damaged.Status, 1);
  EXPECT_TRUE(damaged.Out.isEmpty());
  EXPECT_TRUE(damaged.Err.contains(QLatin1String("cannot be read")));

  // These exit with 2 even though the library is now damaged. Arguments are therefore checked
  // before the library is read.
  for (const QStringList& args :
       {QStringList{},
        QStringList{QStringLiteral("gatto"), QStringLiteral("--max"), QStringLiteral("0")},
        QStringList{QStringLiteral("--bogus")}}) {
    const TToolResult r = Images(args);
    EXPECT_EQ(r.Status, 2) << args.join(' ').toStdString();
  }
}

} // namespace
