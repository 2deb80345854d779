#include "TTalkhubModule.h"

#include <MaxInstance.h>
#include <TIniFile.h>
#include <mod_VoiceCommon.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimer>

#include <pugixml.hpp>

#include <cstdio>
#include <unistd.h>

namespace {

const QString InitSeparator = QStringLiteral("-@@@-");
const QString HyphenLine = QString(33, QLatin1Char('-'));

// Largest engine configuration read; the file is a few lines.
constexpr qint64 MaxEnginesFile = 1024 * 1024;

} // namespace

QString JoinInitText(const QString& GUID, const QString& Text) {
  return GUID + InitSeparator + Text;
}

void SplitInitText(const QString& Init, QString& GUID, QString& Text) {
  const qsizetype at = Init.indexOf(InitSeparator);
  if (at < 0) {
    GUID.clear();
    Text = Init;
    return;
  }
  GUID = Init.left(at);
  Text = Init.mid(at + InitSeparator.size());
}

QString TTalkhubModule::StatusFileName() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Talkhub/Talkhub.ini");
}

TTalkhubModule::TTalkhubModule(const TTalkhubSetup& Setup, QObject* AOwner)
    : QObject(AOwner), FSetup(Setup) {
  FProgramDir =
      Setup.ProgramDir.isEmpty() ? QCoreApplication::applicationDirPath() : Setup.ProgramDir;
  FProgramFile =
      Setup.ProgramFile.isEmpty() ? QCoreApplication::applicationFilePath() : Setup.ProgramFile;

  // Texts for the user: the server's interface language, or the desktop's.
  Locale.InitLocalize(QDir(FProgramDir).filePath(QStringLiteral("Talkhub.db")),
                      QDir(FProgramDir).filePath(QStringLiteral("locale.xml")));
  if (Locale.LocLang().isEmpty()) {
    const TLangCountry ui = ChooseUiLanguage(Locale);
    Locale.SetLocaleLang(ui.Lang);
    Locale.SetLocaleCountry(ui.Country);
  }

  Logger = std::make_unique<TLogger>(QStringLiteral("Talkhub"), true, FProgramDir);
  for (const char* name :
       {"TH4-NORMAL", "TH4-DETAIL", "TH4-VOICEMGR", "TH4-FEEDBACK", "TH4-CSPSERVER"})
    Logger->AddLevel(QString::fromLatin1(name));

  Log(QStringLiteral("VoiceManager:=TVoiceManager.Create(") + FProgramDir + QStringLiteral(");"),
      llDetails);
  VoiceManager = std::make_unique<TVoiceManager>(FProgramDir, Setup.EngineFactory);
  VoiceManager->DefaultUiLanguage = {Locale.LocLang(), Locale.LocCountry()};

  // Linux has no drive letters: the nearest thing is the root of the file system the server runs
  // from (a removable drive's mount point); the system's root gives an empty text, so that
  // "%DRIVE%/opt" reads "/opt".
  QString drive = QStorageInfo(FProgramDir).rootPath();
  if (drive == QLatin1String("/"))
    drive.clear();
  Log(QStringLiteral("drive=") + drive, llDetails);

  FDrive = drive;
  ReadEnginesFile();
  Log(QStringLiteral("enginesXML=") + enginesXML, llNormal);
  const TXMLDocumentPtr config = LoadXMLFromString(enginesXML);
  AsService = config && GetChildText(config->child("Talkhub"), "service", xtkText).trimmed() ==
                            QLatin1String("1");

  LastGUID.clear();
  LastGUIDSpeak.clear();
  VoiceManager->OnStatusChange = [this](TVoiceStatus Status) { VoiceStatusChanged(Status); };
  VoiceManager->OnPositionChange = [this](uint32_t Position) { VoicePositionChanged(Position); };
  VoiceManager->OnLog = [this](const QString& Line) { VoiceManagerLog(Line); };
  VoiceManager->OnTextEnd = [this] { TextEnded(); };
  LangList = std::make_unique<TLanguagesList>();
  VoicesList = std::make_unique<TVoicesList>();
  LastAliveCounterIn = LastAliveCounterOut = 0;

  Server = new TCSP_Server(this);
  Server->SetGUID(Setup.ServerGUID);
  Server->OnLog = [this](const QString& Line) { ServerLog(Line); };
  Server->OnError = [this](TCSP_Error Error) { ServerError(Error); };
  Server->OnNotify = [this](TCSP_Notify Notify, const QString& GUID) {
    ServerNotify(Notify, GUID);
  };
  Server->OnMasterFound = [this] { ServerMasterFound(); };
  Server->OnInitMessage = [this](uint32_t P1, const QString& P2) { ServerInitMessage(P1, P2); };
  Server->OnServerReceivedMessage = [this](const QString& GUID, uint32_t P1, uint32_t P2,
                                           const QString& P3) {
    ServerServerReceivedMessage(GUID, P1, P2, P3);
  };

  AutoKillTimer = new QTimer(this);
  AutoKillTimer->setInterval(10);
  AutoKillTimer->setSingleShot(true);
  connect(AutoKillTimer, &QTimer::timeout, this, [this] { EndServer(); });
  CheckQueue = new QTimer(this);
  CheckQueue->setInterval(100);
  connect(CheckQueue, &QTimer::timeout, this, [this] { CheckQueueTimer(); });
  Tmr_Kill = new QTimer(this);
  Tmr_Kill->setInterval(1000);
  connect(Tmr_Kill, &QTimer::timeout, this, [this] { Tmr_KillTimer(); });
  Tmr_Kill->start();
  FPendingTimer = new QTimer(this);
  FPendingTimer->setInterval(20);
  connect(FPendingTimer, &QTimer::timeout, this, [this] { RetryPendingFinals(); });
}

TTalkhubModule::~TTalkhubModule() {
  if (Server)
    Server->Stop();
  VoicesList.reset();
  LangList.reset();
  VoiceManager.reset();
}

void TTalkhubModule::ReadEnginesFile() {
  // The drive goes into XML text: a mount point holding "&" or quotes must not break it.
  enginesXML.clear();
  QFile file(QDir(FProgramDir).filePath(QStringLiteral("engines.xml")));
  if (file.open(QIODevice::ReadOnly) && file.size() <= MaxEnginesFile) {
    enginesXML = QString::fromUtf8(file.read(MaxEnginesFile));
    enginesXML.replace(QStringLiteral("%DRIVE%"), FDrive.toHtmlEscaped(), Qt::CaseInsensitive);
  }
}

void TTalkhubModule::Log(const QString& Line, int Level) {
  if (Logger)
    Logger->Log(Line, Level);
}

void TTalkhubModule::FirstInit() {
  Log(QStringLiteral("FirstInit Begin"), llNormal);
  Log(QStringLiteral("Server.Initialize"), llNormal);
  Server->Initialize();
  // A second process only hands its parameter to the running server: it need not load voices.
  if (Server->IsMaster()) {
    Log(QStringLiteral("ServerInitMessage"), llNormal);
    ServerInitMessage(1, JoinInitText(QString(), enginesXML));
  }
  Log(QStringLiteral("UpdateClientList"), llNormal);
  UpdateClientList();
  Log(QStringLiteral("FirstInit End"), llNormal);
  Log(QStringLiteral("Server.Start"), llNormal);
  Server->Start();
  // A request's text block is refused before it is decoded when it cannot hold a request the
  // manager would take (UTF-16 with room for the block's own framing).
  if (Server->EventReceiver())
    Server->EventReceiver()->MaxTextSize =
        static_cast<uint32_t>(2 * TVoiceManager::MaxRequestLength + 64 * 1024);
  if (Server->IsMaster() && !Server->Running()) {
    const QString text = Locale.GetString(QStringLiteral("Server"), QStringLiteral("NoQueue"));
    Log(text, llNormal);
    std::fprintf(stderr, "%s\n", qPrintable(text));
  }
  Log(QStringLiteral("Started"), llNormal);
}

void TTalkhubModule::ReportConfigError() {
  const QString failed = VoiceManager->ConfigError();
  if (failed.isEmpty())
    return;
  const QString path = QDir(FProgramDir).filePath(failed);
  const QString text =
      QFileInfo::exists(path)
          ? Locale.GetString(QStringLiteral("Server"), QStringLiteral("ConfigInvalid"))
                .arg(path, QStringLiteral("XML"))
          : Locale.GetString(QStringLiteral("Server"), QStringLiteral("ConfigMissing")).arg(path);
  Log(text, llNormal);
  std::fprintf(stderr, "%s\n", qPrintable(text));
}

void TTalkhubModule::ServerInitMessage(uint32_t Param1, const QString& Param2) {
  if (Param1 == TH_Init_ShowWindow) {
    Log(QStringLiteral("Show window"), llNormal);
    if (OnShowWindow)
      OnShowWindow();
    return;
  }
  if (Param1 != TH_Init_Reload)
    return;
  QString guid, text;
  SplitInitText(Param2, guid, text);
  Log(QStringLiteral("Server Init Message: ") + text, llNormal);
  // Any process of the user may post an init message; engines load libraries from the paths of
  // their configuration, so the server reads its own file and takes nothing else from the message.
  ReadEnginesFile();
  if (text != enginesXML)
    Log(QStringLiteral("Init message: the engine configuration of the message is ignored; the "
                       "server's own is read"),
        llNormal);
  if (!VoiceManager->Init(enginesXML))
    ReportConfigError();
  UpdateLanguages();
  if (!guid.isEmpty()) {
    Log(QStringLiteral("Notify Server Ready to client ") + guid, llNormal);
    SendToClient(guid, VC_Msg_Ready, 0, QString());
  }
}

void TTalkhubModule::ServerMasterFound() {
  Log(QStringLiteral("Master found: ") + enginesXML, llNormal);
  if (FSetup.ShowSettings)
    Server->MessageToMaster(TH_Init_ShowWindow, QString());
  else
    Server->MessageToMaster(TH_Init_Reload, JoinInitText(FSetup.CommandLineGUID, enginesXML));
}

void TTalkhubModule::UpdateLanguages() {
  VoiceManager->GetLanguagesList(LangList);
  const QString status = StatusFileName();
  FStatusFileTime = QFileInfo(status).lastModified();
  FStatusFileSize = QFileInfo(status).size();
  if (QFileInfo::exists(status)) {
    const TIniFile ini(status);
    for (int i = 0; i < LangList->Count(); ++i) {
      TLanguageInfo* item = LangList->GetLanguageInfo(i);
      item->Enabled = ini.ReadString(QStringLiteral("Languages"),
                                     item->Language + QLatin1Char('-') + item->Country,
                                     item->Enabled ? QStringLiteral("1") : QStringLiteral("0"))
                          .trimmed() == QLatin1String("1");
    }
  }
  if (OnLanguagesChanged)
    OnLanguagesChanged();
}

void TTalkhubModule::SetLanguageEnabled(int Index, bool Enabled) {
  TLanguageInfo* item = LangList->GetLanguageInfo(Index);
  if (!item || item->Enabled == Enabled)
    return;
  item->Enabled = Enabled;
  const QString status = StatusFileName();
  QDir().mkpath(QFileInfo(status).absolutePath());
  TIniFile ini(status);
  for (int i = 0; i < LangList->Count(); ++i) {
    const TLanguageInfo* l = LangList->GetLanguageInfo(i);
    ini.WriteString(QStringLiteral("Languages"), l->Language + QLatin1Char('-') + l->Country,
                    l->Enabled ? QStringLiteral("1") : QStringLiteral("0"));
  }
  ini.UpdateFile();
  FStatusFileTime = QFileInfo(status).lastModified();
  FStatusFileSize = QFileInfo(status).size();
  Log(QStringLiteral("Language ") + item->Language + QLatin1Char('-') + item->Country +
          (Enabled ? QStringLiteral(" offered") : QStringLiteral(" withdrawn")),
      llNormal);
}

void TTalkhubModule::EndServer() {
  // The server is no longer there for anyone from this moment: a client that looks now starts a
  // new one, instead of posting into a ring that nobody will read while this process winds down.
  Log(QStringLiteral("Ending"), llNormal);
  Server->Stop();
  Server->ReleaseInstance();
  QCoreApplication::quit();
}

void TTalkhubModule::SetHeldOpen(bool Held) {
  FHeldOpen = Held;
  if (Held)
    AutoKillTimer->stop();
  else if (!AsService && Server->Running() && LiveClientCount() == 0)
    AutoKillTimer->start();
}

int TTalkhubModule::LiveClientCount() const {
  int count = 0;
  for (int i = 0; i < Server->ClientCount(); ++i)
    if (!FGoneClients.contains(Server->Client(i)->GUID))
      ++count;
  return count;
}

void TTalkhubModule::ServerNotify(TCSP_Notify Notify, const QString& GUID) {
  Log(QStringLiteral("Server notify"), llNormal);
  QString text = GUID;
  if (const TCSP_ClientData* client = Server->GetClientData(GUID))
    text += QLatin1Char(' ') + client->Description();
  if (Notify == CSP_Notify_ClientConnected) {
    FGoneClients.remove(GUID);
    // A client that came while the server was about to end for want of clients keeps it.
    if (!FTerminating)
      AutoKillTimer->stop();
    Log(text + QStringLiteral(" has connected"), llNormal);
    UpdateClientList();
    return;
  }
  FGoneClients.remove(GUID);
  ClientGone(GUID, text + QStringLiteral(" has disconnected"));
}

void TTalkhubModule::ClientGone(const QString& GUID, const QString& Text) {
  Log(Text, llNormal);
  // Stop forgets whose speech it was; the library goes with the client that spoke last.
  const bool current = !GUID.isEmpty() && VoiceManager->currentGUID == GUID;
  VoiceManager->Stop(GUID);
  if (current) {
    VoiceManager->FreeLibrary(QString());
    DropQueuedSpeakers(GUID);
  }
  std::erase(FQueuedSpeakers, GUID);
  FPendingFinal.remove(GUID);
  UpdateClientList();
  if (!AsService && !FHeldOpen && LiveClientCount() == 0)
    AutoKillTimer->start();
}

void TTalkhubModule::ServerServerReceivedMessage(const QString& GUID, uint32_t Param1,
                                                 uint32_t Param2, const QString& Param3) {
  Q_UNUSED(Param2);
  // A process that took a gone client's GUID again is a client again.
  if (FGoneClients.contains(GUID) && IsInstanceRunning(GUID))
    FGoneClients.remove(GUID);
  // Only a connected client is served: its answers could go nowhere else.
  if (!Server->GetClientData(GUID)) {
    Log(QStringLiteral("Message from a client that has not connected ignored: ") + GUID, llDetails);
    return;
  }
  switch (Param1) {
  case VC_Msg_Catalogue: {
    Log(HyphenLine, llDetails);
    Log(QStringLiteral("Received Query Info"), llDetails);
    Log(QStringLiteral("from GUID = ") + GUID, llDetails);
    // Without a window the user withdraws languages in the status file: a change counts at once.
    const QFileInfo status(StatusFileName());
    if (status.lastModified() != FStatusFileTime || status.size() != FStatusFileSize)
      UpdateLanguages();
    const QString catalogue = VoiceManager->GetFilteredConfigText(LangList.get());
    Log(QStringLiteral("Query result = ") + catalogue, llDetails);
    SendToClient(GUID, VC_Msg_Catalogue, 0, catalogue);
    break;
  }
  case VC_Msg_Request:
    if (Server->EventReceiver() && Server->EventReceiver()->TextRefused()) {
      // Too large to be a request: refused unread, with the end of speech its client may wait for.
      const TXMLDocumentPtr reply = NewResultDocument();
      SetResultError(*reply, ERR_Text_Too_Long);
      Log(QStringLiteral("Refused a request too large to read from ") + GUID, llDetails);
      SendToClient(GUID, VC_Msg_Request, 0, SaveXMLToString(*reply, true));
      if (!(VoiceManager->PlayStatus == VC_Status_Speaking && LastGUID == GUID))
        SendToClient(GUID, VC_Msg_Status, VC_Status_Idle, QString());
      break;
    }
    ReceivedRequest(GUID, Param3);
    break;
  case VC_Msg_Terminate:
    Log(QStringLiteral("Terminate"), llNormal);
    FTerminating = true;
    AutoKillTimer->start();
    break;
  default:
    break;
  }
}

QString TTalkhubModule::RequestCommand(const QString& Text) {
  if (Text.size() <= TVoiceManager::MaxRequestLength) {
    if (const TXMLDocumentPtr request = LoadXMLFromString(Text))
      return GetChildText(request->child("THRequest"), "command", xtkText);
  }
  // A request too long or too broken to be read is refused; its command is looked for near its
  // start, so that a refused say still ends its client's wait.
  static const QRegularExpression command(
      QStringLiteral("<command>\\s*(say|say_queue)\\s*</command>"));
  const QRegularExpressionMatch m = command.match(QStringView(Text).left(4096));
  return m.hasMatch() ? m.captured(1) : QString();
}

void TTalkhubModule::ReceivedRequest(const QString& GUID, const QString& Text) {
  const QString command = RequestCommand(Text);
  const bool speak = command == QLatin1String("say") || command == QLatin1String("say_queue");
  const bool wasPlaying = VoiceManager->PlayStatus == VC_Status_Speaking;
  Log(HyphenLine, llDetails);
  Log(QStringLiteral("Received Command"), llDetails);
  Log(QStringLiteral("from GUID = ") + GUID, llDetails);
  Log(QStringLiteral("text=") + Text, llDetails);
  if (!speak) {
    // Any other request takes the feedback of the speech in progress (the speaker hears 2 at its
    // next status change); a stop ends the texts queued behind it too.
    LastGUID = GUID;
    const QString reply = VoiceManager->ProcessXML(GUID, Text);
    SendToClient(GUID, VC_Msg_Request, 0, reply);
    if (command == QLatin1String("stop"))
      DropQueuedSpeakers(GUID);
    return;
  }
  // The feedback moves to a speaking client only once its text has reached an engine; until then
  // the status changes of the handing over are the module's (VoiceStatusChanged).
  FHandingOver = true;
  FHandOverStarted = false;
  FPreviousSpeaker = wasPlaying ? LastGUID : QString();
  FCurrentRequester = GUID;
  const QString reply = VoiceManager->ProcessXML(GUID, Text);
  FHandingOver = false;
  const bool accepted = !reply.contains(QStringLiteral("<result>0<"));
  SendToClient(GUID, VC_Msg_Request, 0, reply);
  if (!accepted) {
    // The speech in progress keeps its client; the refused one stops waiting for its end.
    if (!(VoiceManager->PlayStatus == VC_Status_Speaking && LastGUID == GUID))
      SendToClient(GUID, VC_Msg_Status, VC_Status_Idle, QString());
    FPreviousSpeaker.clear();
    return;
  }
  if (command == QLatin1String("say_queue") && wasPlaying &&
      VoiceManager->PlayStatus == VC_Status_Speaking) {
    // Spoken once the texts before it have ended (TextEnded); its client counts itself speaking.
    FQueuedSpeakers.push_back(GUID);
    if (GUID != LastGUID)
      SendToClient(GUID, VC_Msg_Status, VC_Status_Speaking, QString());
    FPreviousSpeaker.clear();
    return;
  }
  if (command == QLatin1String("say"))
    DropQueuedSpeakers(GUID);
  LastGUID = GUID;
  LastGUIDSpeak = GUID;
  FPreviousSpeaker.clear();
  if (FHandOverStarted || VoiceManager->PlayStatus == VC_Status_Speaking)
    SendToClient(GUID, VC_Msg_Status, VC_Status_Speaking, QString());
}

void TTalkhubModule::DropQueuedSpeakers(const QString& Except) {
  // Texts queued by other clients were dropped with the speech they waited behind.
  for (const QString& queued : FQueuedSpeakers)
    if (queued != Except && queued != LastGUID)
      SendToClient(queued, VC_Msg_Status, VC_Status_FeedbackLost, QString());
  FQueuedSpeakers.clear();
}

void TTalkhubModule::TextEnded() {
  if (FQueuedSpeakers.empty())
    return;
  const QString next = FQueuedSpeakers.front();
  FQueuedSpeakers.pop_front();
  if (next == LastGUID)
    return; // one client's queued texts run on as one speech
  // The speech of the client before has ended; the queued text's client hears its own from now.
  if (!LastGUID.isEmpty())
    SendToClient(LastGUID, VC_Msg_Status, VC_Status_Idle, QString());
  if (!LastGUIDSpeak.isEmpty() && LastGUIDSpeak != LastGUID)
    SendToClient(LastGUIDSpeak, VC_Msg_Status, VC_Status_FeedbackLost, QString());
  LastGUID = next;
  LastGUIDSpeak = next;
}

void TTalkhubModule::ServerError(TCSP_Error Error) {
  switch (Error) {
  case CSP_Error_ServerNotRunning:
    Log(QStringLiteral("Error: ServerNotRunning"), llNormal);
    break;
  case CSP_Error_ServerNotResponding:
    Log(QStringLiteral("Error: ClientNotRunning"), llNormal);
    break;
  case CSP_Error_Timeout:
    Log(QStringLiteral("Error: ConnectTimeout"), llNormal);
    break;
  default:
    break;
  }
}

void TTalkhubModule::ServerLog(const QString& Line) {
  Log(Line, llCSP_Svr);
}

void TTalkhubModule::VoiceManagerLog(const QString& Line) {
  Log(Line, llVoiceMgr);
}

void TTalkhubModule::SendToClient(const QString& GUID, uint32_t Code, uint32_t Param,
                                  const QString& Text) {
  // Nobody reads the ring of a client that has gone; its feedback is dropped. Everything else
  // leaves at once, in the order it is made: a word is reported as it is heard.
  if (GUID.isEmpty() || FGoneClients.contains(GUID))
    return;
  if (Code == VC_Msg_Status || Code == VC_Msg_Position)
    Log(QStringLiteral("Feedback ") + QString::number(Code, 16).toUpper() + QLatin1Char(' ') +
            QString::number(Param) + QStringLiteral(" to ") + GUID,
        llFeedback);
  // A final status waiting for room goes first, so that the client hears its speech end before
  // anything that follows it.
  if (FPendingFinal.contains(GUID) && !FlushPendingFinal(GUID)) {
    if (Code == VC_Msg_Status && Param != VC_Status_Speaking)
      FPendingFinal[GUID] = Param;
    return;
  }
  if (!Server->MessageToClient(GUID, Code, Param, Text) && Code == VC_Msg_Status &&
      Param != VC_Status_Speaking && Server->GetClientData(GUID)) {
    // A client that does not read its ring must still learn at last that its speech ended.
    FPendingFinal[GUID] = Param;
    FPendingTimer->start();
  }
}

bool TTalkhubModule::FlushPendingFinal(const QString& GUID) {
  const auto it = FPendingFinal.find(GUID);
  if (it == FPendingFinal.end())
    return true;
  if (!Server->GetClientData(GUID) || FGoneClients.contains(GUID)) {
    FPendingFinal.erase(it);
    return true;
  }
  if (!Server->MessageToClient(GUID, VC_Msg_Status, it.value(), QString()))
    return false;
  FPendingFinal.erase(it);
  return true;
}

void TTalkhubModule::RetryPendingFinals() {
  for (const QString& guid : FPendingFinal.keys())
    FlushPendingFinal(guid);
  if (FPendingFinal.isEmpty())
    FPendingTimer->stop();
}

void TTalkhubModule::VoiceStatusChanged(TVoiceStatus Status) {
  if (FHandingOver) {
    if (Status == VC_Status_Idle) {
      // The speech that a "say" stopped: its client has lost it to the new request.
      if (!FPreviousSpeaker.isEmpty() && FPreviousSpeaker != FCurrentRequester)
        SendToClient(FPreviousSpeaker, VC_Msg_Status, VC_Status_FeedbackLost, QString());
      if (!LastGUIDSpeak.isEmpty() && LastGUIDSpeak != FPreviousSpeaker &&
          LastGUIDSpeak != FCurrentRequester)
        SendToClient(LastGUIDSpeak, VC_Msg_Status, VC_Status_FeedbackLost, QString());
      FPreviousSpeaker.clear();
    } else {
      FHandOverStarted = true;
    }
    return;
  }
  if (LastGUID.isEmpty())
    return;
  if (!LastGUIDSpeak.isEmpty() && LastGUIDSpeak != LastGUID) {
    SendToClient(LastGUIDSpeak, VC_Msg_Status, VC_Status_FeedbackLost, QString());
    LastGUIDSpeak.clear();
  }
  SendToClient(LastGUID, VC_Msg_Status, Status, QString());
}

void TTalkhubModule::VoicePositionChanged(uint32_t Position) {
  if (!LastGUID.isEmpty())
    SendToClient(LastGUID, VC_Msg_Position, Position, QString());
}

void TTalkhubModule::UpdateClientList() {
  Log(QStringLiteral("Update client list"), llNormal);
  if (OnClientsChanged)
    OnClientsChanged();
}

void TTalkhubModule::SetQueueMonitor(bool On) {
  LastAliveCounterIn = LastAliveCounterOut = 0;
  if (On)
    CheckQueue->start();
  else
    CheckQueue->stop();
}

void TTalkhubModule::CheckQueueTimer() {
  const TCSP_Load in = Server->GetServerLoad();
  const int aliveIn = in.AliveCounter != LastAliveCounterIn ? 1 : 0;
  LastAliveCounterIn = in.AliveCounter;
  TCSP_Load out;
  int aliveOut = 0;
  if (!MonitoredClient.isEmpty()) {
    out = Server->GetClientLoad(MonitoredClient);
    aliveOut = out.AliveCounter != LastAliveCounterOut ? 1 : 0;
    LastAliveCounterOut = out.AliveCounter;
  }
  if (OnQueueLoad)
    OnQueueLoad(in, aliveIn, out, aliveOut);
}

void TTalkhubModule::Tmr_KillTimer() {
  if (!QFileInfo::exists(FProgramFile)) {
    // The drive the server ran from is gone: nothing of it can be trusted to run any more.
    ::_exit(1);
  }
  if (!Server->Running())
    return;
  for (int i = 0; i < Server->ClientCount(); ++i) {
    const QString guid = Server->Client(i)->GUID;
    if (FGoneClients.contains(guid) || IsInstanceRunning(guid))
      continue;
    FGoneClients.insert(guid);
    const QString text = guid + QLatin1Char(' ') + Server->Client(i)->Description();
    ClientGone(guid, text + QStringLiteral(" has ended"));
  }
}
