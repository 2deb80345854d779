#pragma once

// TTalkhubModule, the voice server's core without a window: it starts the logger, creates the
// voice manager, reads the engine configuration, owns the protocol server on the server's public
// GUID, and connects the three. Client messages become voice manager calls; the manager's
// replies, status and position changes become messages to clients.
//
// Who hears what:
//   - a reply (0xDEAC02) goes to the client that sent the request;
//   - status (0xDEAC03) and positions (0xDEAC04) go to the client of the most recent request of
//     any kind (LastGUID);
//   - the client whose speech lost its feedback hears status 2 once: at the next status change
//     after another client sent a request (LastGUIDSpeak), or at once when another client's "say"
//     stops its speech; the status 0 of that stop is not passed to the new speaker, which counts
//     itself speaking already;
//   - the feedback moves to a speaking client only once its text has reached an engine: a "say"
//     or "say_queue" that is refused leaves the speech in progress with its client, and the
//     refused client gets status 0 (unless its own speech goes on); a "say_queue" behind another
//     client's speech takes the feedback when the text before it has ended, and that client then
//     hears status 0;
//   - a status 0 or 2 that finds the client's ring full is kept and sent again every 20 ms until
//     there is room.
//
// When the process ends: about 10 ms after a terminate request (0xDEAC05); about 10 ms after the
// last client has left, unless the engine configuration says service="1"; at once (exit code 1,
// no clean-up) when its own program file has disappeared. A client that ends without saying
// goodbye has left too: every second the module looks whether each client still holds its
// instance count, and treats a client that does not as disconnected.
//
// Calling order: construct (which reads the settings and the engine configuration), FirstInit
// (which loads the engines and then starts the server), run the event loop. All handlers run on
// the main thread.

#include <TSQLocale.h>
#include <TVoiceManager.h>
#include <mod_CSP_Protocol.h>
#include <mod_CSP_Server.h>
#include <mod_Logger.h>
#include <mod_VoiceCommon.h>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

// The init message text: client GUID, the separator "-@@@-", configuration text.
QString JoinInitText(const QString& GUID, const QString& Text);
// Cuts at the first separator: GUID before it, the rest in Text; without one GUID is empty and
// Text unchanged.
void SplitInitText(const QString& Init, QString& GUID, QString& Text);

// Init message codes (Param1): read the engines again and tell the client; show the window.
constexpr uint32_t TH_Init_Reload = 1;
constexpr uint32_t TH_Init_ShowWindow = 2;

// Where the module finds its files and how it is reached; the defaults are those of the
// program.
struct TTalkhubSetup {
  QString ProgramDir;  // the server's folder; empty: the running program's
  QString ProgramFile; // watched for disappearance; empty: the running program
  QString ServerGUID = TalkhubServerGUID;
  QString CommandLineGUID;   // the first command-line parameter, handed to a running master
  bool ShowSettings = false; // --settings: a running master is asked to show its window
  TVoiceManager::TEngineFactory EngineFactory;
};

class TTalkhubModule : public QObject {
  Q_OBJECT
public:
  explicit TTalkhubModule(const TTalkhubSetup& Setup = TTalkhubSetup(), QObject* AOwner = nullptr);
  ~TTalkhubModule() override;

  // Starts the protocol server once the engines are loaded and the catalogue is built.
  void FirstInit();

  // The per-user settings file of the server: which language-country pairs the user withdrew
  // ([Languages], key "ll-CC", "0" withdrawn).
  static QString StatusFileName();

  bool AsService = false;
  static constexpr int llNormal = 1, llDetails = 2, llVoiceMgr = 3, llFeedback = 4, llCSP_Svr = 5;
  QString LastGUID;
  QString LastGUIDSpeak;
  uint32_t LastAliveCounterIn = 0, LastAliveCounterOut = 0;
  std::unique_ptr<TVoiceManager> VoiceManager;
  QString enginesXML;
  std::unique_ptr<TLanguagesList> LangList;
  std::unique_ptr<TVoicesList> VoicesList;
  std::unique_ptr<TLogger> Logger;
  TCSP_Server* Server = nullptr;
  TSQLocale Locale;

  // For the control panel: the language list was refilled, the client list changed, and the two
  // queue loads with their alive flags (every 100 ms while SetQueueMonitor is on).
  std::function<void()> OnLanguagesChanged;
  std::function<void()> OnClientsChanged;
  std::function<void(const TCSP_Load& In, int AliveIn, const TCSP_Load& Out, int AliveOut)>
      OnQueueLoad;
  // While the control panel is shown the server stays, clients or not; when it is hidden again
  // without clients (and not as a service) the server ends as when the last client leaves.
  void SetHeldOpen(bool Held);
  // A second start with --settings asks this server to show its window.
  std::function<void()> OnShowWindow;
  // The user offers (true) or withdraws a pair of LangList; written to the status file, so that
  // the catalogue sent to clients from now on leaves a withdrawn pair out.
  void SetLanguageEnabled(int Index, bool Enabled);
  // The client whose ring the queue monitor shows.
  QString MonitoredClient;
  void SetQueueMonitor(bool On);

  // Refills LangList from the catalogue and the user's status file.
  void UpdateLanguages();
  // Connected clients that are still alive.
  int LiveClientCount() const;

  // Protocol server events.
  void ServerInitMessage(uint32_t Param1, const QString& Param2);
  void ServerMasterFound();
  void ServerNotify(TCSP_Notify Notify, const QString& GUID);
  void ServerServerReceivedMessage(const QString& GUID, uint32_t Param1, uint32_t Param2,
                                   const QString& Param3);
  void ServerError(TCSP_Error Error);
  void ServerLog(const QString& Line);
  // Voice manager events.
  void VoiceStatusChanged(TVoiceStatus Status);
  void VoicePositionChanged(uint32_t Position);
  void VoiceManagerLog(const QString& Line);

  void UpdateClientList();

private:
  void Log(const QString& Line, int Level);
  void SendToClient(const QString& GUID, uint32_t Code, uint32_t Param, const QString& Text);
  void CheckQueueTimer();
  void Tmr_KillTimer();
  void ClientGone(const QString& GUID, const QString& Text);
  void ReportConfigError();
  void ReadEnginesFile();
  void EndServer();
  void ReceivedRequest(const QString& GUID, const QString& Text);
  static QString RequestCommand(const QString& Text);
  void DropQueuedSpeakers(const QString& Except);
  void TextEnded();
  bool FlushPendingFinal(const QString& GUID);
  void RetryPendingFinals();

  TTalkhubSetup FSetup;
  QString FProgramDir;
  QString FProgramFile;
  QTimer* AutoKillTimer = nullptr;
  QTimer* CheckQueue = nullptr;
  QTimer* Tmr_Kill = nullptr;
  // Clients found dead that the protocol server still lists.
  QSet<QString> FGoneClients;
  // Set while a "say" is handed to the manager: the speaker whose speech it may stop.
  bool FHandingOver = false;
  bool FHandOverStarted = false;
  QString FPreviousSpeaker;
  QString FCurrentRequester;
  // Clients whose "say_queue" texts wait behind the speech in progress, in order.
  std::deque<QString> FQueuedSpeakers;
  // The last status 0 or 2 of a client whose ring was full, sent again until there is room.
  QHash<QString, uint32_t> FPendingFinal;
  QTimer* FPendingTimer = nullptr;
  QString FDrive;
  bool FHeldOpen = false;
  bool FTerminating = false; // a client asked the server to end
  QDateTime FStatusFileTime;
  qint64 FStatusFileSize = -1;
};
