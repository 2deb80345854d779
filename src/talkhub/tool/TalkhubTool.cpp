#include "TalkhubTool.h"

#include "NwVersion.h"
#include "ServerCommands.h"
#include "SpeechLib.h"
#include "WrapFestival.h"
#include "WrapFlite.h"
#include "WrapSAPI5.h"
#include "mod_VoiceCommon.h"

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

constexpr const char* SpeakUsage =
    "talkhub-tool: usage: talkhub-tool speak TEXT [--lang L] [--voice NAME] [--speed N] "
    "[--pitch N] [--volume N] [--wav FILE] [--positions]\n";

std::atomic<bool> Interrupted{false};

void OnInterrupt(int) {
  Interrupted = true;
}

const char* NoSynthesiser =
    "talkhub-tool: the speech synthesiser could not start (is espeak-ng-data installed?)\n";

// The word that starts at a 0-based position: up to the next space, without closing punctuation.
QString WordAt(const QString& Text, int At) {
  qsizetype end = At;
  while (end < Text.size() && !Text[end].isSpace())
    ++end;
  QString w = Text.mid(At, end - At);
  while (!w.isEmpty() && w.back().isPunct() && w.size() > 1)
    w.chop(1);
  return w;
}

int RunVoices(const QStringList& args, QTextStream& out, QTextStream& err) {
  bool xml = false;
  for (const QString& a : args) {
    if (a == QLatin1String("--xml")) {
      xml = true;
    } else {
      err << "talkhub-tool: unknown argument '" << a << "'\n"
          << "talkhub-tool: usage: talkhub-tool voices [--xml]\n";
      return 2;
    }
  }
  if (!SpAvailable()) {
    err << NoSynthesiser;
    return 1;
  }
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
    if (!reply)
      continue;
    for (const pugi::xpath_node& v : SelectNodes(*reply, "/Talkhub/data/voices/voice")) {
      const QString name = GetChildText(v.node(), "name", xtkText);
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
  int width = 4;
  for (const TRow& r : rows)
    width = std::max(width, static_cast<int>(r.Name.size()));
  out << QStringLiteral("NAME").leftJustified(width + 2) << "GENDER  LANGUAGE  ENGINE    ID\n";
  for (const TRow& r : rows)
    out << r.Name.leftJustified(width + 2) << r.Gender.leftJustified(8)
        << r.Language.leftJustified(10) << r.Engine.leftJustified(10) << r.Id << '\n';
  return 0;
}

// Reads a 0 to 100 value of an option.
bool ReadValue(const QString& Option, const QString& Text, int& Value, QTextStream& err) {
  bool ok = false;
  const int v = Text.toInt(&ok);
  if (!ok || v < 0 || v > 100) {
    err << "talkhub-tool: " << Option << " wants a whole number from 0 to 100, not '" << Text
        << "'\n";
    return false;
  }
  Value = v;
  return true;
}

const TSpVoiceToken* FindVoice(const QString& Name, const QString& Language) {
  const auto& tokens = SpVoiceTokens();
  for (const TSpVoiceToken& t : tokens) {
    if (!Name.isEmpty() &&
        (t.Name.compare(Name, Qt::CaseInsensitive) == 0 || MD5Identifier(t.Id) == Name.toUpper()))
      return &t;
  }
  if (!Name.isEmpty())
    return nullptr;
  QString lang = Language;
  lang.replace(QLatin1Char('_'), QLatin1Char('-'));
  for (const TSpVoiceToken& t : tokens) {
    if (t.Language.compare(lang, Qt::CaseInsensitive) == 0)
      return &t;
  }
  // "it" for "it-IT".
  for (const TSpVoiceToken& t : tokens) {
    if (!lang.contains(QLatin1Char('-')) &&
        t.Language.section(QLatin1Char('-'), 0, 0).compare(lang, Qt::CaseInsensitive) == 0)
      return &t;
  }
  return nullptr;
}

int RunSpeak(const QStringList& args, QTextStream& out, QTextStream& err) {
  QStringList texts;
  QString lang = QStringLiteral("it-IT");
  QString voiceName;
  QString wav;
  int speed = VC_DefaultSpeed;
  int pitch = VC_DefaultPitch;
  int volume = VC_DefaultVolume;
  bool positions = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (a == QLatin1String("--positions")) {
      positions = true;
      continue;
    }
    const bool valued = a == QLatin1String("--lang") || a == QLatin1String("--voice") ||
                        a == QLatin1String("--speed") || a == QLatin1String("--pitch") ||
                        a == QLatin1String("--volume") || a == QLatin1String("--wav");
    if (valued) {
      if (i + 1 >= args.size()) {
        err << "talkhub-tool: " << a << " needs a value\n" << SpeakUsage;
        return 2;
      }
      const QString v = args.at(++i);
      if (a == QLatin1String("--lang"))
        lang = v;
      else if (a == QLatin1String("--voice"))
        voiceName = v;
      else if (a == QLatin1String("--wav"))
        wav = v;
      else if (!ReadValue(a, v,
                          a == QLatin1String("--speed")   ? speed
                          : a == QLatin1String("--pitch") ? pitch
                                                          : volume,
                          err))
        return 2;
    } else if (a.startsWith(QLatin1String("--"))) {
      err << "talkhub-tool: unknown option '" << a << "'\n" << SpeakUsage;
      return 2;
    } else {
      texts.append(a);
    }
  }
  if (texts.size() != 1) {
    err << SpeakUsage;
    return 2;
  }
  if (wav.isEmpty() && args.contains(QLatin1String("--wav"))) {
    err << "talkhub-tool: --wav needs a file name\n";
    return 2;
  }
  const QString text = texts.first();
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
  if (!wav.isEmpty())
    wav = QFileInfo(wav).absoluteFilePath();

  TEngineSAPI5 engine(QString{});
  if (!engine.Voice()) {
    err << NoSynthesiser;
    return 1;
  }
  for (const TSpVoiceToken& t : SpVoiceTokens())
    engine.AddVoiceAlias(t.Name, t.Name);

  // What the voice server's manager adds to a request: the engine's own name of the voice.
  const TXMLDocumentPtr request = LoadXMLFromString(BuildRequestXML(
      QStringLiteral("say"), wav, false, pitch, speed, volume, voice->Language, QString(), text));
  AddChildWithText(request->document_element(), "voice_internal", voice->Name);

  QEventLoop loop;
  bool finished = false;
  engine.OnStatusChange = [&](int Status) {
    if (Status == 0) {
      finished = true;
      loop.quit();
    }
  };
  const QString sent = GetChildText(request->document_element(), "text", xtkCDATA);
  engine.OnPositionChange = [&](uint32_t Position) {
    if (!positions)
      return;
    out << Position << '\t' << WordAt(sent, static_cast<int>(Position) - 1) << '\n';
    out.flush();
  };

  const QString res = engine.ProcessXML(SaveXMLToString(*request, false));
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
  auto previous = std::signal(SIGINT, OnInterrupt);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (Interrupted)
      engine.Stop();
  });
  watch.start(50);
  if (!finished)
    loop.exec();
  std::signal(SIGINT, previous);
  if (Interrupted) {
    err << "talkhub-tool: stopped\n";
    return 1;
  }
  if (!wav.isEmpty() && !QFileInfo::exists(wav)) {
    err << "talkhub-tool: " << wav << ": cannot be written\n";
    return 1;
  }
  return 0;
}

struct TCommand {
  const char* Name;
  const char* Usage;
  const char* Help;
  std::function<int(const QStringList& args, QTextStream& out, QTextStream& err)> Run;
};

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
         "  --help      show this help and exit\n"
         "  --version   show the version and exit\n\n"
         "Text may hold universal prefixes such as \"@(SPEED)@=80 \".\n"
         "Positions are 1-based, counted in UTF-16 code units of TEXT.\n"
         "Exit status: 0 on success, 1 when a command fails, 2 on a usage error.\n";
}

} // namespace

int Run(const QStringList& args, QTextStream& out, QTextStream& err) {
  if (args.isEmpty()) {
    err << "talkhub-tool: no command given (try 'talkhub-tool --help')\n";
    return 2;
  }
  const QString& first = args.first();
  if (first == QLatin1String("--help") || first == QLatin1String("-h") ||
      first == QLatin1String("help")) {
    PrintHelp(out);
    return 0;
  }
  if (first == QLatin1String("--server"))
    return RunServerCommand(args.mid(1), out, err);
  if (first == QLatin1String("--version")) {
    out << "talkhub-tool " << NW_VERSION_STRING << '\n';
    return 0;
  }
  for (const TCommand& c : Commands()) {
    if (first == QLatin1String(c.Name))
      return c.Run(args.mid(1), out, err);
  }
  err << "talkhub-tool: unknown command '" << first << "' (try 'talkhub-tool --help')\n";
  return 2;
}

} // namespace thtool
