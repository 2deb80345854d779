// talkhub, the voice server: a background process with a control panel in the notification area.
//
//   talkhub              serve (a client program normally starts it)
//   talkhub {GUID}       as above; when a server runs already, hand it the GUID of the client
//                        that asks it to read its voices again, and end
//   talkhub --settings   serve and show the control panel; when a server runs already, have it
//                        show its panel, and end
//   talkhub --help | --version
//
// Without a desktop (no display) the server runs without its window.
//
// The environment variable NW_TALKHUB_GUID, when it holds a GUID, makes the server listen on that
// GUID instead of the public one.

#include "TTalkhubForm.h"
#include "TTalkhubModule.h"

#include <NwVersion.h>

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int SignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &byte, 1);
}

// The end of the desktop session (SIGTERM, SIGHUP) and Ctrl+C end the server as a terminate
// request does, so that nothing half written is left behind.
void QuitOnSignals(QCoreApplication& App) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0)
    return;
  auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &App);
  QObject::connect(notifier, &QSocketNotifier::activated, &App, [] {
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(SignalPipe[0], &byte, 1);
    QCoreApplication::quit();
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGHUP, SIGINT})
    ::sigaction(sig, &action, nullptr);
}

void Print(FILE* Stream, const QString& Text) {
  const QByteArray bytes = Text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), Stream);
  std::fputc('\n', Stream);
}

} // namespace

// Whether a window can be shown: a display, or a platform chosen for Qt (the offscreen one).
bool HasDesktop() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int main(int argc, char* argv[]) {
  const bool desktop = HasDesktop();
  std::unique_ptr<QCoreApplication> application =
      desktop ? std::make_unique<QApplication>(argc, argv)
              : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication& app = *application;
  if (desktop)
    QApplication::setQuitOnLastWindowClosed(false);
  QCoreApplication::setApplicationName(QStringLiteral("Talkhub"));
  QCoreApplication::setApplicationVersion(QStringLiteral(NW_VERSION_STRING));
  // The server reads its files from its own folder, wherever it was started from.
  QDir::setCurrent(QCoreApplication::applicationDirPath());

  TTalkhubSetup setup;
  // A private server beside the user's usual one (a developer's build, a test) listens on a GUID
  // of its own; its clients must then ask for that GUID.
  setup.ServerGUID = VoiceServerGUID();
  QStringList args = app.arguments().mid(1);
  bool settings = false;
  if (args.contains(QLatin1String("--settings"))) {
    args.removeAll(QStringLiteral("--settings"));
    settings = true;
  }
  if (!args.isEmpty()) {
    const QString& first = args.first();
    TSQLocale texts;
    texts.InitLocalize(QStringLiteral("Talkhub.db"), QStringLiteral("locale.xml"));
    if (texts.LocLang().isEmpty()) {
      const TLangCountry ui = ChooseUiLanguage(texts);
      texts.SetLocaleLang(ui.Lang);
      texts.SetLocaleCountry(ui.Country);
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
      Print(stdout, texts.GetString(QStringLiteral("Server"), QStringLiteral("Usage")));
      return 0;
    }
    if (first == QLatin1String("--version")) {
      Print(stdout, texts.GetString(QStringLiteral("Server"), QStringLiteral("Version"))
                        .arg(QStringLiteral(NW_VERSION_STRING)));
      return 0;
    }
    if (QUuid::fromString(first).isNull() || args.size() > 1) {
      Print(stderr,
            texts.GetString(QStringLiteral("Server"), QStringLiteral("BadArgument"))
                .arg(args.size() > 1 && !QUuid::fromString(first).isNull() ? args.at(1) : first));
      return 2;
    }
    setup.CommandLineGUID = QUuid::fromString(first).toString(QUuid::WithBraces).toUpper();
  }

  setup.ShowSettings = settings;
  QuitOnSignals(app);
  TTalkhubModule module(setup);
  module.FirstInit();
  std::unique_ptr<TTalkhubForm> form;
  if (desktop && module.Server->IsMaster()) {
    form = std::make_unique<TTalkhubForm>(module);
    if (settings)
      form->ShowPage(0);
  }
  const int result = app.exec();
  form.reset();
  return result;
}
