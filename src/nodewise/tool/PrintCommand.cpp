/*
 * Implements the print command, which renders a map file to a PDF. RunPrint parses its arguments
 * by hand into a TPrintJob and TPdfPrintOptions. It converts the margin from millimetres into
 * fractions of the sheet and lets the job check itself with Problem. It then loads the map through
 * LoadMapReason and hands everything to PrintMapToPdf. Usage and option errors end with status 2,
 * load and print failures with 1.
 */
#include "PrintCommand.h"

#include "MapFile.h"
#include "PdfPrint.h"
#include "TMap.h"
#include "TRichEdit.h"
#include "ToolCommands.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

namespace nwtool {

namespace {

constexpr const char* PrintUsage =
    "usage: nodewise-tool print MAP --pdf OUT [--poster COLSxROWS] [--margins MM] [--landscape]\n"
    "                          [--copies N] [--paper A4|A3|A5|Letter|Legal] [--dpi N]\n";

// Looks the name up case-insensitively among five papers; with no match, size is left unchanged
// and the result is false.
bool PageSizeByName(const QString& name, QPageSize& size) {
  static const struct {
    const char* Name;
    QPageSize::PageSizeId Id;
  } sizes[] = {{"a3", QPageSize::A3},
               {"a4", QPageSize::A4},
               {"a5", QPageSize::A5},
               {"letter", QPageSize::Letter},
               {"legal", QPageSize::Legal}};
  for (const auto& s : sizes)
    if (name.toLower() == QLatin1String(s.Name)) {
      size = QPageSize(s.Id);
      return true;
    }
  return false;
}

} // namespace

int RunPrint(const QStringList& args, QTextStream& out, QTextStream& err) {
  Q_UNUSED(out);
  QString mapFile, pdf;
  TPrintJob job;
  TPdfPrintOptions options;
  double marginMM = 0;
  // Takes the value after the option at i and moves i past it. At the end of the list it prints
  // the usage, and the caller returns 2.
  const auto value = [&](int& i, QString& v) {
    if (i + 1 >= args.size()) {
      err << "nodewise-tool: " << args.at(i) << " needs a value\n" << PrintUsage;
      return false;
    }
    v = args.at(++i);
    return true;
  };
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    QString v;
    bool ok = true;
    if (a == QLatin1String("--landscape")) {
      job.Landscape = true;
    } else if (a == QLatin1String("--pdf")) {
      if (!value(i, pdf))
        return 2;
    } else if (a == QLatin1String("--poster")) {
      if (!value(i, v))
        return 2;
      const QRegularExpressionMatch m =
          QRegularExpression(QStringLiteral("^(\\d{1,3})[xX](\\d{1,3})$")).match(v);
      if (!m.hasMatch()) {
        err << "nodewise-tool: --poster wants COLSxROWS (as 2x2), not '" << v << "'\n";
        return 2;
      }
      job.Poster = true;
      job.SheetsX = m.captured(1).toInt();
      job.SheetsY = m.captured(2).toInt();
    } else if (a == QLatin1String("--margins")) {
      if (!value(i, v))
        return 2;
      marginMM = v.toDouble(&ok);
      if (!ok || marginMM < 0) {
        err << "nodewise-tool: --margins wants millimetres, not '" << v << "'\n";
        return 2;
      }
    } else if (a == QLatin1String("--copies")) {
      if (!value(i, v))
        return 2;
      // Only the parse is checked here.
      job.Copies = v.toInt(&ok);
      if (!ok) {
        err << "nodewise-tool: --copies wants a number, not '" << v << "'\n";
        return 2;
      }
    } else if (a == QLatin1String("--dpi")) {
      if (!value(i, v))
        return 2;
      options.Resolution = v.toInt(&ok);
      // The parse and the range 36 to 1200 dpi are both checked; "35" or "abc" is rejected.
      if (!ok || options.Resolution < 36 || options.Resolution > 1200) {
        err << "nodewise-tool: --dpi wants 36 to 1200, not '" << v << "'\n";
        return 2;
      }
    } else if (a == QLatin1String("--paper")) {
      if (!value(i, v))
        return 2;
      if (!PageSizeByName(v, options.PageSize)) {
        err << "nodewise-tool: unknown paper '" << v << "'\n" << PrintUsage;
        return 2;
      }
    } else if (a.startsWith(QLatin1String("--"))) {
      err << "nodewise-tool: unknown option '" << a << "'\n" << PrintUsage;
      return 2;
    } else if (mapFile.isEmpty()) {
      mapFile = a;
    } else {
      err << PrintUsage;
      return 2;
    }
  }
  if (mapFile.isEmpty() || pdf.isEmpty()) {
    err << PrintUsage;
    return 2;
  }
  // Poster and margins exclude each other only for a positive margin, so --margins 0 is accepted
  // with --poster.
  if (job.Poster && marginMM > 0) {
    err << "nodewise-tool: margins are for one sheet; a poster fills its sheets\n";
    return 2;
  }
  // Margins become fractions of each sheet side, with width and height swapped for landscape.
  // Example: A4 is 210 x 297 mm, so 10 mm in portrait gives left and right 10/210 ≈ 0.048 and top
  // and bottom 10/297 ≈ 0.034.
  const QSizeF paper = options.PageSize.size(QPageSize::Millimeter);
  const double sheetW = job.Landscape ? paper.height() : paper.width();
  const double sheetH = job.Landscape ? paper.width() : paper.height();
  job.MrgLeft = job.MrgRight = marginMM / sheetW;
  job.MrgTop = job.MrgBottom = marginMM / sheetH;
  // Problem runs after the margins are set, so it checks the complete job.
  const QString problem = job.Problem();
  if (!problem.isEmpty()) {
    err << "nodewise-tool: " << problem << '\n';
    return 2;
  }

  TRichEdit richEdit;
  TMap map(false, &richEdit);
  // An empty reason means the map loaded; any other reason ends with status 1 before the PDF is
  // touched.
  const QString reason = nwtool::LoadMapReason(map, mapFile);
  if (!reason.isEmpty()) {
    err << "nodewise-tool: " << mapFile << ": " << reason << '\n';
    return 1;
  }
  QString error;
  if (!PrintMapToPdf(map, pdf, job, options, error)) {
    err << "nodewise-tool: " << error << '\n';
    return 1;
  }
  return 0;
}

} // namespace nwtool
