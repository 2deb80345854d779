/*
 * Draws a whole map into a BMP, JPEG or PNG file. The arguments are read through TToolCommand, and
 * the scale and the output extension are checked before anything is loaded. The optional stamp is
 * read next, then the map. BMP and JPEG are written by the map's own export methods. PNG is
 * rendered into a QImage and written with QImageWriter, and a partly written file is removed. Each
 * failure leaves a one-line reason on err.
 */
#include "RenderCommand.h"

#include "MapFile.h"
#include "TMap.h"
#include "TRichEdit.h"
#include "ToolCommands.h"

#include <ToolCommandLine.h>

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTextStream>

#include <cmath>

namespace nwtool {

namespace {

// The writer format for an output file name, or null when its extension names none.
const char* FormatOf(const QString& fileName) {
  // suffix() gives only the last extension, lowercased, so "Plan.v2.PNG" gives "png".
  const QString ext = QFileInfo(fileName).suffix().toLower();
  if (ext == QLatin1String("bmp"))
    return "bmp";
  if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
    return "jpeg";
  if (ext == QLatin1String("png"))
    return "png";
  return nullptr;
}

} // namespace

int RunRender(const QStringList& args, QTextStream& out, QTextStream& err) {
  TToolCommand command(QStringLiteral("nodewise-tool"),
                       QStringLiteral("render MAP OUT [--scale S] [--stamp PNG]"),
                       QStringLiteral("Draws the whole map into a .bmp, .jpg or .png picture."));
  command.AddOption(QStringLiteral("scale"), QStringLiteral("pixels per point of the map (2)"),
                    QStringLiteral("S"));
  command.AddOption(QStringLiteral("stamp"),
                    QStringLiteral("a PNG picture drawn in the bottom right corner"),
                    QStringLiteral("PNG"));
  if (const auto status = command.Parse(args, out, err))
    return *status;
  long double scale = 2;
  if (command.IsSet(QStringLiteral("scale"))) {
    const QString value = command.Value(QStringLiteral("scale"));
    bool ok = false;
    const double s = value.toDouble(&ok);
    // Written as !(s > 0) so that NaN fails along with 0 and negatives; isfinite rules out
    // infinities.
    if (!ok || !(s > 0) || !std::isfinite(s))
      return command.ValueError(
          err, QStringLiteral("--scale wants a number above 0, not '%1'").arg(value));
    scale = s;
  }
  // Empty when --stamp is not given, which means no stamp.
  const QString stampFile = command.Value(QStringLiteral("stamp"));
  const QStringList files = command.Arguments();
  // Exactly two bare words: the map and the output file.
  if (files.size() != 2)
    return command.UsageError(err);
  const QString& mapFile = files.at(0);
  const QString& outFile = files.at(1);
  const char* format = FormatOf(outFile);
  if (!format) {
    err << "nodewise-tool: " << outFile << ": the name must end in .bmp, .jpg or .png\n";
    return 2;
  }

  QImage stamp;
  if (!stampFile.isEmpty()) {
    // The reader is held to the PNG format, so a picture in any other format is refused whatever
    // its name.
    QImageReader reader(stampFile, "png");
    stamp = reader.read();
    if (stamp.isNull()) {
      err << "nodewise-tool: " << stampFile << ": not a readable PNG picture\n";
      return 1;
    }
  }

  TRichEdit richEdit;
  TMap map(false, &richEdit);
  if (const QString reason = nwtool::LoadMapReason(map, mapFile); !reason.isEmpty()) {
    err << "nodewise-tool: " << mapFile << ": " << reason << '\n';
    return 1;
  }
  // A map without nodes gives no picture and exit status 1.
  if (map.Situation->Objects.empty()) {
    err << "nodewise-tool: " << mapFile << ": the map has no nodes; no picture written\n";
    return 1;
  }
  // A null pointer tells the export methods that there is no stamp.
  const QImage* stampPtr = stamp.isNull() ? nullptr : &stamp;
  bool written = false;
  if (qstrcmp(format, "bmp") == 0) {
    written = map.ExportToBitmap(outFile, scale, stampPtr);
  } else if (qstrcmp(format, "jpeg") == 0) {
    written = map.ExportToJpeg(outFile, scale, stampPtr);
  } else {
    QImage image;
    if (map.RenderExportImage(image, scale, stampPtr)) {
      QImageWriter writer(outFile, format);
      written = writer.write(image);
      if (!written)
        QFile::remove(outFile);
    } else {
      err << "nodewise-tool: " << mapFile << ": the picture at this scale is too large\n";
      return 1;
    }
  }
  // The BMP and JPEG exports report a single failure, so this message covers both a write error
  // and a picture too large.
  if (!written) {
    err << "nodewise-tool: " << outFile
        << ": cannot be written (or the picture is too large at this scale)\n";
    return 1;
  }
  return 0;
}

} // namespace nwtool
