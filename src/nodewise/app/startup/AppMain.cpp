/*
 * Runs the process from the command line to its exit code and keeps one editor per user, or per
 * NW_INSTANCE_NAME tag. NodewiseMain makes map paths absolute, opens the shared start-up block and
 * tries to claim the instance guard. A start that cannot claim the guard becomes a second
 * instance: it stores its parameters in the block and asks the first instance over a local socket
 * to take them. The first instance checks the display, builds the QApplication and runs
 * RunFirstInstance through splash, login and main window. While the event loop runs,
 * THandOffServer answers hand-offs, and TEndSignalWatcher turns end-of-session signals into an
 * autosave and a close without questions.
 */
#include "AppMain.h"

#include "AppIcons.h"
#include "DisplayCheck.h"
#include "FormMaps.h"
#include "FormSplash.h"
#include "FormUserLogin.h"
#include "MaxInstance.h"
#include "NwVersion.h"
#include "PlatformShm.h"
#include "ProgramFolders.h"
#include "TProgramContext.h"
#include "mod_SharedMemory.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

// Messages below warning level are off unless logging rules enable them, so the idle timing logged
// at info level is hidden by default.
Q_LOGGING_CATEGORY(lcStartup, "nodewise.startup", QtWarningMsg)

namespace {

// Started first thing in NodewiseMain, so its elapsed time counts from the start of the process.
QElapsedTimer& ProcessClock() {
  static QElapsedTimer clock;
  return clock;
}

// The two lines of the hand-off: the second instance sends the request, and the first answers
// taken. Both ends compare whole lines, newline included.
const QByteArray HandOffRequest = "handoff\n";
const QByteArray HandOffAnswer = "taken\n";

// ---- Signals of an ending desktop session ----

int SignalPipe[2] = {-1, -1};

// The byte's value does not matter; one write per signal is enough to wake the notifier.
void OnEndSignal(int) {
  const char c = 1;
  // Nothing else is safe in a signal handler; the main thread does the work.
  [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &c, 1);
}

// Autosaves every modified map and closes the window without questions when the session ends
// (SIGTERM, SIGHUP) or the terminal asks (SIGINT).
class TEndSignalWatcher : public QObject {
public:
  explicit TEndSignalWatcher(TFormMaps* Window) : FWindow(Window) {
    // The socket pair serves as the pipe. If it cannot be made, no handler is installed and the
    // three signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0)
      return;
    FNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] {
      char c;
      // One byte is read per wake-up. A window already deleted has made the QPointer null, and the
      // signal is then ignored.
      [[maybe_unused]] const ssize_t n = ::read(SignalPipe[0], &c, 1);
      if (!FWindow)
        return;
      FWindow->EmergencyAutoSave();
      FWindow->CloseWithoutAsking();
    });
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls that the signal interrupts carry on instead of failing.
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
      ::sigaction(sig, &sa, nullptr);
  }
  // The default actions come back before the descriptors close, so no handler of this watcher
  // writes after that.
  ~TEndSignalWatcher() override {
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
      ::signal(sig, SIG_DFL);
    for (int& fd : SignalPipe)
      if (fd >= 0) {
        ::close(fd);
        fd = -1;
      }
  }

private:
  QPointer<TFormMaps> FWindow;
  QSocketNotifier* FNotifier = nullptr;
};

// ---- The hand-off receiver of the first instance ----

class THandOffServer : public QObject {
public:
  THandOffServer(TSharedMemory& Block, TFormMaps* Window) : FBlock(Block), FWindow(Window) {
    FServer = new QLocalServer(this);
    // UserAccessOption restricts the socket to the user who runs the program.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the holder of the instance guard listens; a socket left by a crash is stale.
    QLocalServer::removeServer(HandOffServerName());
    if (!FServer->listen(HandOffServerName()))
      qWarning("nodewise: a second start cannot hand its files over: %s",
               qPrintable(FServer->errorString()));
    connect(FServer, &QLocalServer::newConnection, this, [this] {
      // All pending connections are taken in one go, and each socket deletes itself when it
      // disconnects.
      while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        // The request may already have arrived before readyRead was connected, so it is read at
        // once.
        if (socket->bytesAvailable() > 0)
          Read(socket);
      }
    });
  }
  ~THandOffServer() override { FServer->close(); }

private:
  void Read(QLocalSocket* Socket) {
    // Nothing happens until a whole line is there; readyRead calls again as more bytes arrive.
    if (!Socket->canReadLine())
      return;
    const QByteArray line = Socket->readLine(64);
    // Anything but the exact request, or a window that is gone, closes the connection without an
    // answer, so the second instance reports failure.
    if (line != HandOffRequest || !FWindow) {
      Socket->disconnectFromServer();
      return;
    }
    QString joined;
    if (FWindow->IsImportingText()) {
      // A hand-off that arrives while the last one is still handled is ignored; its parameters
      // stay in the block.
    } else if (FBlock.ReadString(joined)) {
      FBlock.StoreString(QString());
      FWindow->HandOffReceived(joined);
    }
    // The answer is sent in both cases, so a second start during an import still ends as taken.
    Socket->write(HandOffAnswer);
    Socket->flush();
    Socket->disconnectFromServer();
  }

  TSharedMemory& FBlock;
  QPointer<TFormMaps> FWindow;
  QLocalServer* FServer = nullptr;
};

void ApplyStyleSheet(QApplication& App) {
  // Without the resource, the program keeps Qt's default style.
  QFile qss(QStringLiteral(":/nodewise/nodewise.qss"));
  if (qss.open(QIODevice::ReadOnly))
    App.setStyleSheet(QString::fromUtf8(qss.readAll()));
}

} // namespace

TInstanceNames InstanceNames() {
  TInstanceNames names{QLatin1String(HandOffMessageText), QLatin1String(StartupBlockName),
                       QLatin1String(InstanceGuardName)};
  // With NW_INSTANCE_NAME set to test, each name gains a dash and the first 12 hex digits of the
  // tag's SHA-1, the same in every process given that tag. A value of only spaces counts as unset.
  const QString suffix = qEnvironmentVariable("NW_INSTANCE_NAME").trimmed();
  if (!suffix.isEmpty()) {
    // A short tag of the name: the hand-off socket's path must stay within the system's limit.
    const QString tail =
        QLatin1Char('-') +
        QString::fromLatin1(
            QCryptographicHash::hash(suffix.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    names.HandOffText += tail;
    names.StartupBlock += tail;
    names.Guard += tail;
  }
  return names;
}

QString HandOffServerName() {
  const QString folder = nwplatform::RuntimeFolder();
  const QString name = nwplatform::SanitiseName(InstanceNames().HandOffText);
  // Without a runtime folder the name stays relative, which QLocalSocket resolves in the temporary
  // folder; the user id keeps users apart there.
  if (folder.isEmpty())
    return QStringLiteral("nodewise-%1-%2").arg(::getuid()).arg(name);
  return folder + QLatin1Char('/') + name + QStringLiteral(".handoff");
}

QStringList AbsoluteMapPaths(const QStringList& Params, const QString& StartFolder) {
  QStringList result;
  bool nextIsDocument = false;
  for (const QString& p : Params) {
    // The item after /Q is taken as a document even when it looks like an option. Relative paths
    // become absolute: ../b.map started in /w/x gives /w/b.map. Empty items and absolute paths
    // pass unchanged.
    if (nextIsDocument || !IsOptionItem(p)) {
      if (!p.isEmpty() && QFileInfo(p).isRelative())
        result << QDir::cleanPath(QDir(StartFolder).absoluteFilePath(p));
      else
        result << p;
      nextIsDocument = false;
      continue;
    }
    // An option: "/Q" is followed by a document path; any other is a language or unknown.
    nextIsDocument = p.size() >= 2 && p.at(1).toUpper() == QLatin1Char('Q');
    result << p;
  }
  return result;
}

bool HandOffToFirstInstance(const QStringList& Params, TSharedMemory& StartupBlock, int TimeoutMs) {
  // The parameters are joined with | for the block.
  const QString joined = Params.join(QLatin1Char('|'));
  QElapsedTimer clock;
  clock.start();
  // The first instance may still be starting (splash, login): its receiver listens once its
  // window exists. Keep trying until then, within the time given.
  while (true) {
    QLocalSocket socket;
    socket.connectToServer(HandOffServerName());
    // Each attempt waits for the time left, but at least 100 ms. With 30000 ms given and 29950 ms
    // gone it still waits 100 ms, so the whole may run slightly over.
    if (socket.waitForConnected(std::max(100, int(TimeoutMs - clock.elapsed())))) {
      // Stored after connecting: the first instance empties the block before it listens, so
      // nothing stored now can be emptied unread.
      StartupBlock.StoreString(joined);
      socket.write(HandOffRequest);
      socket.flush();
      // Waits for the answer line until the time is up or the first instance disconnects, at least
      // 10 ms each round.
      while (clock.elapsed() < TimeoutMs && !socket.canReadLine() &&
             socket.state() == QLocalSocket::ConnectedState)
        socket.waitForReadyRead(int(std::max<qint64>(10, TimeoutMs - clock.elapsed())));
      // Once connected there is no second attempt; the result is whether the exact answer came.
      return socket.canReadLine() && socket.readLine(64) == HandOffAnswer;
    }
    if (clock.elapsed() >= TimeoutMs)
      return false;
    // A connection with nobody listening fails at once, so this pause keeps the retries to about
    // ten a second.
    QThread::msleep(100);
  }
}

int RunFirstInstance(const QStringList& Params, TSharedMemory& StartupBlock, TMaxInstance& Guard,
                     const TSessionOptions& Options) {
  // Only a QApplication gets the style sheet; the cast is null under a plain QCoreApplication.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app)
    ApplyStyleSheet(*app);
  SetUpIconTheme();
  QGuiApplication::setWindowIcon(ApplicationIcon());

  // The program context, made once: the splash opens the texts of the user interface.
  TProgramContext context(Options.LocaleDb);
  if (!context.LocaleOpen())
    qWarning("nodewise: the texts of the user interface cannot be read: %s",
             qPrintable(context.Loc.DatabaseError()));
  if (!Options.ImageLibraryFolder.isEmpty())
    context.Images.SetFolder(Options.ImageLibraryFolder);
  qint64 splashTime = 0;
  {
    QElapsedTimer splashClock;
    splashClock.start();
    TFormSplash splash(context, nullptr, Options.SplashShowTime);
    splash.Run();
    splashTime = splashClock.elapsed();
  }

  bool loggedIn = false;
  // A preset user skips the login window but must still be a valid name and log in; otherwise no
  // window is made.
  if (!Options.PresetUser.isEmpty()) {
    loggedIn =
        TFormUserLogin::IsValidUserName(Options.PresetUser) && context.LogIn(Options.PresetUser);
  } else {
    TFormUserLogin login(context);
    loggedIn = login.exec() == QDialog::Accepted;
  }

  int result = 0;
  std::unique_ptr<TFormMaps> window;
  if (loggedIn) {
    window = std::make_unique<TFormMaps>(context, Params, &StartupBlock);
    // Both helpers live only while the event loop runs and reach the window through QPointer. They
    // are destroyed, watcher first, before the shutdown below.
    THandOffServer handOff(StartupBlock, window.get());
    TEndSignalWatcher signals(window.get());
    const qint64 splash = splashTime;
    TFormMaps* w = window.get();
    // Options is captured by reference; it is the caller's object and outlives the event loop.
    window->OnStarted = [w, splash, &Options] {
      // Idle: once everything the second stage queued has run.
      QTimer::singleShot(0, w, [w, splash, &Options] {
        qCInfo(lcStartup, "main window shown and idle %lld ms after start (splash %lld ms)",
               ProcessClock().elapsed(), splash);
        if (Options.OnStarted)
          Options.OnStarted(w);
      });
    };
    window->show();
    result = QApplication::exec();
  }

  // The program body's part of the shutdown, then the window goes (its preferences last).
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // This also runs when login failed and there is no window; the guard is freed either way.
  if (!context.Images.SaveKeyLists())
    qWarning("nodewise: the keyword lists of the picture library could not be saved");
  Guard.FreeSem();
  QApplication::restoreOverrideCursor();
  window.reset();
  return result;
}

int NodewiseMain(int argc, char** argv, const TSessionOptions& Options) {
  ProcessClock().start();
  const QString startFolder = QDir::currentPath();
  // Arguments are decoded from the local 8-bit encoding, with argv[0] left out.
  QStringList params;
  for (int i = 1; i < argc; ++i)
    params << QString::fromLocal8Bit(argv[i]);
  params = AbsoluteMapPaths(params, startFolder);

  const TInstanceNames names = InstanceNames();
  // Both first and second instances need the block, so a failure ends the process before any Qt
  // application exists.
  TSharedMemory startupBlock(names.StartupBlock, StartupBlockSize);
  if (!startupBlock.Initialized()) {
    std::fputs("Memory Mapped File initialization failure\n", stderr);
    return 1;
  }

  std::unique_ptr<TMaxInstance> guard;
  if (!ClaimInstance(names.Guard, guard)) {
    // A QCoreApplication is enough for the local socket, and the second instance never opens a
    // window.
    QCoreApplication core(argc, argv);
    const bool taken = HandOffToFirstInstance(params, startupBlock, 30000);
    if (!taken)
      std::fputs("nodewise: the running editor did not take the files; try again once it "
                 "shows its window\n",
                 stderr);
    // A guard that ClaimInstance left behind is freed before exiting.
    if (guard)
      guard->FreeSem();
    return taken ? 0 : 1;
  }

  // Checked before QApplication exists, so that a missing display ends with this message and exit
  // code 1.
  if (const QString problem = DisplayProblem(); !problem.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(problem));
    return 1;
  }
  // The rounding policy takes effect only when set before QApplication is created.
  QApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  QApplication app(argc, argv);
  // These names decide where QSettings keeps preferences.
  QCoreApplication::setOrganizationName(QStringLiteral("Nodewise"));
  QCoreApplication::setApplicationName(QStringLiteral("nodewise"));
  QCoreApplication::setApplicationVersion(QStringLiteral(NW_VERSION_STRING));
  QGuiApplication::setDesktopFileName(QStringLiteral("nodewise"));
  return RunFirstInstance(params, startupBlock, *guard, Options);
}
