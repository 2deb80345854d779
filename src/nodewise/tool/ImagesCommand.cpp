/*
 * Implements the images command, which either lists library pictures that match the words of a
 * title or copies one picture's bytes out of the library. RunImages declares its options and
 * resolves the library folder: the --library value, or else the program's own folder. It also
 * resolves the --max limit, then branches. With --extract it hands off to Extract. Otherwise it
 * loads CLIPART.BIN and the chosen language's keyword list into TCategories, then calls
 * SearchImages with the title words and the ignored words that IgnoredWords reads for that
 * language.
 */
#include "ImagesCommand.h"

#include "ClipartSearch.h"
#include "TCategories.h"
#include "TClipart.h"
#include "TSQLocale.h"

#include <ToolCommandLine.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace nwtool {

namespace {

// Reads the "Ignored Words" section for en or it from the folder's locale.db. If the locale cannot
// be opened the list is empty, and the search then drops no words.
QStringList IgnoredWords(const QString& Folder, bool English) {
  TSQLocale locale;
  QStringList words;
  if (!locale.InitLocalize2(QDir(Folder).filePath(QStringLiteral("locale.db")),
                            QStringLiteral("it-IT")))
    return words;
  locale.GetSectionValues(words, English ? QStringLiteral("en") : QStringLiteral("it"), QString(),
                          QStringLiteral("Ignored Words"));
  // Each entry is trimmed and put in capitals before it reaches the search.
  for (QString& w : words)
    w = w.trimmed().toUpper();
  return words;
}

// Returns 1 with one message for whichever step fails first: loading the library, finding the
// record, or writing the file. QSaveFile replaces Out only on commit, so a failed write leaves any
// existing Out as it was.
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
  // An empty read is also reported as "cannot be written"; the short-circuit means the file is
  // then never opened.
  if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
      !file.commit()) {
    err << "nodewise-tool: " << Out << ": cannot be written\n";
    return 1;
  }
  return 0;
}

} // namespace

int RunImages(const QStringList& args, QTextStream& out, QTextStream& err) {
  TToolCommand command(
      QStringLiteral("nodewise-tool"),
      QStringLiteral("images WORDS... [--english] [--max N] [--library DIR]\n"
                     "images --extract PATH OUT [--library DIR]"),
      QStringLiteral("Lists the library's pictures for the words of a node title, best first, as "
                     "the picture strip finds them;\nwith --extract, writes one of them out."));
  command.AddOption(QStringLiteral("english"), QStringLiteral("search the English keyword list"));
  command.AddOption(QStringLiteral("max"), QStringLiteral("list at most N pictures"),
                    QStringLiteral("N"));
  command.AddOption(QStringLiteral("library"),
                    QStringLiteral("the folder of the picture library (the tool's own)"),
                    QStringLiteral("DIR"));
  command.AddOption(QStringLiteral("extract"),
                    QStringLiteral("write the picture at PATH of the library into the file OUT"),
                    QStringLiteral("PATH"));
  if (const auto status = command.Parse(args, out, err))
    return *status;
  const QString folder = command.IsSet(QStringLiteral("library"))
                             ? command.Value(QStringLiteral("library"))
                             : QCoreApplication::applicationDirPath();
  const bool english = command.IsSet(QStringLiteral("english"));
  // StripMaxImages is the limit when --max is absent. A given value must parse as an integer and
  // be at least 1, so "0" or "ten" ends in ValueError.
  int max = StripMaxImages;
  if (command.IsSet(QStringLiteral("max"))) {
    bool ok = false;
    max = command.Value(QStringLiteral("max")).toInt(&ok);
    if (!ok || max < 1)
      return command.ValueError(err, QStringLiteral("--max wants a positive number"));
  }
  const QStringList words = command.Arguments();
  // In extract mode the single positional argument is OUT and PATH is the value of --extract;
  // --english and --max are parsed but play no part there.
  if (command.IsSet(QStringLiteral("extract"))) {
    if (words.size() != 1)
      return command.UsageError(err);
    return Extract(folder, command.Value(QStringLiteral("extract")), words.first(), err);
  }
  if (words.isEmpty())
    return command.UsageError(err);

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
  // The positional words are joined with spaces before TitleSearchWords splits them, so "red
  // apple" given as one argument or as two gives the same search.
  const QStringList found =
      SearchImages(categories, clipart, TitleSearchWords(words.join(QLatin1Char(' '))),
                   IgnoredWords(folder, english), TSearchOptions{1, true}, max);
  // Prints one path per line, in the order SearchImages returns them. No match prints nothing and
  // still exits 0.
  for (const QString& image : found)
    out << image << '\n';
  return 0;
}

} // namespace nwtool
