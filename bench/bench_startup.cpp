// Start-up of the map editor, measured as a user meets it: from the moment the process is
// started until the main window is shown and idle (its second stage has run and the event loop
// has nothing left to do). The splash's fixed second is left out: the measured editor shows the
// splash without holding it, so everything the splash does still counts, the picture library's
// loading among it. The login is skipped with a preset user (its folders are made as the login
// makes them).
//
// Runs the editor as a child process of this program, with a fresh home each time:
//   - empty start (the default map);
//   - start with the sample map as parameter (a double-click on a map file).
// The first run of each kind is reported apart (cold caches), the rest as median and worst.
// The window platform is the environment's: offscreen unless QT_QPA_PLATFORM or DISPLAY says
// otherwise (run under xvfb-run for the figures of a real X server).
//
//   bench_startup [--runs N]
//   bench_startup --editor USER LOCALE_DB [editor parameters...]   (the child)

#include "AppMain.h"
#include "FormMaps.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace {

int RunEditor(int argc, char** argv) {
  // argv: program --editor USER LOCALE_DB [params...]
  QElapsedTimer sinceMain;
  sinceMain.start();
  TSessionOptions options;
  options.PresetUser = QString::fromLocal8Bit(argv[2]);
  options.LocaleDb = QString::fromLocal8Bit(argv[3]);
  options.SplashShowTime = 0;
  // The picture library and keyword lists the installed editor loads, from beside its texts.
  options.ImageLibraryFolder = QFileInfo(options.LocaleDb).absolutePath();
  options.OnStarted = [&sinceMain](TFormMaps* window) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    std::printf("started %lld %.1f %d\n", sinceMain.elapsed(), cpu, window->OpenedMaps());
    std::fflush(stdout);
    QTimer::singleShot(0, window, [window] { window->CloseWithoutAsking(); });
  };
  argv[3] = argv[0];
  return NodewiseMain(argc - 3, argv + 3, options);
}

struct TRun {
  double Total = -1;  // from process start to shown and idle, ms
  double Inside = -1; // from main() to shown and idle, ms
  double Cpu = -1;    // processor time of the editor until then (user and system), ms
};

TRun RunOnce(const QString& Program, const QStringList& EditorParams) {
  TRun run;
  QTemporaryDir home;
  QTemporaryDir runtime;
  if (!home.isValid() || !runtime.isValid())
    return run;
  QFile::setPermissions(runtime.path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
  if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")) && !env.contains(QStringLiteral("DISPLAY")))
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList args{QStringLiteral("--editor"), QStringLiteral("bench"),
                   QStringLiteral(NW_LOCALE_DB)};
  args << EditorParams;
  QElapsedTimer clock;
  clock.start();
  child.start(Program, args);
  if (!child.waitForStarted(10000))
    return run;
  QByteArray line;
  while (clock.elapsed() < 30000 && !child.canReadLine()) {
    if (!child.waitForReadyRead(int(std::max<qint64>(10, 30000 - clock.elapsed()))))
      if (child.state() != QProcess::Running)
        break;
  }
  if (child.canReadLine()) {
    run.Total = double(clock.nsecsElapsed()) / 1e6;
    line = child.readLine().trimmed();
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() >= 3 && parts[0] == "started") {
      run.Inside = parts[1].toDouble();
      run.Cpu = parts[2].toDouble();
    }
  }
  if (!child.waitForFinished(10000)) {
    child.kill();
    child.waitForFinished(5000);
  }
  if (run.Inside < 0)
    run.Total = -1;
  return run;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

void Report(const char* What, const std::vector<TRun>& Runs) {
  if (Runs.empty() || Runs.front().Total < 0) {
    std::printf("%-28s failed (the editor did not report its start)\n", What);
    return;
  }
  const TRun& first = Runs.front();
  std::printf("%-28s first run %7.1f ms   (in main %7.1f ms, processor %7.1f ms)\n", What,
              first.Total, first.Inside, first.Cpu);
  std::vector<double> total, inside, cpu;
  for (size_t i = 1; i < Runs.size(); ++i)
    if (Runs[i].Total >= 0) {
      total.push_back(Runs[i].Total);
      inside.push_back(Runs[i].Inside);
      cpu.push_back(Runs[i].Cpu);
    }
  if (total.empty())
    return;
  std::printf("%-28s median    %7.1f ms   (in main %7.1f ms, processor %7.1f ms)   worst %7.1f "
              "ms   (n=%zu)\n",
              "", Median(total), Median(inside), Median(cpu),
              *std::max_element(total.begin(), total.end()), total.size());
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--editor") == 0)
    return RunEditor(argc, argv);

  QCoreApplication app(argc, argv);
  int runs = 8;
  const QStringList args = app.arguments();
  if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i > 0 && i + 1 < args.size())
    runs = std::max(2, args[i + 1].toInt());
  const QString program = QCoreApplication::applicationFilePath();
  QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty())
    platform = qEnvironmentVariableIsSet("DISPLAY") ? QByteArray("xcb") : QByteArray("offscreen");
  std::printf("map editor start-up to the main window shown and idle (platform %s; goal 500 ms)\n",
              platform.constData());
  // Wall time suffers from whatever else the machine runs; processor time much less.
  double load[1] = {0};
  if (::getloadavg(load, 1) == 1)
    std::printf("load average %.2f on %d processors\n", load[0], QThread::idealThreadCount());

  const struct {
    const char* What;
    QStringList Params;
  } kinds[] = {
      {"empty start", {}},
      {"start with the sample map", {QStringLiteral(NW_SAMPLE_MAP)}},
  };
  for (const auto& kind : kinds) {
    std::vector<TRun> results;
    for (int i = 0; i < runs; ++i)
      results.push_back(RunOnce(program, kind.Params));
    Report(kind.What, results);
  }
  return 0;
}
