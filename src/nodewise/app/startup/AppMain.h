#pragma once

// The life of the nodewise process: the start-up block and the instance guard, the hand-off of
// a second start's parameters to the first instance, the splash, the login, the main window,
// and the shutdown in order.

#include <QString>
#include <QStringList>

#include <functional>

class TFormMaps;
class TMaxInstance;
class TSharedMemory;

// Names of the single-instance machinery, per user.
inline constexpr char HandOffMessageText[] = "3BDB0727-9F3F-47AB-8D58-417B85DE10F2";
inline constexpr char StartupBlockName[] = "1A3B74FE-BE9A-4fBD-BFAF-E32871DFB94B";
inline constexpr unsigned StartupBlockSize = 8192;
inline constexpr char InstanceGuardName[] = "{C16A8B8C-5E9D-45F5-BBEA-3BD867500A5B}";

// The names this process uses: the ones above, or, when the environment names a private
// instance in NW_INSTANCE_NAME, those names followed by it. A private instance has a guard,
// start-up block and hand-off of its own, so that a program driving the editor (a test, a
// benchmark) never meets the editor the same user has open, as NW_TALKHUB_GUID gives a private
// voice server.
struct TInstanceNames {
  QString HandOffText;
  QString StartupBlock;
  QString Guard;
};
TInstanceNames InstanceNames();

// The local socket of the first instance: in the user's private runtime folder, named from the
// hand-off message text.
QString HandOffServerName();

struct TSessionOptions {
  // Skips the login window with this user (programs that drive the editor, benchmarks).
  QString PresetUser;
  // The localisation database; empty for the one beside the program.
  QString LocaleDb;
  // The folder of the picture library and shared keyword lists; empty for the program's folder.
  QString ImageLibraryFolder;
  // How long the splash stays up at least; below 0 the usual second. Start-up measurements
  // leave the fixed wait out with 0.
  int SplashShowTime = -1;
  // Told with the main window once it is shown and idle.
  std::function<void(TFormMaps* Window)> OnStarted;
};

// The whole program: returns the exit code. Programs that drive the editor (tests, benchmarks)
// pass options; the nodewise program passes none.
int NodewiseMain(int argc, char** argv, const TSessionOptions& Options = {});

// The session of the first instance inside a running application: splash, login, main window,
// message loop, shutdown. Guard is released during the shutdown, before the window goes.
int RunFirstInstance(const QStringList& Params, TSharedMemory& StartupBlock, TMaxInstance& Guard,
                     const TSessionOptions& Options);

// A second instance: stores Params (joined with "|") in the start-up block and hands them to
// the first instance, waiting up to TimeoutMs for it to take them. True when it did.
bool HandOffToFirstInstance(const QStringList& Params, TSharedMemory& StartupBlock, int TimeoutMs);

// Map paths of a command line made absolute against the folder the program was started in, so
// that another process (the first instance) finds them; options and other items unchanged.
QStringList AbsoluteMapPaths(const QStringList& Params, const QString& StartFolder);
