/*
 * Drives speech through a separate voice server reached over the CSP client: it checks for or
 * starts the server, asks for the catalogue of languages and voices, sends speak, stop and
 * parameter requests as XML, and turns the server's messages into status, position, problem and
 * catalogue callbacks. TVoiceParams holds the request fields and builds each request's XML;
 * TVoiceClient owns one, plus a TVoiceCatalogue parsed from the catalogue message that all
 * language and voice selection reads. Connect must come first: it fills unset settings and
 * configures the CSP client, and the catalogue is asked for once the server accepts the connection
 * or announces it is ready. A shared alive flag, cleared by the destructor, is copied before any
 * step that may run callbacks or the event loop, so the client stops touching itself when one of
 * them destroyed it. Positions the server reports in the sent text are mapped back through the
 * line-break table and then the lexicon manager.
 */
#include "mod_VoiceClient.h"

#include "mod_LexiconManager.h"

#include "mod_VoiceCatalogue.h"

#include <MaxInstance.h>
#include <NwVersion.h>
#include <mod_CSP_Client.h>
#include <mod_MachineSettings.h>
#include <mod_VoiceCommon.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <QLoggingCategory>
#include <QUuid>
#include <algorithm>
#include <chrono>

#include <algorithm>

namespace {

// How often a wait looks whether the server still runs, milliseconds.
constexpr int ServerCheckIntervalMs = 500;

QString Quoted(const QString& Text) {
  return QLatin1Char('"') + Text + QLatin1Char('"');
}

} // namespace

// ---- TVoiceParams ----

TVoiceParams::TVoiceParams(const QString& aLocale) : FLocale(aLocale), FLanguage(aLocale) {}

void TVoiceParams::SetLocale(const QString& Value) {
  FLocale = Value;
}

// Values are clamped to 0..100, so 150 is kept as 100 and -5 as 0; the speed and volume setters do
// the same.
void TVoiceParams::SetPitch(int Value) {
  FPitch = std::clamp(Value, 0, 100);
}

void TVoiceParams::SetSpeed(int Value) {
  FSpeed = std::clamp(Value, 0, 100);
}

void TVoiceParams::SetVolume(int Value) {
  FVolume = std::clamp(Value, 0, 100);
}

// FLocale is kept, and the language goes back to it.
void TVoiceParams::Reset() {
  Command.clear();
  OutputFile.clear();
  Scan = false;
  FPitch = VC_DefaultPitch;
  FSpeed = VC_DefaultSpeed;
  FVolume = VC_DefaultVolume;
  FLanguage = FLocale;
  LangIndex = -1;
  Voice.clear();
  VoiceIndex = -1;
  Text.clear();
}

QString TVoiceParams::AsXML() const {
  return BuildRequestXML(Command, OutputFile, Scan, FPitch, FSpeed, FVolume, FLanguage, Voice,
                         Text);
}

// Text is stored in the parameters, so later requests built with AsXML carry it too.
QString TVoiceParams::GetTextXML(const QString& aText) {
  Text = aText;
  return AsXML();
}

// ---- TVoiceClient ----

namespace {
// Shared by every client in the process; it starts at 64.
int GMP3BitRate = 64;
} // namespace

void TVoiceClient::SetMP3BitRate(int BitRate) {
  GMP3BitRate = BitRate;
}

int TVoiceClient::MP3BitRate() {
  return GMP3BitRate;
}

// The parameters start from DefaultLang as it is at construction; Connect sets the locale again
// once InitDefaults has filled it.
TVoiceClient::TVoiceClient(QObject* AOwner)
    : QObject(AOwner), FParams(std::make_unique<TVoiceParams>(DefaultLang)) {
  ServerGUID = VoiceServerGUID();
  FCheckProgressTimer = new QTimer(this);
  FCheckProgressTimer->setInterval(1000);
  connect(FCheckProgressTimer, &QTimer::timeout, this, [this] { CheckProgressTimerTimer(); });
  FClient = std::make_unique<TCSP_Client>();
  // The CSP client calls back into this object; each handler only forwards to a member, so the
  // routing is the same in every case.
  FClient->OnReceivedMessage = [this](const QString&, uint32_t Code, uint32_t Param,
                                      const QString& Text) {
    ClientReceivedMessage(Code, Param, Text);
  };
  FClient->OnConnected = [this] { ClientConnected(); };
  FClient->OnError = [this](TCSP_Error Error) { ClientError(Error); };
  FClient->OnLog = [this](const QString& Line) { ClientLog(Line); };
  FClient->OnDisconnected = [this] {
    // The server ended since it accepted us; the next request starts it again.
    FConnected = false;
  };
}

// The alive flag is cleared first, so a wait loop or callback chain that is still running on the
// stack returns instead of using this object.
TVoiceClient::~TVoiceClient() {
  *FAlive = false;
  FConnected = false;
  if (FClient && FClient->Connected())
    FClient->Disconnect();
  FClient.reset();
}

// The voice client's own lines, for a developer: debug lines, off unless QT_LOGGING_RULES turns
// them on ("nodewise.voice.debug=true"); the protocol's lines are those of "nodewise.ipc".
Q_LOGGING_CATEGORY(lcVoice, "nodewise.voice", QtInfoMsg)

void TVoiceClient::DoLog(const QString& Line) {
  // The line goes to the logging category and to OnLog only when callbacks are enabled.
  qCDebug(lcVoice).noquote() << Line;
  if (EnableCallbacks && OnLog)
    OnLog(Line);
}

void TVoiceClient::ClientLog(const QString& Line) {
  if (EnableCallbacks && OnCSP_Log)
    OnCSP_Log(Line);
}

// Turns a problem kind and its detail into a sentence for the user, with the detail being a path,
// language or server error code depending on the kind.
QString TVoiceClient::ProblemText(TVoiceProblem Problem, const QString& Detail) {
  switch (Problem) {
  case TVoiceProblem::vpNone:
    return {};
  case TVoiceProblem::vpServerMissing:
    return QStringLiteral("Speech is not available: the voice server program %1 cannot be found "
                          "or cannot be run.")
        .arg(Detail);
  case TVoiceProblem::vpServerNotStarted:
    return QStringLiteral("Speech is not available: the voice server %1 was started but did not "
                          "answer.")
        .arg(Detail);
  case TVoiceProblem::vpServerLost:
    return QStringLiteral("The voice server stopped while it was speaking.");
  case TVoiceProblem::vpNoCatalogue:
    return QStringLiteral("Speech is not available: the voice server sent no list of voices.");
  case TVoiceProblem::vpNoVoice:
    return QStringLiteral("There is no voice for %1.").arg(Detail);
  // Known server error codes get their own sentence; any other code is shown in parentheses, e.g.
  // "ERR_X" gives "could not speak the text (ERR_X)".
  case TVoiceProblem::vpRequestFailed:
    if (Detail == QLatin1String("ERR_Invalid_Voice"))
      return QStringLiteral("There is no voice for this language.");
    if (Detail == QLatin1String("ERR_Invalid_Output") ||
        Detail == QLatin1String("ERR_SAPI5_CannotCreateFileStream"))
      return QStringLiteral("The sound file cannot be written there.");
    if (Detail == QLatin1String("ERR_Text_Too_Long"))
      return QStringLiteral("The text is too long to be spoken.");
    if (Detail == QLatin1String("ERR_Invalid_Configuration"))
      return QStringLiteral("The voice server cannot read its configuration.");
    return QStringLiteral("The voice server could not speak the text (%1).").arg(Detail);
  // For an audio file problem the detail is already the message.
  case TVoiceProblem::vpAudioFile:
    return Detail;
  }
  return Detail;
}

void TVoiceClient::Problem(TVoiceProblem Kind, const QString& Detail) {
  FLastProblem = Kind;
  FLastProblemText = ProblemText(Kind, Detail);
  DoLog(QStringLiteral("Problem: ") + FLastProblemText);
  if (EnableCallbacks && OnProblem)
    OnProblem(Kind, FLastProblemText);
}

void TVoiceClient::ClearProblem() {
  FLastProblem = TVoiceProblem::vpNone;
  FLastProblemText.clear();
  FLastRequestError.clear();
}

// Each field is filled only when empty, so values set by the caller win over every default.
void TVoiceClient::InitDefaults() {
  TMachineSettings settings;
  if (DefaultLang.isEmpty()) {
    DefaultLang = settings.ReadString(MachineKey_Talkhub, MachineValue_Locale).trimmed();
    if (DefaultLang.isEmpty())
      DefaultLang = QStringLiteral("it-IT");
  }
  if (ClientName.isEmpty()) {
    ClientName = QCoreApplication::applicationName();
    if (ClientName.isEmpty())
      ClientName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  }
  if (ClientVersion.isEmpty()) {
    ClientVersion = QStringLiteral(NW_VERSION_STRING).trimmed();
    if (ClientVersion.isEmpty())
      ClientVersion = QStringLiteral("1.0.0.0");
  }
  // The server path is looked for in this order: the NW_TALKHUB_PROGRAM environment variable, the
  // machine setting, then "talkhub" in the application's own folder.
  if (ServerFullPath.isEmpty())
    ServerFullPath = qEnvironmentVariable("NW_TALKHUB_PROGRAM");
  if (ServerFullPath.isEmpty())
    ServerFullPath = settings.ReadPath(MachineKey_Talkhub, MachineValue_FullPath);
  if (ServerFullPath.isEmpty())
    ServerFullPath =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("talkhub"));
}

void TVoiceClient::CreateRandomGUID() {
  FClient->SetGUID(QString());
}

bool TVoiceClient::ServerAlive() const {
  return IsInstanceRunning(ServerGUID);
}

// Returns whether the connect was sent; acceptance arrives later through ClientConnected.
bool TVoiceClient::Connect() {
  InitDefaults();
  if (!FClient->Initialized())
    CreateRandomGUID();
  FClient->SetServerGUID(ServerGUID);
  FClient->ClientName = ClientName;
  FClient->ClientVersion = ClientVersion;
  FClient->ServerFullPath = ServerFullPath;
  // The connect wait looks once a second whether the started program still runs; the start
  // limit bounds the whole wait.
  FClient->TimeOut = 1000;
  // The start limit is at least one second, so a ServerStartLimitMs of 0 gives 1000.
  FClient->ServerStartLimit = uint32_t(std::max(1000, ServerStartLimitMs));
  FClient->WaitForServer = WaitForServerStart;
  FConfiguredServerPath = ServerFullPath;
  FParams->SetLocale(DefaultLang);
  if (FParams->Language().isEmpty())
    FParams->SetLanguage(DefaultLang);
  DoLog(QStringLiteral("Connecting"));
  if (!ServerAlive()) {
    // A program that cannot run would only be found out by the start limit: say so now.
    const QFileInfo program(ServerFullPath);
    if (!program.isFile() || !program.isExecutable()) {
      Problem(TVoiceProblem::vpServerMissing, ServerFullPath);
      if (EnableCallbacks && OnError)
        OnError(CSP_Error_ServerNotRunning);
      return false;
    }
  }
  // The flag is copied because a callback run inside the connect may destroy this client.
  const std::shared_ptr<bool> alive = FAlive;
  const bool sent = FClient->Connect();
  if (!*alive)
    return false;
  return sent;
}

// Connects and runs the event loop until the catalogue arrives, an error is reported, the client
// is destroyed or TimeoutMs passes.
bool TVoiceClient::ConnectAndWaitForCatalogue(int TimeoutMs) {
  const bool wasAutomatic = Automatic;
  Automatic = true;
  bool failed = false;
  // OnError is wrapped for the wait so that an error ends the loop while the caller's handler
  // still runs; the handler and Automatic are put back afterwards.
  const std::function<void(TCSP_Error)> previous = OnError;
  OnError = [&failed, previous](TCSP_Error e) {
    failed = true;
    if (previous)
      previous(e);
  };
  const std::shared_ptr<bool> alive = FAlive;
  // A client connected already is not told again that it is: ask for the catalogue here. Any
  // other asks as its connect is accepted.
  const bool wasConnected = FConnected;
  const bool sent = Connect();
  if (!*alive)
    return false;
  // A connection already accepted gets no new connected call, so DoConnected would not ask for the
  // catalogue for it.
  if (sent && wasConnected && !HasCatalogue())
    QueryVoices();
  QDeadlineTimer deadline(TimeoutMs);
  while (sent && !failed && !HasCatalogue() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (!*alive)
      return false;
  }
  OnError = previous;
  Automatic = wasAutomatic;
  // A problem already recorded, e.g. a missing program, is kept; otherwise the failure is named by
  // whether the server ever accepted the connection.
  if (!HasCatalogue() && FLastProblem == TVoiceProblem::vpNone) {
    if (!FConnected)
      Problem(TVoiceProblem::vpServerNotStarted, ServerFullPath);
    else
      Problem(TVoiceProblem::vpNoCatalogue, QString());
  }
  return HasCatalogue();
}

// Runs once per connection: a repeat connected call is ignored until a disconnect clears
// FConnected.
void TVoiceClient::ClientConnected() {
  if (FConnected)
    return;
  DoLog(QStringLiteral("Connected"));
  FConnected = true;
  const QString reported = FClient->ServerFullPath;
  const QString configured = FConfiguredServerPath;
  // A path that does not resolve, e.g. a missing file, falls back to the path as given, so two
  // such paths compare as plain text.
  const auto canonical = [](const QString& Path) {
    const QString c = QFileInfo(Path).canonicalFilePath();
    return c.isEmpty() ? Path : c;
  };
  if (!configured.isEmpty() && !reported.isEmpty() &&
      canonical(configured) != canonical(reported)) {
    // Another program answers: start the configured one with our GUID; it hands the GUID over to
    // the running server, which reads its voices again and answers with the ready message.
    DoLog(QStringLiteral("Starting Talkhub from ") + configured);
    const QFileInfo info(configured);
    // When the configured program starts, DoConnected is left to the ready message; if it cannot
    // start, the client keeps going with the server that answered.
    if (info.isFile() && info.isExecutable() &&
        QProcess::startDetached(configured, {FClient->GUID()}, info.absolutePath()))
      return;
  }
  DoConnected();
}

void TVoiceClient::DoConnected() {
  if (EnableCallbacks && OnConnected) {
    const std::shared_ptr<bool> alive = FAlive;
    OnConnected();
    if (!*alive)
      return;
  }
  // With Automatic set, the catalogue is asked for only while none is held, so a reconnect keeps
  // the present one.
  if (Automatic && !HasCatalogue())
    QueryVoices();
}

// Only the start-related errors record a problem; every error still reaches OnError.
void TVoiceClient::ClientError(TCSP_Error Error) {
  DoLog(QStringLiteral("Client Error"));
  switch (Error) {
  case CSP_Error_ServerNotRunning:
    Problem(TVoiceProblem::vpServerMissing, ServerFullPath);
    break;
  case CSP_Error_ServerNotResponding:
  case CSP_Error_Timeout:
    Problem(TVoiceProblem::vpServerNotStarted, ServerFullPath);
    break;
  default:
    break;
  }
  if (EnableCallbacks && OnError)
    OnError(Error);
}

void TVoiceClient::ClientReceivedMessage(uint32_t Code, uint32_t Param, const QString& Text) {
  switch (Code) {
  case VC_Msg_Catalogue:
    ReceivedQueryInfo(Text);
    break;
  case VC_Msg_Request:
    ReceivedReply(Text);
    break;
  case VC_Msg_Status:
    // While a say request is unanswered, status and position messages are dropped, so the Speaking
    // status Say set locally is not replaced by reports sent before the server took the new text.
    if (!AwaitingSayReply())
      SetStatus(VoiceStatusFromWire(Param), false);
    break;
  case VC_Msg_Position:
    if (!AwaitingSayReply())
      SetPosition(Param);
    break;
  case VC_Msg_Ready:
    // A new server: nothing the old one was asked will be answered.
    FPendingReplies.clear();
    DoConnected();
    break;
  default:
    break;
  }
}

void TVoiceClient::ReceivedQueryInfo(const QString& Text) {
  DoLog(QStringLiteral("Received QueryInfo"));
  // A catalogue that does not parse leaves FCatalogue null, and the info callback is not called.
  FCatalogue = TVoiceCatalogue::Parse(Text);
  if (!FCatalogue)
    return;
  // A server that could not read its files says so in the catalogue: the user hears of the
  // fault, not of languages without voices.
  if (Text.contains(QLatin1String("<error>"))) {
    if (const TXMLDocumentPtr doc = LoadXMLFromString(Text)) {
      const QString code = GetChildText(doc->child("VoiceMgr").child("error"), "code", xtkText);
      if (!code.isEmpty())
        Problem(TVoiceProblem::vpRequestFailed, code);
    }
  }
  // Selects the first language; the voice is reset to that language's first voice only when the
  // language index changes.
  SelectLanguageByIndex(0);
  if (EnableCallbacks && OnReceivedInfo)
    OnReceivedInfo();
}

namespace {

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A reply later than this was lost (the server went and another came): it is no longer awaited.
constexpr std::int64_t ReplyLostMs = 5000;

} // namespace

// Replies older than ReplyLostMs are dropped from the front first, since the list is in sending
// order.
bool TVoiceClient::AwaitingSayReply() {
  const std::int64_t now = NowMs();
  while (!FPendingReplies.empty() && now - FPendingReplies.front().SentMs > ReplyLostMs)
    FPendingReplies.pop_front();
  return std::any_of(FPendingReplies.begin(), FPendingReplies.end(),
                     [](const TPendingReply& r) { return r.Say; });
}

// Replies are matched to requests by order only: each reply removes the oldest pending entry.
void TVoiceClient::ReceivedReply(const QString& Text) {
  if (!FPendingReplies.empty())
    FPendingReplies.pop_front();
  // Replies carry nothing a client needs on success; a refusal is worth telling the user.
  const TXMLDocumentPtr reply = LoadXMLFromString(Text);
  if (!reply)
    return;
  const pugi::xml_node root = reply->child("Talkhub");
  // A result of "0" marks a refusal; any other result, or none at all, is taken as success.
  if (GetChildText(root, "result", xtkText) != QLatin1String("0"))
    return;
  FLastRequestError = GetChildText(root.child("error"), "code", xtkText);
  Problem(TVoiceProblem::vpRequestFailed, FLastRequestError);
}

// Sends a message and keeps track of requests still waiting for a reply; returns whether the CSP
// client sent it.
bool TVoiceClient::MessageToServer(uint32_t Code, const QString& Text) {
  const std::shared_ptr<bool> alive = FAlive;
  // With no connection and no running server, a missing or non-executable program fails at once
  // with a problem rather than waiting out the start limit.
  if (!FClient->Connected() && !ServerAlive()) {
    const QFileInfo program(FClient->ServerFullPath);
    if (!program.isFile() || !program.isExecutable()) {
      Problem(TVoiceProblem::vpServerMissing, FClient->ServerFullPath);
      return false;
    }
  }
  // Recorded before sending: the reply may come while the message is being delivered.
  FClient->WaitForServer = WaitForServerStart;
  const std::uint64_t id = ++FNextRequestId;
  // Only requests expect a reply; the entry is marked as a say when Say is the caller.
  if (Code == VC_Msg_Request)
    FPendingReplies.push_back({id, FSendingSay, NowMs()});
  const bool sent = FClient->MessageToServer(Code, 0, Text);
  if (!*alive)
    return false;
  // A message that was not sent will get no reply, so its entry is removed by id.
  if (!sent) {
    FPendingReplies.erase(std::remove_if(FPendingReplies.begin(), FPendingReplies.end(),
                                         [id](const TPendingReply& r) { return r.Id == id; }),
                          FPendingReplies.end());
  }
  return sent;
}

void TVoiceClient::QueryVoices() {
  DoLog(QStringLiteral("Queryvoices"));
  MessageToServer(VC_Msg_Catalogue, QString());
}

void TVoiceClient::TerminateTalkhub() {
  MessageToServer(VC_Msg_Terminate, QString());
}

void TVoiceClient::Disconnect() {
  DoLog(QStringLiteral("Disconnecting"));
  if (FClient->Connected())
    FClient->Disconnect();
  FConnected = false;
}

// ---- Speech ----

void TVoiceClient::Say(const QString& GivenText, bool PlayInQueue) {
  DoLog(QStringLiteral("Say: ") + Quoted(GivenText) + QStringLiteral(" (queue=") +
        (PlayInQueue ? QStringLiteral("-1") : QStringLiteral("0")) + QLatin1Char(')'));
  // An empty text sends nothing and leaves the status unchanged.
  if (GivenText.isEmpty())
    return;
  // Whether the lexicon was used is kept so that SetPosition maps positions back only for the text
  // it changed.
  FLexiconApplied = LexiconManager && LexiconManager->Enabled;
  const QString Text =
      FLexiconApplied ? LexiconManager->Transform(FParams->Language(), GivenText) : GivenText;
  FLastRequestError.clear();
  const std::shared_ptr<bool> alive = FAlive;
  SetStatus(VC_Status_Speaking, false);
  if (!*alive)
    return;
  FParams->Command = PlayInQueue ? QStringLiteral("say_queue") : QStringLiteral("say");
  // Every line break reaches the server as CR LF and positions count in that text: send it so,
  // and keep where each of its characters came from.
  QString sent;
  // Each character of the sent text records its index in Text: "a\nb" becomes "a\r\nb" with table
  // [0,1,1,2], so server position 3 maps to original position 2.
  sent.reserve(Text.size() + 16);
  FSentToOriginal.clear();
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const QChar c = Text.at(i);
    if (c == QLatin1Char('\r') && i + 1 < Text.size() && Text.at(i + 1) == QLatin1Char('\n')) {
      sent += QStringLiteral("\r\n");
      FSentToOriginal.push_back(uint32_t(i));
      FSentToOriginal.push_back(uint32_t(i + 1));
      ++i;
    } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      sent += QStringLiteral("\r\n");
      FSentToOriginal.push_back(uint32_t(i));
      FSentToOriginal.push_back(uint32_t(i));
    } else {
      sent += c;
      FSentToOriginal.push_back(uint32_t(i));
    }
  }
  // Equal lengths mean every line break was already CR LF, so positions need no mapping and the
  // table is left empty.
  if (sent.size() == Text.size())
    FSentToOriginal.clear();
  // The length of the text after the lexicon is applied, used as the whole when progress is given
  // as a percentage.
  FSayTextLength = int(Text.size());
  FParams->Text = sent;
  // Only a direct say, not a queued one, marks its pending reply as one that holds back status and
  // position messages.
  FSendingSay = !PlayInQueue;
  const bool delivered = MessageToServer(VC_Msg_Request, FParams->AsXML());
  if (!*alive)
    return;
  FSendingSay = false;
  // A request that could not be sent will never end, so the status goes back to Idle.
  if (!delivered)
    SetStatus(VC_Status_Idle, false);
}

void TVoiceClient::Stop() {
  DoLog(QStringLiteral("Stop"));
  FParams->Command = QStringLiteral("stop");
  const std::shared_ptr<bool> alive = FAlive;
  // SamePrevious is true here, so the previous status also becomes Idle.
  SetStatus(VC_Status_Idle, true);
  if (!*alive)
    return;
  // Nothing to stop when no server runs; do not start one for it.
  if (ServerAlive())
    MessageToServer(VC_Msg_Request, FParams->AsXML());
}

// Logs every call, but changes nothing and calls nothing when the status is unchanged.
void TVoiceClient::SetStatus(TVoiceStatus NewStatus, bool SamePrevious) {
  DoLog(QStringLiteral("Status Change: ") + QString::number(NewStatus));
  if (NewStatus == FStatus)
    return;
  FPrevStatus = SamePrevious ? NewStatus : FStatus;
  FStatus = NewStatus;
  // Each status change resets the position to 0.
  FPosition = 0;
  if (EnableCallbacks && OnStatusChange)
    OnStatusChange(NewStatus);
}

void TVoiceClient::SetPosition(uint32_t P) {
  DoLog(QStringLiteral("Position Change (TH): ") + QString::number(P));
  // Positions beyond the table, and position 0, are passed on unchanged.
  if (P >= 1 && !FSentToOriginal.empty() && P <= FSentToOriginal.size())
    P = FSentToOriginal[P - 1] + 1;
  // The lexicon result is kept at 1 or more, so a position never maps to 0.
  if (P >= 1 && FLexiconApplied && LexiconManager)
    P = uint32_t(std::max(1, LexiconManager->GetOriginalPos(int(P))));
  FPosition = P;
  // While a sound file is being made, progress follows the position and stops at 99: with 200
  // characters, position 101 gives 50.
  if (ProgressPhase == pp_CreateWav && FCheckProgressTimer->isActive() && FSayTextLength > 0)
    WavProgress(int(std::min<int64_t>(99, int64_t(P - 1) * 100 / FSayTextLength)));
  if (EnableCallbacks && OnPositionChange)
    OnPositionChange(P);
}

// Runs the event loop until the status leaves the talking state; returns wrDestroyed when the
// client is destroyed during the wait.
TVoiceClient::TWaitResult TVoiceClient::WaitUntilTalkEnd() {
  DoLog(QStringLiteral("Waiting for the end of speech"));
  const std::shared_ptr<bool> alive = FAlive;
  QElapsedTimer sinceCheck;
  sinceCheck.start();
  while (IsTalking()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (!*alive)
      return TWaitResult::wrDestroyed;
    // The server process is looked for every ServerCheckIntervalMs; when it is gone the status is
    // set to Idle, which ends the loop, and the loss is recorded as a problem.
    if (IsTalking() && sinceCheck.elapsed() >= ServerCheckIntervalMs) {
      sinceCheck.restart();
      if (!ServerAlive()) {
        // Nobody will ever report the end.
        FConnected = false;
        SetStatus(VC_Status_Idle, false);
        if (!*alive)
          return TWaitResult::wrDestroyed;
        Problem(TVoiceProblem::vpServerLost, QString());
      }
    }
  }
  DoLog(QStringLiteral("Speech has ended"));
  return TWaitResult::wrDone;
}

void TVoiceClient::SetVoice(const QString& Voice) {
  FParams->Voice = Voice;
  DoLog(QStringLiteral("SetVoice: ") + Voice);
}

void TVoiceClient::ResetVoiceParams() {
  FParams->Reset();
}

// An empty language with index -1 makes the next selection count as a change, so the voice is
// reset then.
void TVoiceClient::ForgetLastLanguage() {
  FParams->SetLanguage(QString());
  FParams->LangIndex = -1;
}

bool TVoiceClient::GetScan() const {
  return FParams->Scan;
}

void TVoiceClient::SetScan(bool Value) {
  FParams->Scan = Value;
}

int TVoiceClient::GetVolume() const {
  return FParams->Volume();
}

int TVoiceClient::GetSpeed() const {
  return FParams->Speed();
}

int TVoiceClient::GetPitch() const {
  return FParams->Pitch();
}

// While speaking, the new value is sent at once; otherwise it goes out with the next request's
// XML. The speed and pitch setters work the same way.
void TVoiceClient::SetVolume(int Value) {
  FParams->SetVolume(Value);
  if (FStatus == VC_Status_Speaking) {
    FParams->Command = QStringLiteral("volume");
    MessageToServer(VC_Msg_Request, FParams->AsXML());
  }
}

void TVoiceClient::SetSpeed(int Value) {
  FParams->SetSpeed(Value);
  if (FStatus == VC_Status_Speaking) {
    FParams->Command = QStringLiteral("speed");
    MessageToServer(VC_Msg_Request, FParams->AsXML());
  }
}

void TVoiceClient::SetPitch(int Value) {
  FParams->SetPitch(Value);
  if (FStatus == VC_Status_Speaking) {
    FParams->Command = QStringLiteral("pitch");
    MessageToServer(VC_Msg_Request, FParams->AsXML());
  }
}

// ---- Catalogue ----

bool TVoiceClient::HasCatalogue() const {
  return FCatalogue != nullptr;
}

QString TVoiceClient::CatalogueXML() const {
  return FCatalogue ? FCatalogue->Text() : QString();
}

int TVoiceClient::GetNumLanguages() const {
  return FCatalogue ? FCatalogue->Count() : 0;
}

QString TVoiceClient::GetLanguageName(int Index) const {
  return FCatalogue ? FCatalogue->Name(Index, FParams->LocaleLang(), FParams->LocaleCountry())
                    : QString();
}

QString TVoiceClient::GetLanguageCode(const QString& Language) const {
  return FCatalogue ? FCatalogue->CodeOfName(Language) : QString();
}

QString TVoiceClient::GetLanguageCodeByIndex(int Index) const {
  return FCatalogue ? FCatalogue->Code(Index) : QString();
}

// An out-of-range index, or no catalogue, leaves the selection as it is.
void TVoiceClient::SelectLanguageByIndex(int Index) {
  if (!FCatalogue || Index < 0 || Index >= FCatalogue->Count())
    return;
  const int previous = FParams->LangIndex;
  FParams->SetLanguage(FCatalogue->Code(Index));
  FParams->LangIndex = Index;
  if (Index != previous && GetNumVoices() > 0)
    SelectVoiceByIndex(0);
}

// Only an exact listed code changes the selection: for "it-CH" with no CH entry, CountryOf finds
// the default country but IndexOfCode still gives -1.
void TVoiceClient::SelectLanguageByCode(const QString& IntCode) {
  if (!FCatalogue)
    return;
  const QString lang = IntCode.mid(0, 2);
  const QString country = IntCode.mid(3, 2);
  const pugi::xml_node node = FCatalogue->CountryOf(lang, country);
  if (!node)
    return;
  const int index = FCatalogue->IndexOfCode(lang + QLatin1Char('-') + country);
  if (index < 0)
    return;
  const QString previous = FParams->Language();
  FParams->SetLanguage(FCatalogue->Code(index));
  FParams->LangIndex = index;
  if (FParams->Language() != previous && GetNumVoices() > 0)
    SelectVoiceByIndex(0);
}

void TVoiceClient::SelectLanguageByName(const QString& Name) {
  if (!FCatalogue)
    return;
  int index = -1;
  QString code;
  // The name is looked for only among descriptions in the interface language, and LangIndex takes
  // the index FindLocaleName counts in that list.
  if (!FCatalogue->FindLocaleName(Name, FParams->LocaleLang(), index, code))
    return;
  const QString previous = FParams->Language();
  FParams->SetLanguage(code);
  FParams->LangIndex = index;
  if (code != previous && GetNumVoices() > 0)
    SelectVoiceByIndex(0);
}

int TVoiceClient::GetCurrentLanguageIndex() const {
  return FParams->LangIndex;
}

QString TVoiceClient::GetCurrentLanguageName() const {
  return FParams->Language();
}

QString TVoiceClient::GetCurrentLanguageNameInLocale() const {
  if (!FCatalogue)
    return {};
  // CountryOf falls back to the language's default country, so a code whose country is not listed
  // shows that country's name; with no match, index -1 gives an empty name.
  const int index = FCatalogue->IndexOfCountry(
      FCatalogue->CountryOf(FParams->LanguageLang(), FParams->LanguageCountry()));
  return FCatalogue->Name(index, FParams->LocaleLang(), FParams->LocaleCountry());
}

QString TVoiceClient::GetTestMessage() const {
  return GetTestMessageByIndex(FParams->LangIndex);
}

QString TVoiceClient::GetTestMessageByIndex(int Index) const {
  return FCatalogue ? FCatalogue->TestMessage(Index) : QString();
}

int TVoiceClient::GetNumVoices() const {
  // Rebuilds the voice list from the catalogue on every call.
  return FCatalogue ? int(FCatalogue->VoiceNames(FParams->Language()).size()) : 0;
}

QString TVoiceClient::GetVoiceName(int Index) const {
  return FCatalogue ? FCatalogue->VoiceNames(FParams->Language()).value(Index) : QString();
}

// An index with no name, or with an empty alias, leaves the voice as it is.
void TVoiceClient::SelectVoiceByIndex(int Index) {
  const QString name = GetVoiceName(Index);
  if (name.isEmpty())
    return;
  FParams->Voice = name;
  FParams->VoiceIndex = Index;
}

void TVoiceClient::SelectVoiceByName(const QString& Name) {
  if (!FCatalogue)
    return;
  const QStringList names = FCatalogue->VoiceNames(FParams->Language());
  const int index = int(names.indexOf(Name));
  if (index >= 0 && !Name.isEmpty()) {
    FParams->Voice = Name;
    FParams->VoiceIndex = index;
  }
}

int TVoiceClient::GetCurrentVoiceIndex() const {
  return FParams->VoiceIndex;
}

QString TVoiceClient::GetCurrentVoiceName() const {
  return FParams->Voice;
}

QString TVoiceClient::GetGender(const QString& Voice) const {
  return FCatalogue ? GetChildText(FCatalogue->VoiceByAlias(Voice), "gender", xtkBoth) : QString();
}

QString TVoiceClient::GetVendor(const QString& Voice) const {
  return FCatalogue ? GetChildText(FCatalogue->VoiceByAlias(Voice), "vendor", xtkBoth) : QString();
}

bool TVoiceClient::IsLoquendo(const QString& Voice) const {
  return GetVendor(Voice).toLower() == QLatin1String("loquendo");
}

bool TVoiceClient::IsMultiLanguage(const QString& Voice) const {
  return FCatalogue && GetChildText(FCatalogue->VoiceByAlias(Voice), "multilanguage", xtkBoth) ==
                           QLatin1String("1");
}

bool TVoiceClient::IsEmotional(const QString& Voice) const {
  return FCatalogue &&
         GetChildText(FCatalogue->VoiceByAlias(Voice), "emotional", xtkBoth) == QLatin1String("1");
}

void TVoiceClient::GetLanguageNames(QStringList& List) const {
  List.clear();
  for (int i = 0; i < GetNumLanguages(); ++i)
    List << GetLanguageName(i);
}

void TVoiceClient::GetLanguageCodes(QStringList& List) const {
  List.clear();
  for (int i = 0; i < GetNumLanguages(); ++i)
    List << GetLanguageCodeByIndex(i);
}

void TVoiceClient::GetVoicesNames(QStringList& List) {
  List.clear();
  // Re-selecting the current code refreshes LangIndex; since the code is unchanged, the chosen
  // voice is kept.
  SelectLanguageByCode(FParams->Language());
  for (int i = 0; i < GetNumVoices(); ++i)
    List << GetVoiceName(i);
}

// True only when the exact code is an entry and at least one voice is listed for it.
bool TVoiceClient::HasVoiceFor(const QString& Code) const {
  return FCatalogue && FCatalogue->IndexOfCode(Code) >= 0 &&
         !FCatalogue->VoiceNames(Code).isEmpty();
}
