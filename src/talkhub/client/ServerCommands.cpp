#include "ServerCommands.h"

#include <NwVersion.h>
#include <mod_CSP_Client.h>
#include <mod_MachineSettings.h>
#include <mod_VoiceCommon.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <vector>

namespace thtool {

namespace {

const QString PublicServerGUID = QStringLiteral("{EE1BEF10-412F-11DE-8A39-0800200C9A66}");

constexpr const char* Usage =
    "talkhub-tool: usage: talkhub-tool --server voices [--xml]\n"
    "       talkhub-tool --server speak TEXT [--lang L] [--voice ALIAS] [--speed N] [--pitch N]\n"
    "                    [--volume N] [--wav FILE] [--positions]\n";

// How long a server may take to start and load its voices, and to answer.
constexpr int ConnectTimeoutMs = 60000;
constexpr int ReplyTimeoutMs = 30000;

std::atomic<bool> Interrupted{false};

void OnInterrupt(int) {
  Interrupted = true;
}

// One connection to the voice server, waited on with the event loop running.
class TServerSession {
public:
  TServerSession() {
    const QUuid own = QUuid::fromString(qEnvironmentVariable("NW_TALKHUB_GUID"));
    Client.SetServerGUID(own.isNull() ? PublicServerGUID
                                      : own.toString(QUuid::WithBraces).toUpper());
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
    Client.Initialize();
    if (!Client.Initialized()) {
      err << "talkhub-tool: cannot take part in the voice protocol (is /dev/shm available?)\n";
      return false;
    }
    Client.Connect();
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
  qsizetype end = At;
  while (end < Text.size() && !Text[end].isSpace())
    ++end;
  QString w = Text.mid(At, end - At);
  while (w.size() > 1 && w.back().isPunct())
    w.chop(1);
  return w;
}

int RunVoices(const QStringList& args, QTextStream& out, QTextStream& err) {
  bool xml = false;
  for (const QString& a : args) {
    if (a != QLatin1String("--xml")) {
      err << "talkhub-tool: unknown argument '" << a << "'\n" << Usage;
      return 2;
    }
    xml = true;
  }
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

int RunSpeak(const QStringList& args, QTextStream& out, QTextStream& err) {
  QStringList texts;
  QString lang = QStringLiteral("it-IT"), voice, wav;
  int speed = VC_DefaultSpeed, pitch = VC_DefaultPitch, volume = VC_DefaultVolume;
  bool positions = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (a == QLatin1String("--positions")) {
      positions = true;
    } else if (a == QLatin1String("--lang") || a == QLatin1String("--voice") ||
               a == QLatin1String("--wav") || a == QLatin1String("--speed") ||
               a == QLatin1String("--pitch") || a == QLatin1String("--volume")) {
      if (i + 1 >= args.size()) {
        err << "talkhub-tool: " << a << " needs a value\n" << Usage;
        return 2;
      }
      const QString v = args.at(++i);
      if (a == QLatin1String("--lang"))
        lang = v;
      else if (a == QLatin1String("--voice"))
        voice = v;
      else if (a == QLatin1String("--wav"))
        wav = v;
      else if (!ReadValue(a, v,
                          a == QLatin1String("--speed")   ? speed
                          : a == QLatin1String("--pitch") ? pitch
                                                          : volume,
                          err))
        return 2;
    } else if (a.startsWith(QLatin1String("--"))) {
      err << "talkhub-tool: unknown option '" << a << "'\n" << Usage;
      return 2;
    } else {
      texts << a;
    }
  }
  if (texts.size() != 1) {
    err << Usage;
    return 2;
  }
  // The server writes the file; it needs the full path.
  if (!wav.isEmpty())
    wav = QFileInfo(wav).absoluteFilePath();
  const QString text = texts.first();

  TServerSession session;
  if (!session.Connect(err))
    return 1;
  bool replied = false, ended = false, lost = false;
  QString error;
  const std::vector<int> serverPositions = ServerPositions(text);
  session.OnMessage = [&](uint32_t Code, uint32_t Param, const QString& Text) {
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
    } else if (Code == VC_Msg_Status && Param != VC_Status_Speaking) {
      ended = true;
      lost = Param == VC_Status_FeedbackLost;
    }
  };
  session.Client.MessageToServer(
      VC_Msg_Request, 0,
      BuildRequestXML(QStringLiteral("say"), wav, false, pitch, speed, volume, lang, voice, text));
  if (!TServerSession::WaitUntil([&] { return replied; }, ReplyTimeoutMs)) {
    err << "talkhub-tool: the voice server did not answer\n";
    return 1;
  }
  if (!error.isEmpty()) {
    err << "talkhub-tool: the voice server refused the text (" << error << ")\n";
    return 1;
  }
  Interrupted = false;
  auto previous = std::signal(SIGINT, OnInterrupt);
  bool stopSent = false;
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
  if (!wav.isEmpty() && !QFileInfo::exists(wav)) {
    err << "talkhub-tool: " << wav << ": cannot be written\n";
    return 1;
  }
  return 0;
}

} // namespace

QString ServerProgram() {
  const QString configured = TMachineSettings().ReadPath(MachineKey_Talkhub, MachineValue_FullPath);
  if (!configured.isEmpty())
    return configured;
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("talkhub"));
}

int RunServerCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
  if (args.isEmpty()) {
    err << Usage;
    return 2;
  }
  if (args.first() == QLatin1String("voices"))
    return RunVoices(args.mid(1), out, err);
  if (args.first() == QLatin1String("speak"))
    return RunSpeak(args.mid(1), out, err);
  err << "talkhub-tool: unknown command '" << args.first() << "' with --server\n" << Usage;
  return 2;
}

} // namespace thtool
