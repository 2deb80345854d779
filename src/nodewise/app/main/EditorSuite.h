#pragma once

// The map editor as an application of the suite: it holds the TSuiteApp of the application ID
// "nodewise" and answers the controller. A wake-up restores the window and brings it to the
// front; a shutdown closes the window the way Exit does (asking the user, and saving on request)
// and, when the window stays open for any reason, tells the controller the shutdown was
// cancelled. Once the window has closed the editor leaves the suite at once, so the controller
// sees it gone.
//
// What the window gives it: the two hooks below. The editor joins the suite only when the suite
// configuration lists "nodewise"; a second process that finds the editor's server taken stays out
// of the suite (the editor's own single-instance guard decides which process is the editor).

#include <QString>

#include <functional>
#include <memory>

class TSuiteApp;

inline constexpr char EditorSuiteAppID[] = "nodewise";

class TEditorSuite {
public:
  struct THooks {
    // Restores the window from the task bar and brings it to the front.
    std::function<void()> WakeUp;
    // Closes the window as Exit does; false when it stays open (the user refused).
    std::function<bool()> CloseAsking;
  };

  // ConfigFile empty: the suite's configuration (FindSuiteConfigFile).
  explicit TEditorSuite(THooks Hooks, const QString& ConfigFile = {});
  ~TEditorSuite();
  TEditorSuite(const TEditorSuite&) = delete;
  TEditorSuite& operator=(const TEditorSuite&) = delete;

  // The editor's server runs: the suite can reach it.
  bool Active() const;
  TSuiteApp& App() { return *FApp; }

private:
  void ShutdownRequested();
  THooks FHooks;
  std::unique_ptr<TSuiteApp> FApp;
  bool FShuttingDown = false;
};
