#include "ImagesCommand.h"

#include "ClipartSearch.h"
#include "TCategories.h"
#include "TClipart.h"
#include "TSQLocale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace nwtool {

namespace {

constexpr char Usage[] = "nodewise-tool: usage: nodewise-tool images WORDS... [--english] "
                         "[--max N] [--library DIR]\n"
                         "       nodewise-tool images --extract PATH OUT [--library DIR]\n";

QStringList IgnoredWords(const QString& Folder, bool English) {
  TSQLocale locale;
  QStringList words;
  if (!locale.InitLocalize2(QDir(Folder).filePath(QStringLiteral("locale.db")),
                            QStringLiteral("it-IT")))
    return words;
  locale.GetSectionValues(words, English ? QStringLiteral("en") : QStringLiteral("it"), QString(),
                          QStringLiteral("Ignored Words"));
  for (QString& w : words)
    w = w.trimmed().toUpper();
  return words;
}

int Extract(const QString& Folder, const QString& Path, const QString& Out, QTextStream& err) {
  TClipart clipart(QStringLiteral("Clipart"), Folder);
  if (!clipart.Load(QDir(Folder).filePath(QStringLiteral("CLIPART.BIN")))) {
    err << "nodewise-tool: the picture library in " << QDir::toNativeSeparators(Folder)
        << " cannot be read\n";
    return 1;
  }
  if (!clipart.FindRecord(Path)) {
    err << "nodewise-tool: " << Path << ": no such picture in the library\n";
    return 1;
  }
  const QByteArray bytes = clipart.ReadImageBytes(Path);
  QSaveFile file(Out);
  if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
      !file.commit()) {
    err << "nodewise-tool: " << Out << ": cannot be written\n";
    return 1;
  }
  return 0;
}

} // namespace

int RunImages(const QStringList& args, QTextStream& out, QTextStream& err) {
  QString folder = QCoreApplication::applicationDirPath();
  bool english = false;
  int max = StripMaxImages;
  QStringList words;
  QStringList extract;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--english")) {
      english = true;
    } else if (a == QLatin1String("--max") && i + 1 < args.size()) {
      bool ok = false;
      max = args[++i].toInt(&ok);
      if (!ok || max < 1) {
        err << "nodewise-tool: --max wants a positive number\n";
        return 2;
      }
    } else if (a == QLatin1String("--library") && i + 1 < args.size()) {
      folder = args[++i];
    } else if (a == QLatin1String("--extract") && i + 2 < args.size()) {
      extract = {args[i + 1], args[i + 2]};
      i += 2;
    } else if (a.startsWith(QLatin1String("--"))) {
      err << Usage;
      return 2;
    } else {
      words << a;
    }
  }
  if (!extract.isEmpty()) {
    if (!words.isEmpty()) {
      err << Usage;
      return 2;
    }
    return Extract(folder, extract[0], extract[1], err);
  }
  if (words.isEmpty()) {
    err << Usage;
    return 2;
  }

  TClipart clipart(QStringLiteral("Clipart"), folder);
  if (!clipart.Load(QDir(folder).filePath(QStringLiteral("CLIPART.BIN")))) {
    err << "nodewise-tool: the picture library in " << QDir::toNativeSeparators(folder)
        << " cannot be read\n";
    return 1;
  }
  const QString list = QDir(folder).filePath(english ? QStringLiteral("clipart-eng.ini")
                                                     : QStringLiteral("clipart.ini"));
  if (!QFileInfo::exists(list)) {
    err << "nodewise-tool: " << QDir::toNativeSeparators(list) << ": no keyword list\n";
    return 1;
  }
  TCategories categories;
  categories.LoadKeyList(-1, list);
  const QStringList found =
      SearchImages(categories, clipart, TitleSearchWords(words.join(QLatin1Char(' '))),
                   IgnoredWords(folder, english), TSearchOptions{1, true}, max);
  for (const QString& image : found)
    out << image << '\n';
  return 0;
}

} // namespace nwtool
