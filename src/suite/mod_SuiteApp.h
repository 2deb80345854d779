#pragma once

// An application of the suite under a controller: the first component of the configuration.
//
// Start: the communicator's Start; then, unless this application is the controller itself:
//   - the controller runs: it is told that this application is ready (signal 4); once the
//     controller has taken that signal, Ready is set and OnReady raised;
//   - the controller does not run and has a program: that program is started with this
//     application's ID as its one argument, in its own folder, and this application is asked to
//     end (Start returns false): the controller starts the suite's applications itself;
//   - the controller does not run and has no program: this application runs on its own.
// Received: wake up (3) raises OnWakeUp and then acts as hello; hello (7) makes its sender the
// controller and answers ready (4); shut down (5) raises OnShutdown. CancelShutdown tells the
// application that asked for the shutdown (the sender of the last 5, when it is a component of
// the suite; else the controller) that this application refused to shut down (6).

#include "mod_SuiteCommunicator.h"

class TSuiteApp : public TSuiteCommunicator {
  Q_OBJECT
public:
  explicit TSuiteApp(QObject* AOwner = nullptr);

  const QString& Controller() const { return FController; }
  bool Ready() const { return FReady; }
  TNotifyEvent OnReady;
  // Asked when the rules above want this application to end. Unset: the application quits.
  TNotifyEvent OnEndApplication;

  bool Start() override;
  void Shutdown();
  // Signal 6 to the asker of the shutdown (or the controller); false when there is none or it
  // could not be posted.
  bool CancelShutdown();

protected:
  void ServerReceivedMessage(const QString& GUID, uint32_t Param1, uint32_t Param2,
                             const QString& Text) override;

private:
  void ControllerFeedback(uint32_t Param1);
  QString FController;
  QString FShutdownAsker;
  bool FReady = false;
};
