/*
 * A command-line tool that tries the speech engines inside its own process. Run reads the tool's
 * own options, then hands the remaining words to the server handler when --server is set, or
 * otherwise to an entry of the command table. The voices command lists the TEngineSAPI5 voice
 * tokens together with the voices that the Flite and Festival engines report in XML. The speak
 * command picks a token with FindVoice and builds a request as the server's manager would, then
 * gives it to a TEngineSAPI5. An event loop then waits for the engine's idle status, while a timer
 * polls a flag that SIGINT sets. The exit status is 0, 1 or 2.
 */
#include "TalkhubTool.h"

#include "NwVersion.h"
#include "ServerCommands.h"
#include "SpeakArguments.h"
#include "SpeechLib.h"
#include "WrapFestival.h"
#include "WrapFlite.h"
#include "WrapSAPI5.h"
#include "mod_VoiceCommon.h"

#include <ToolCommandLine.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <functional>
#include <vector>

namespace thtool {

namespace {

// Set by the signal handler and polled by the timer in RunSpeak; atomic because it is written from
// a signal handler.
std::atomic<bool> Interrupted{false};

void OnInterrupt(int) {
  // The handler only sets the flag; stopping the engine happens later on the event loop.
  Interrupted = true;
}

const char* NoSynthesiser =
    "talkhub-tool: the speech synthesiser could not start (is espeak-ng-data installed?)\n";

// The word that starts at a 0-based position: up to the next space, without closing punctuation.
QString WordAt(const QString& Text, int At) {
  // For example, in "Ciao, mondo." At 0 gives "Ciao" and At 6 gives "mondo". A single mark such as
  // "!" is kept, since the last character is never chopped.
  qsizetype end = At;
  while (end < Text.size() && !Text[end].isSpace())
    ++end;
  QString w = Text.mid(At, end - At);
  while (!w.isEmpty() && w.back().isPunct() && w.size() > 1)
    w.chop(1);
  return w;
}

int RunVoices(const QStringList& args, QTextStream& out, QTextStream& err) {
  TToolCommand command(QStringLiteral("talkhub-tool"), QStringLiteral("voices [--xml]"),
                       QStringLiteral("Lists the voices the speech engine offers."));
  command.AddOption(QStringLiteral("xml"),
                    QStringLiteral("print the engine's voice list as the voice server reads it"));
  // The returned status is set when the arguments asked for help or were wrong.
  if (const auto status = command.Parse(args, out, err))
    return *status;
  if (!command.Arguments().isEmpty())
    return command.UsageError(
        err, QStringLiteral("unknown argument '%1'").arg(command.Arguments().first()));
  const bool xml = command.IsSet(QStringLiteral("xml"));
  if (!SpAvailable()) {
    err << NoSynthesiser;
    return 1;
  }
  // With --xml, the engine's reply is printed as it stands.
  if (xml) {
    TEngineSAPI5 engine(QString{});
    out << engine.QueryVoices() << '\n';
    return 0;
  }
  struct TRow {
    QString Name, Gender, Language, Engine, Id;
  };
  std::vector<TRow> rows;
  for (const TSpVoiceToken& t : SpVoiceTokens())
    rows.push_back({t.Name, t.Gender, t.Language, QStringLiteral("SAPI5"), MD5Identifier(t.Id)});
  // The second family's voices where their libraries are installed; their language is the one
  // the server's voice module file gives them.
  std::vector<std::unique_ptr<TSpeechEngine>> others;
  others.push_back(std::make_unique<TEngineFlite>(QString()));
  others.push_back(std::make_unique<TEngineFestival>(QString()));
  for (const auto& engine : others) {
    const TXMLDocumentPtr reply = LoadXMLFromString(engine->QueryVoices());
    // An engine whose reply does not parse adds no rows.
    if (!reply)
      continue;
    for (const pugi::xpath_node& v : SelectNodes(*reply, "/Talkhub/data/voices/voice")) {
      const QString name = GetChildText(v.node(), "name", xtkText);
      // The file is read from <app dir>/modules/<EngineType>/<name>.xml; when it is missing, the
      // language column stays empty.
      const TXMLDocumentPtr module =
          LoadXMLFromFile(QCoreApplication::applicationDirPath() + QStringLiteral("/modules/") +
                          engine->EngineType + QLatin1Char('/') + name + QStringLiteral(".xml"));
      const QString language =
          module ? GetChildText(module->child("voices").child("voice"), "mother_tongue", xtkText)
                 : QString();
      rows.push_back({name, GetChildText(v.node(), "gender", xtkText), language, engine->EngineType,
                      GetAttribute(v.node(), "id")});
    }
  }
  // The name column is at least 4 wide, for "NAME", plus two spaces; for example a longest name of
  // 11 characters gives a 13-wide column.
  int width = 4;
  for (const TRow& r : rows)
    width = std::max(width, static_cast<int>(r.Name.size()));
  out << QStringLiteral("NAME").leftJustified(width + 2) << "GENDER  LANGUAGE  ENGINE    ID\n";
  for (const TRow& r : rows)
    out << r.Name.leftJustified(width + 2) << r.Gender.leftJustified(8)
        << r.Language.leftJustified(10) << r.Engine.leftJustified(10) << r.Id << '\n';
  return 0;
}

const TSpVoiceToken* FindVoice(const QString& Name, const QString& Language) {
  const auto& tokens = SpVoiceTokens();
  for (const TSpVoiceToken& t : tokens) {
    // A name matches without regard to case, or as an identifier compared with the upper-cased
    // Name. When a Name is given but not found, no language search is tried.
    if (!Name.isEmpty() &&
        (t.Name.compare(Name, Qt::CaseInsensitive) == 0 || MD5Identifier(t.Id) == Name.toUpper()))
      return &t;
  }
  if (!Name.isEmpty())
    return nullptr;
  QString lang = Language;
  // Underscores become hyphens, so "it_IT" matches "it-IT".
  lang.replace(QLatin1Char('_'), QLatin1Char('-'));
  for (const TSpVoiceToken& t : tokens) {
    if (t.Language.compare(lang, Qt::CaseInsensitive) == 0)
      return &t;
  }
  // "it" for "it-IT".
  for (const TSpVoiceToken& t : tokens) {
    // This pass runs only for a bare language. "it" can match "it-IT", but "it-CH" never falls
    // back to another country.
    if (!lang.contains(QLatin1Char('-')) &&
        t.Language.section(QLatin1Char('-'), 0, 0).compare(lang, Qt::CaseInsensitive) == 0)
      return &t;
  }
  return nullptr;
}

int RunSpeak(const QStringList& args, QTextStream& out, QTextStream& err) {
  TToolCommand command(
      QStringLiteral("talkhub-tool"),
      QStringLiteral("speak TEXT [--lang L] [--voice NAME] [--speed N] [--pitch N] [--volume N]\n"
                     "      [--wav FILE] [--positions]"),
      QStringLiteral("Speaks a text in this process, without the voice server. Text may hold "
                     "universal prefixes\nsuch as \"@(SPEED)@=80 \"; a text that begins with "
                     "\"-\" is given after \"--\". Positions are\n1-based, counted in UTF-16 "
                     "code units of TEXT."));
  AddSpeakOptions(command, QStringLiteral("NAME"),
                  QStringLiteral("a voice by its name or identifier (see voices)"));
  TSpeakArguments speak;
  // The parsed values are written into speak; a status is returned when the arguments asked for
  // help or were wrong.
  if (const auto status = ReadSpeakArguments(command, args, out, err, speak))
    return *status;
  const QString& text = speak.Text;
  const QString& lang = speak.Lang;
  const QString& voiceName = speak.Voice;
  const QString& wav = speak.Wav;
  const bool positions = speak.Positions;
  if (!SpAvailable()) {
    err << NoSynthesiser;
    return 1;
  }
  const TSpVoiceToken* voice = FindVoice(voiceName, lang);
  if (!voice) {
    if (!voiceName.isEmpty())
      err << "talkhub-tool: no voice is named '" << voiceName << "' (see 'talkhub-tool voices')\n";
    else
      err << "talkhub-tool: no voice speaks '" << lang << "' (see 'talkhub-tool voices')\n";
    return 1;
  }

  TEngineSAPI5 engine(QString{});
  if (!engine.Voice()) {
    err << NoSynthesiser;
    return 1;
  }
  // Each token is registered under its own name, so the voice_internal name below resolves to that
  // token.
  for (const TSpVoiceToken& t : SpVoiceTokens())
    engine.AddVoiceAlias(t.Name, t.Name);

  // What the voice server's manager adds to a request: the engine's own name of the voice.
  const TXMLDocumentPtr request =
      LoadXMLFromString(BuildRequestXML(QStringLiteral("say"), wav, false, speak.Pitch, speak.Speed,
                                        speak.Volume, voice->Language, QString(), text));
  // The request carries the chosen token's language, not the --lang text.
  AddChildWithText(request->document_element(), "voice_internal", voice->Name);

  QEventLoop loop;
  bool finished = false;
  // The finished flag also covers an idle status that arrives before the loop runs, in which case
  // exec is skipped.
  engine.OnStatusChange = [&](TVoiceStatus Status) {
    if (Status == VC_Status_Idle) {
      finished = true;
      loop.quit();
    }
  };
  // The positions index the text as it was put into the request, so words are cut from that copy.
  const QString sent = GetChildText(request->document_element(), "text", xtkCDATA);
  engine.OnPositionChange = [&](uint32_t Position) {
    if (!positions)
      return;
    // Positions are 1-based and WordAt is 0-based; for example position 7 in "Ciao, mondo" prints
    // "mondo".
    out << Position << '\t' << WordAt(sent, static_cast<int>(Position) - 1) << '\n';
    out.flush();
  };

  const QString res = engine.ProcessXML(SaveXMLToString(*request, false));
  // An empty result means the engine accepted the request and is speaking.
  if (!res.isEmpty()) {
    if (res == ERR_SAPI5_CannotCreateFileStream)
      err << "talkhub-tool: " << wav << ": cannot be written\n";
    else if (res == ERR_Text_Too_Long)
      err << "talkhub-tool: the text is too long to speak (at most " << VC_MaxRequestText
          << " characters)\n";
    else
      err << "talkhub-tool: the text could not be spoken (" << res << ")\n";
    return 1;
  }

  Interrupted = false;
  // The handler is installed only while waiting, and the previous handler comes back afterwards.
  auto previous = std::signal(SIGINT, OnInterrupt);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (Interrupted)
      engine.Stop();
  });
  // Every 50 ms the flag is checked and the engine stopped. The loop itself ends only on the
  // engine's idle status.
  watch.start(50);
  if (!finished)
    loop.exec();
  std::signal(SIGINT, previous);
  if (Interrupted) {
    err << "talkhub-tool: stopped\n";
    return 1;
  }
  // With --wav, the file must exist once speaking has ended.
  if (!wav.isEmpty() && !QFileInfo::exists(wav)) {
    err << "talkhub-tool: " << wav << ": cannot be written\n";
    return 1;
  }
  return 0;
}

// Usage and Help are what PrintHelp shows; Run receives the words that follow the command name.
struct TCommand {
  const char* Name;
  const char* Usage;
  const char* Help;
  std::function<int(const QStringList& args, QTextStream& out, QTextStream& err)> Run;
};

// The table is built on first use and shared by Run and PrintHelp.
const std::vector<TCommand>& Commands() {
  static const std::vector<TCommand> commands = {
      {"voices", "voices [--xml]", "list the voices the speech engine offers", RunVoices},
      {"speak",
       "speak TEXT [--lang L] [--voice NAME]\n"
       "      [--speed N] [--pitch N] [--volume N]\n"
       "      [--wav FILE] [--positions]",
       "speak a text (values 0 to 100; the language defaults to it-IT); with --wav into a "
       "16 kHz WAV file, with --positions print where each word starts as it is heard",
       RunSpeak},
  };
  return commands;
}

void PrintHelp(QTextStream& out) {
  out << "Usage: talkhub-tool COMMAND [ARGS...]\n"
         "       talkhub-tool --help | --version\n\n"
         "Tries voices of the Talkhub voice server in this process, without the server.\n"
         "\nCommands:\n";
  for (const TCommand& c : Commands()) {
    out << "  " << c.Usage << '\n';
    out << "      " << c.Help << '\n';
  }
  out << "\nWith --server first, voices and speak go through the running voice server\n"
         "(started when it is not running), and --voice names a voice by its alias.\n"
         "\nOptions:\n"
         "  --help      show this help and exit (after a command: that command's help)\n"
         "  --version   show the version and exit\n\n"
         "Text may hold universal prefixes such as \"@(SPEED)@=80 \".\n"
         "Positions are 1-based, counted in UTF-16 code units of TEXT.\n"
         "Exit status: 0 on success, 1 when a command fails, 2 on a usage error.\n";
}

} // namespace

int Run(const QStringList& args, QTextStream& out, QTextStream& err) {
  // The tool's own options come before the command; everything from the command on is the
  // command's to read.
  QCommandLineParser parser;
  // After the first positional word, every further word counts as positional, so for example
  // "speak --help" reaches the speak command.
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption version(QStringLiteral("version"));
  const QCommandLineOption server(QStringLiteral("server"));
  parser.addOptions({help, version, server});
  // parse treats the first element as the program name, so one is put in front.
  if (!parser.parse(QStringList{QStringLiteral("talkhub-tool")} + args)) {
    err << "talkhub-tool: " << ToolParseProblem(parser) << " (try 'talkhub-tool --help')\n";
    return ToolUsageError;
  }
  const QStringList words = parser.positionalArguments();
  // The word "help" in place of a command also prints the tool's help.
  if (parser.isSet(help) || words.value(0) == QLatin1String("help")) {
    PrintHelp(out);
    return ToolSuccess;
  }
  if (parser.isSet(version)) {
    out << "talkhub-tool " << NW_VERSION_STRING << '\n';
    return ToolSuccess;
  }
  // --server is checked before the empty test, so the server handler also receives an empty word
  // list.
  if (parser.isSet(server))
    return RunServerCommand(words, out, err);
  if (words.isEmpty()) {
    err << "talkhub-tool: no command given (try 'talkhub-tool --help')\n";
    return ToolUsageError;
  }
  for (const TCommand& c : Commands()) {
    // Command names are compared exactly, with case.
    if (words.first() == QLatin1String(c.Name))
      return c.Run(words.mid(1), out, err);
  }
  err << "talkhub-tool: unknown command '" << words.first() << "' (try 'talkhub-tool --help')\n";
  return ToolUsageError;
}

} // namespace thtool
