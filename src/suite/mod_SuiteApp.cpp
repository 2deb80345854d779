/*
 * Implements the application side of the controller handshake on top of the communicator. Start
 * takes component 0 of the configuration as controller and hooks that component's client feedback
 * to ControllerFeedback, so a Ready feedback sets FReady once. It then signals ready, launches the
 * controller and asks to end, or goes on alone. ServerReceivedMessage lets the base class raise
 * OnSignal and handle messages first, then reacts to wake-up, hello and shutdown; the shutdown
 * sender it records is consumed by CancelShutdown.
 */
#include "mod_SuiteApp.h"

#include "MaxInstance.h"
#include "mod_CSP_Client.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

TSuiteApp::TSuiteApp(QObject* AOwner) : TSuiteCommunicator(AOwner) {}

bool TSuiteApp::Start() {
  TSuiteCommunicator::Start();
  // With an empty configuration there is no controller, and Start succeeds with nothing more to
  // do.
  const TSuiteComponent* controller = SuiteList().GetSuiteComponent(0);
  if (!controller)
    return true;
  FController = controller->Name;
  if (FController.compare(AppID, Qt::CaseInsensitive) == 0)
    return true;
  // Only Param1 of the feedback is used; ControllerFeedback ignores anything but Ready and any
  // Ready after the first.
  if (controller->Client)
    controller->Client->OnFeedbackMessage = [this](const QString&, uint32_t Param1, uint32_t,
                                                   const QString&) { ControllerFeedback(Param1); };
  if (IsInstanceRunning(controller->GUID)) {
    SignalTo(FController, SuiteSignal_Ready, 0);
    return true;
  }
  if (controller->Exe.isEmpty() || !QFileInfo(controller->Exe).isExecutable()) {
    DoLog(QStringLiteral("The controller ") + FController +
          QStringLiteral(" does not run and has no program: running on our own"));
    return true;
  }
  DoLog(QStringLiteral("Starting the controller ") + controller->Exe);
  // No pid is kept and nothing is awaited; returning false tells the caller this process should
  // not go on.
  QProcess::startDetached(controller->Exe, {AppID}, QFileInfo(controller->Exe).absolutePath());
  if (OnEndApplication)
    OnEndApplication();
  else
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
  return false;
}

void TSuiteApp::Shutdown() {
  if (OnShutdown)
    OnShutdown();
}

bool TSuiteApp::CancelShutdown() {
  // The asker is used once: after one cancel, a second goes to the controller.
  const QString to = FShutdownAsker.isEmpty() ? FController : FShutdownAsker;
  FShutdownAsker.clear();
  // Nothing is sent to ourselves, which happens when this application is the controller.
  if (to.isEmpty() || to.compare(AppID, Qt::CaseInsensitive) == 0) {
    DoLog(QStringLiteral("Shutdown cancelled; no controller to tell"));
    return false;
  }
  return SignalTo(to, SuiteSignal_CancelShutdown, 0);
}

void TSuiteApp::ControllerFeedback(uint32_t Param1) {
  // FReady is reset only when hello or wake-up switches controllers, so OnReady is raised once per
  // controller.
  if (Param1 != SuiteSignal_Ready || FReady)
    return;
  FReady = true;
  if (OnReady)
    OnReady();
}

void TSuiteApp::ServerReceivedMessage(const QString& GUID, uint32_t Param1, uint32_t Param2,
                                      const QString& Text) {
  TSuiteCommunicator::ServerReceivedMessage(GUID, Param1, Param2, Text);
  switch (Param1) {
  case SuiteSignal_WakeUp:
    if (OnWakeUp)
      OnWakeUp();
    [[fallthrough]];
  case SuiteSignal_Hello:
    // Only a component of the suite can be answered; anything else keeps the controller.
    if (const TSuiteComponent* c = SuiteList().GetSuiteComponent(Text.trimmed())) {
      // For a hello from the current controller, FReady is kept, so its next Ready feedback raises
      // nothing.
      if (c->Name.compare(FController, Qt::CaseInsensitive) != 0) {
        FController = c->Name;
        FReady = false;
        if (c->Client)
          c->Client->OnFeedbackMessage = [this](const QString&, uint32_t P1, uint32_t,
                                                const QString&) { ControllerFeedback(P1); };
      }
      SignalTo(FController, SuiteSignal_Ready, 0);
    }
    break;
  case SuiteSignal_Shutdown:
    // The refusal goes back to whoever asked, controller or not.
    if (const TSuiteComponent* c = SuiteList().GetSuiteComponent(Text.trimmed()))
      FShutdownAsker = c->Name;
    // When the sender is no component, FShutdownAsker keeps whatever it held, empty unless an
    // earlier request went uncancelled.
    Shutdown();
    break;
  default:
    break;
  }
}
