#include "EditorSuite.h"

#include "mod_CSP_Server.h"
#include "mod_SuiteApp.h"

#include <QLoggingCategory>
#include <QTimer>

TEditorSuite::TEditorSuite(THooks Hooks, const QString& ConfigFile)
    : FHooks(std::move(Hooks)), FApp(std::make_unique<TSuiteApp>()) {
  FApp->AppID = QLatin1String(EditorSuiteAppID);
  FApp->ConfigFile = ConfigFile;
  FApp->OnLog = [](const QString& Line) { qCDebug(lcSuite, "%s", qPrintable(Line)); };
  FApp->OnMasterFound = [] {
    qCInfo(lcSuite, "another process holds the editor's place in the suite; staying out of it");
  };
  // The editor runs on its own when the controller is away; it is never ended by the suite.
  FApp->OnEndApplication = [] {};
  // Messages are taken and acknowledged; the editor has no use for their content yet.
  FApp->OnMessage = [](TSuiteMessage& Msg) {
    qCInfo(lcSuite, "message of type %d with %d attachments from %s", Msg.MessageType(),
           Msg.AttachmentCount(), qPrintable(Msg.SenderName()));
  };
  FApp->OnWakeUp = [this] {
    if (FHooks.WakeUp)
      FHooks.WakeUp();
  };
  // The question to the user runs its own event loop: not inside the message handler.
  FApp->OnShutdown = [this] { QTimer::singleShot(0, FApp.get(), [this] { ShutdownRequested(); }); };
  FApp->Start();
}

TEditorSuite::~TEditorSuite() = default;

bool TEditorSuite::Active() const {
  return FApp->Server().Running();
}

void TEditorSuite::ShutdownRequested() {
  if (FShuttingDown || !FHooks.CloseAsking)
    return;
  FShuttingDown = true;
  const bool closed = FHooks.CloseAsking();
  FShuttingDown = false;
  if (!closed) {
    FApp->CancelShutdown();
    return;
  }
  // Leaving the suite now tells the controller the shutdown is done, without waiting for the
  // rest of the program's ending.
  FApp->Stop();
  FApp->Server().ReleaseInstance();
}
