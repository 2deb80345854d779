/*
 * Dispatches nodewise-tool's command line. The tool's own --help and --version are read with
 * QCommandLineParser, and the first bare word picks an entry of the command table, whose Run gets
 * the remaining words. The same table produces the help text. LoadMapReason turns the status of
 * TMap::LoadMapFile into the short reasons that the commands print after the map's file name.
 */
#include "ToolCommands.h"

#include "MapFile.h"
#include "TMap.h"

#include "DumpCommand.h"
#include "ImagesCommand.h"
#include "KaraokeCommand.h"
#include "NwVersion.h"
#include "PrintCommand.h"
#include "PublishCommand.h"
#include "RenderCommand.h"
#include "SpeechCommands.h"

#include <ToolCommandLine.h>

#include <QCommandLineParser>
#include <QTextStream>

#include <functional>
#include <vector>

namespace nwtool {

namespace {

// Name is matched by Run to dispatch; Usage and Help are used only by PrintHelp.
struct TCommand {
  const char* Name;
  const char* Usage;
  const char* Help;
  std::function<int(const QStringList& args, QTextStream& out, QTextStream& err)> Run;
};

// Subcommands; each takes the arguments after its name.
const std::vector<TCommand>& Commands() {
  // "images" is listed twice to give two usage lines in the help. Dispatch stops at the first
  // match, and both entries run RunImages anyway. Built on first use; the order here is the order
  // of the help.
  static const std::vector<TCommand> commands = {
      {"dump", "dump FILE", "print a map file as one JSON document", RunDump},
      {"save", "save IN OUT", "load a map file and save it in the current format", RunSave},
      {"render", "render MAP OUT [--scale S] [--stamp PNG]",
       "draw the whole map into a .bmp, .jpg or .png picture", RunRender},
      {"images", "images WORDS... [--english] [--max N]",
       "the library's pictures for the words of a node title, best first", RunImages},
      {"images", "images --extract PATH OUT", "write a built-in picture out of the library",
       RunImages},
      {"say", "say TEXT [--lang L] [--voice NAME] [--wav FILE | --mp3 FILE]",
       "speak a text through the voice server, or write it into a sound file", RunSay},
      {"read", "read MAP [--wav FILE | --mp3 FILE]",
       "read a whole map aloud in its reading order, or into a sound file", RunRead},
      {"karaoke", "karaoke FILE [--lang L] [--trace]",
       "read a text file (plain, HTML or rich text) aloud sentence by sentence, with the word "
       "heard lit; --trace prints each change of the highlight",
       RunKaraoke},
      {"print", "print MAP --pdf OUT [--poster COLSxROWS] [--margins MM]",
       "print the map into a PDF file, on one sheet or as a poster", RunPrint},
      {"publish", "publish MAP --rtf OUT | --pdf OUT | --web DIR",
       "publish the map in its reading order as a document or a read-along web page", RunPublish},
  };
  return commands;
}

void PrintHelp(QTextStream& out) {
  out << "Usage: nodewise-tool COMMAND [ARGS...]\n"
         "       nodewise-tool --help | --version\n\n"
         "Works on Nodewise map files without opening a window, and speaks through the voice\n"
         "server.\n";
  if (!Commands().empty()) {
    out << "\nCommands:\n";
    // A usage too long for its column puts its help on the next line.
    for (const TCommand& c : Commands()) {
      const QString usage = QString::fromLatin1(c.Usage);
      // Two spaces plus a 34-column usage plus one space put the help at column 37, the same
      // indent used for a help that gets a line of its own. For example, a 40-character usage is
      // printed alone, and its help goes below it.
      if (usage.size() > 34)
        out << "  " << usage << '\n' << QString(37, QLatin1Char(' ')) << c.Help << '\n';
      else
        out << "  " << usage.leftJustified(34) << ' ' << c.Help << '\n';
    }
  }
  out << "\nOptions:\n"
         "  --help      show this help and exit (after a command: that command's help)\n"
         "  --version   show the version and exit\n\n"
         "Exit status: 0 on success, 1 when a command fails, 2 on a usage error.\n";
}

} // namespace

int Run(const QStringList& args, QTextStream& out, QTextStream& err) {
  // The tool's own options come before the command; everything from the command on is the
  // command's to read.
  QCommandLineParser parser;
  // Once the command word appears, later words such as --help stay positional and belong to the
  // command: "render --help" gives the words "render" and "--help".
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption version(QStringLiteral("version"));
  parser.addOption(help);
  parser.addOption(version);
  // The program name is put first because parse treats the first entry as the program.
  if (!parser.parse(QStringList{QStringLiteral("nodewise-tool")} + args)) {
    // For example, an unknown option placed before the command.
    err << "nodewise-tool: " << ToolParseProblem(parser) << " (try 'nodewise-tool --help')\n";
    return ToolUsageError;
  }
  const QStringList words = parser.positionalArguments();
  // "help" as a command word prints the general help, even when a command name follows it.
  if (parser.isSet(help) || words.value(0) == QLatin1String("help")) {
    PrintHelp(out);
    return ToolSuccess;
  }
  // --help wins over --version when both are given.
  if (parser.isSet(version)) {
    out << "nodewise-tool " << NW_VERSION_STRING << '\n';
    return ToolSuccess;
  }
  if (words.isEmpty()) {
    err << "nodewise-tool: no command given (try 'nodewise-tool --help')\n";
    return ToolUsageError;
  }
  for (const TCommand& c : Commands()) {
    // Exact, case-sensitive match on the first word.
    if (words.first() == QLatin1String(c.Name))
      return c.Run(words.mid(1), out, err);
  }
  err << "nodewise-tool: unknown command '" << words.first() << "' (try 'nodewise-tool --help')\n";
  return ToolUsageError;
}

// Empty when the map loaded. A file that cannot be opened is reported as "not a map file", and any
// other error passes on the status's own Reason.
QString LoadMapReason(TMap& map, const QString& fileName) {
  const TMapFileStatus status = map.LoadMapFile(fileName);
  switch (status.Error) {
  case TMapFileStatus::feNone:
    return {};
  case TMapFileStatus::feMissing:
    return QStringLiteral("no such file");
  case TMapFileStatus::feCannotOpen:
  case TMapFileStatus::feNotAMapFile:
    return QStringLiteral("not a map file");
  case TMapFileStatus::feNewerVersion:
    return QStringLiteral("written by a newer version of the program");
  default:
    return status.Reason;
  }
}

} // namespace nwtool
