// nodewise-tool print and publish: what they write for the sample map, and their usage errors.

#include "ToolTestUtil.h"

#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString SampleMap() {
  return nwtest::SourceDir() + QStringLiteral("/data/samples/sample.nw");
}

// Pages of a PDF by poppler's pdfinfo; -1 when it cannot tell.
int Pages(const QString& Pdf) {
  // Runs poppler's pdfinfo on the file and waits up to 60 seconds; a timeout gives -1.
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {Pdf});
  if (!p.waitForFinished(60000))
    return -1;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String("Pages:")))
      return line.mid(6).trimmed().toInt();
  return -1;
}

// Each row runs print or publish on the shipped sample. The page count is checked for PDFs and the
// RTF header otherwise: a 3x2 poster gives 6 sheets, and 2 copies give 2.
TEST(PrintPublishCommands, PrintAndPublishTheSampleMap) {
  QTemporaryDir dir;
  const struct {
    const char* Name;
    QStringList Args;
    int Pages; // 0: not a PDF
  } rows[] = {
      {"one sheet", {"print", SampleMap(), "--pdf", dir.filePath("one.pdf"), "--margins", "15"}, 1},
      {"poster", {"print", SampleMap(), "--pdf", dir.filePath("poster.pdf"), "--poster", "3x2"}, 6},
      {"copies",
       {"print", SampleMap(), "--pdf", dir.filePath("copies.pdf"), "--copies", "2", "--landscape",
        "--paper", "a3"},
       2},
      {"publish pdf", {"publish", SampleMap(), "--pdf", dir.filePath("sample.pdf")}, 1},
      {"publish rtf", {"publish", SampleMap(), "--rtf", dir.filePath("sample.rtf")}, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    const TToolResult result = RunTool(r.Args);
    ASSERT_EQ(result.Status, 0) << result.Err.toStdString();
    // The output is the argument after --pdf, or after --rtf when there is no --pdf; each row has
    // exactly one of the two.
    const QString out = r.Args.at(r.Args.indexOf(QStringLiteral("--pdf")) >= 0
                                      ? r.Args.indexOf(QStringLiteral("--pdf")) + 1
                                      : r.Args.indexOf(QStringLiteral("--rtf")) + 1);
    if (r.Pages > 0) {
      EXPECT_EQ(Pages(out), r.Pages);
    } else {
      QFile f(out);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      // An RTF file must begin with the "{\rtf1" header.
      EXPECT_TRUE(f.readAll().startsWith("{\\rtf1"));
    }
  }
}

// Argument problems exit with 2 and file problems with 1, and the error must name the problem. An
// 11x10 poster is 110 sheets, over the limit of 100.
TEST(PrintPublishCommands, UsageErrorsSayWhatIsWrong) {
  const struct {
    const char* Name;
    QStringList Args;
    int Status;
    const char* Message;
  } rows[] = {
      {"no output", {"print", SampleMap()}, 2, "usage"},
      {"bad poster", {"print", SampleMap(), "--pdf", "x.pdf", "--poster", "2by2"}, 2, "COLSxROWS"},
      {"too many sheets",
       {"print", SampleMap(), "--pdf", "x.pdf", "--poster", "11x10"},
       2,
       "at most 100"},
      {"margins on a poster",
       {"print", SampleMap(), "--pdf", "x.pdf", "--poster", "2x2", "--margins", "5"},
       2,
       "one sheet"},
      {"margins too wide",
       {"print", SampleMap(), "--pdf", "x.pdf", "--margins", "120"},
       2,
       "no room"},
      {"no such map", {"print", "/no/such.nw", "--pdf", "x.pdf"}, 1, "no such file"},
      {"two outputs", {"publish", SampleMap(), "--rtf", "a.rtf", "--pdf", "b.pdf"}, 2, "one of"},
      {"unwritable",
       {"publish", SampleMap(), "--rtf", "/no/such/folder/a.rtf"},
       1,
       "cannot be written"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    const TToolResult result = RunTool(r.Args);
    EXPECT_EQ(result.Status, r.Status);
    EXPECT_TRUE(result.Err.contains(QLatin1String(r.Message))) << result.Err.toStdString();
  }
}

} // namespace
