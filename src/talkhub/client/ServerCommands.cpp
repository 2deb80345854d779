/*
 * Runs the tool's "--server voices" and "--server speak" commands as a client of the voice
 * protocol. RunServerCommand picks the command. Each command opens a TServerSession, installs an
 * OnMessage handler that only sets local flags and values, and sends one message. It then polls
 * those flags with WaitUntil, which keeps the event loop running so that the client's callbacks
 * can fire. ServerPositions and WordAt turn the server's speech positions back into the user's own
 * text.
 */
#include "ServerCommands.h"

#include "SpeakArguments.h"

#include <NwVersion.h>
#include <ToolCommandLine.h>
#include <mod_CSP_Client.h>
#include <mod_MachineSettings.h>
#include <mod_VoiceCommon.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <vector>

namespace thtool {

namespace {

// Printed after a missing or unknown command word.
constexpr const char* Usage =
    "talkhub-tool: usage: talkhub-tool --server voices [--xml]\n"
    "       talkhub-tool --server speak TEXT [--lang L] [--voice ALIAS] [--speed N] [--pitch N]\n"
    "                    [--volume N] [--wav FILE] [--positions]\n";

// How long a server may take to start and load its voices, and to answer.
constexpr int ConnectTimeoutMs = 60000;
// Used for the catalogue and for the reply to a request; once a request is accepted, the speech
// itself is waited on for up to 24 hours.
constexpr int ReplyTimeoutMs = 30000;

// Written by the SIGINT handler and read by RunSpeak's wait loop, hence atomic.
std::atomic<bool> Interrupted{false};

void OnInterrupt(int) {
  Interrupted = true;
}

// One connection to the voice server, waited on with the event loop running.
class TServerSession {
public:
  // The handlers only record results; a message that arrives before a command sets OnMessage is
  // dropped.
  TServerSession() {
    Client.SetServerGUID(VoiceServerGUID());
    Client.SetGUID(QString());
    Client.ClientName = QStringLiteral("talkhub-tool");
    Client.ClientVersion = QStringLiteral(NW_VERSION_STRING);
    Client.ServerFullPath = ServerProgram();
    Client.TimeOut = 1000;
    Client.OnConnected = [this] { Connected = true; };
    Client.OnError = [this](TCSP_Error e) { Error = CSP_ErrorText(e); };
    Client.OnReceivedMessage = [this](const QString&, uint32_t Code, uint32_t Param,
                                      const QString& Text) {
      if (OnMessage)
        OnMessage(Code, Param, Text);
    };
  }
  ~TServerSession() {
    if (Client.Connected())
      Client.Disconnect();
  }

  // Waits (running the event loop) until Done or the timeout.
  static bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs) {
    // Done is checked before the deadline, so a condition that is already true succeeds even with
    // a zero timeout; each pass handles events for up to 20 ms and then sleeps 0.5 ms.
    QDeadlineTimer deadline(TimeoutMs);
    while (!Done()) {
      if (deadline.hasExpired())
        return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::usleep(500);
    }
    return true;
  }

  bool Connect(QTextStream& err) {
    // Initialize must succeed before Connect; otherwise the client cannot use the protocol at all.
    Client.Initialize();
    if (!Client.Initialized()) {
      err << "talkhub-tool: cannot take part in the voice protocol (is /dev/shm available?)\n";
      return false;
    }
    Client.Connect();
    // An error ends the wait early, so a failed start is reported at once instead of after the
    // full timeout.
    if (!WaitUntil([this] { return Connected || !Error.isEmpty(); }, ConnectTimeoutMs) ||
        !Connected) {
      err << "talkhub-tool: the voice server " << Client.ServerFullPath << " did not answer"
          << (Error.isEmpty() ? QString() : QStringLiteral(" (") + Error + QLatin1Char(')'))
          << '\n';
      return false;
    }
    return true;
  }

  TCSP_Client Client;
  bool Connected = false;
  QString Error;
  std::function<void(uint32_t Code, uint32_t Param, const QString& Text)> OnMessage;
};

// The text as the server counts it: every line break (LF, CR or CR LF) crosses the protocol as
// CR LF. Index i of the result is the position in Text (0-based) of its i-th character.
std::vector<int> ServerPositions(const QString& Text) {
  // Each character gets one entry and each line break two, so that the index stays aligned with
  // the CR LF the server counts. Example: "a\nb" gives [0,1,1,2,3], and "a\r\nb" gives
  // [0,1,2,3,4]. The last entry, Text.size(), stands for the end of the text.
  std::vector<int> map;
  map.reserve(static_cast<size_t>(Text.size()) + 16);
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const QChar c = Text[i];
    if (c == QLatin1Char('\r') && i + 1 < Text.size() && Text[i + 1] == QLatin1Char('\n')) {
      map.push_back(static_cast<int>(i));
      map.push_back(static_cast<int>(i + 1));
      ++i;
    } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      map.push_back(static_cast<int>(i));
      map.push_back(static_cast<int>(i));
    } else {
      map.push_back(static_cast<int>(i));
    }
  }
  map.push_back(static_cast<int>(Text.size()));
  return map;
}

QString WordAt(const QString& Text, int At) {
  // Reads up to the next whitespace and strips trailing punctuation but keeps at least one
  // character: "end." gives "end", "!" stays "!", and an At that falls on a space gives an empty
  // word.
  qsizetype end = At;
  while (end < Text.size() && !Text[end].isSpace())
    ++end;
  QString w = Text.mid(At, end - At);
  while (w.size() > 1 && w.back().isPunct())
    w.chop(1);
  return w;
}

int RunVoices(const QStringList& args, QTextStream& out, QTextStream& err) {
  TToolCommand command(QStringLiteral("talkhub-tool"), QStringLiteral("--server voices [--xml]"),
                       QStringLiteral("Lists the languages and voices the running voice server "
                                      "offers (the server is started when it is not running)."));
  command.AddOption(QStringLiteral("xml"), QStringLiteral("print the catalogue document itself"));
  if (const auto status = command.Parse(args, out, err))
    return *status;
  // Positional arguments are rejected; only --xml is accepted.
  if (!command.Arguments().isEmpty())
    return command.UsageError(
        err, QStringLiteral("unknown argument '%1'").arg(command.Arguments().first()));
  const bool xml = command.IsSet(QStringLiteral("xml"));
  TServerSession session;
  if (!session.Connect(err))
    return 1;
  QString catalogue;
  bool received = false;
  session.OnMessage = [&](uint32_t Code, uint32_t, const QString& Text) {
    if (Code == VC_Msg_Catalogue) {
      catalogue = Text;
      received = true;
    }
  };
  // A later catalogue message would overwrite an earlier one; the wait ends at the first.
  session.Client.MessageToServer(VC_Msg_Catalogue, 0, QString());
  if (!TServerSession::WaitUntil([&] { return received; }, ReplyTimeoutMs)) {
    err << "talkhub-tool: the voice server sent no catalogue\n";
    return 1;
  }
  const TXMLDocumentPtr doc = LoadXMLFromString(catalogue);
  if (!doc) {
    err << "talkhub-tool: the voice server sent a catalogue that does not parse\n";
    return 1;
  }
  if (xml) {
    out << SaveXMLToString(*doc, true) << '\n';
    return 0;
  }
  const pugi::xml_node root = doc->child("VoiceMgr");
  for (pugi::xml_node language : root.child("languages").children("language")) {
    for (pugi::xml_node country : language.children("country")) {
      out << GetAttribute(language, "id") << '-' << GetAttribute(country, "id") << "  "
          << GetLanguageDescription(country, QStringLiteral("en"), QString()) << '\n';
      // Each voice listed under a country is matched by id against the catalogue's full voice
      // list; when several match, the last one is used. The columns are padded to 10, 40 and 7
      // characters.
      for (pugi::xml_node listed : country.child("voices").children("voice")) {
        const QString id = GetAttribute(listed, "id");
        const QString alias = GetVoiceAlias(*doc, id);
        pugi::xml_node voice;
        for (pugi::xml_node v : root.child("voices").children("voice"))
          if (GetAttribute(v, "id") == id)
            voice = v;
        out << "    " << alias.leftJustified(10) << ' '
            << GetChildText(voice, "name", xtkText).leftJustified(40) << ' '
            << GetChildText(voice, "gender", xtkText).leftJustified(7) << ' '
            << GetChildText(voice, "engine_type", xtkText) << '\n';
      }
    }
  }
  return 0;
}

int RunSpeak(const QStringList& args, QTextStream& out, QTextStream& err) {
  TToolCommand command(
      QStringLiteral("talkhub-tool"),
      QStringLiteral("--server speak TEXT [--lang L] [--voice ALIAS] [--speed N] [--pitch N]\n"
                     "               [--volume N] [--wav FILE] [--positions]"),
      QStringLiteral("Speaks a text through the running voice server (started when it is not "
                     "running)."));
  AddSpeakOptions(command, QStringLiteral("ALIAS"),
                  QStringLiteral("a voice by its alias (see --server voices)"));
  TSpeakArguments speak;
  if (const auto status = ReadSpeakArguments(command, args, out, err, speak))
    return *status;
  const QString& text = speak.Text;
  const QString& wav = speak.Wav;
  const bool positions = speak.Positions;

  TServerSession session;
  if (!session.Connect(err))
    return 1;
  bool replied = false, ended = false, lost = false;
  QString error;
  const std::vector<int> serverPositions = ServerPositions(text);
  session.OnMessage = [&](uint32_t Code, uint32_t Param, const QString& Text) {
    // Only the first reply counts. An empty error code means the text was accepted.
    if (Code == VC_Msg_Request && !replied) {
      replied = true;
      const TXMLDocumentPtr reply = LoadXMLFromString(Text);
      error = reply ? GetChildText(reply->child("Talkhub").child("error"), "code", xtkText)
                    : QStringLiteral("(a reply that does not parse)");
    } else if (Code == VC_Msg_Position && positions) {
      // Back to the text as the user gave it.
      const size_t at = std::min<size_t>(Param > 0 ? Param - 1 : 0, serverPositions.size() - 1);
      const int own = serverPositions[at];
      out << own + 1 << '\t' << WordAt(text, own) << '\n';
      out.flush();
    } else if (Code == VC_Msg_Status && VoiceStatusFromWire(Param) != VC_Status_Speaking) {
      ended = true;
      lost = VoiceStatusFromWire(Param) == VC_Status_FeedbackLost;
    }
  };
  session.Client.MessageToServer(VC_Msg_Request, 0,
                                 BuildRequestXML(QStringLiteral("say"), wav, false, speak.Pitch,
                                                 speak.Speed, speak.Volume, speak.Lang, speak.Voice,
                                                 text));
  if (!TServerSession::WaitUntil([&] { return replied; }, ReplyTimeoutMs)) {
    err << "talkhub-tool: the voice server did not answer\n";
    return 1;
  }
  if (!error.isEmpty()) {
    err << "talkhub-tool: the voice server refused the text (" << error << ")\n";
    return 1;
  }
  // The SIGINT handler is installed only while the speech runs and is restored afterwards. A first
  // Ctrl-C sends a single "stop", and the loop still waits for the server's status before it
  // returns.
  Interrupted = false;
  auto previous = std::signal(SIGINT, OnInterrupt);
  bool stopSent = false;
  // With its 24-hour limit the wait is in effect unbounded, so its result is not checked.
  TServerSession::WaitUntil(
      [&] {
        if (Interrupted && !stopSent) {
          stopSent = true;
          session.Client.MessageToServer(
              VC_Msg_Request, 0, QStringLiteral("<THRequest><command>stop</command></THRequest>"));
        }
        return ended;
      },
      24 * 3600 * 1000);
  std::signal(SIGINT, previous);
  if (Interrupted) {
    err << "talkhub-tool: stopped\n";
    return 1;
  }
  if (lost) {
    err << "talkhub-tool: another program took the voice over\n";
    return 1;
  }
  // The WAV file is only checked for existence once the speech has ended.
  if (!wav.isEmpty() && !QFileInfo::exists(wav)) {
    err << "talkhub-tool: " << wav << ": cannot be written\n";
    return 1;
  }
  return 0;
}

} // namespace

// A path in the machine settings comes first; otherwise the tool uses "talkhub" in its own folder.
QString ServerProgram() {
  const QString configured = TMachineSettings().ReadPath(MachineKey_Talkhub, MachineValue_FullPath);
  if (!configured.isEmpty())
    return configured;
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("talkhub"));
}

// The first argument picks the command, and the rest is handed on to it. A missing or unknown
// command prints the usage and returns ToolUsageError.
int RunServerCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
  const QString command = args.value(0);
  if (command == QLatin1String("voices"))
    return RunVoices(args.mid(1), out, err);
  if (command == QLatin1String("speak"))
    return RunSpeak(args.mid(1), out, err);
  if (command.isEmpty())
    err << "talkhub-tool: --server wants a command\n";
  else
    err << "talkhub-tool: unknown command '" << command << "' with --server\n";
  err << Usage;
  return ToolUsageError;
}

} // namespace thtool
