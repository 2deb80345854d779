/*
 * Reads the tool's command line into global options and a command, then carries out that one
 * command through a suite communicator. It loads the suite configuration and checks that the named
 * application is listed. The list, running and start commands only consult the list; signal, wake,
 * shutdown and send start the communicator, whose server is where answers arrive. Every wait polls
 * the event loop until a condition holds or a deadline passes, while signals reported by the
 * communicator collect in a vector that wake and shutdown scan. Each command returns the exit
 * status: 0 for success, 1 for failure, 2 for a usage error.
 */
#include "SuiteTool.h"

#include "MaxInstance.h"
#include "mod_CSP_Client.h"
#include "mod_CSP_Server.h"
#include "mod_SuiteCommunicator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <functional>

namespace {

// Used by every wait except a shutdown's, unless --timeout is given.
constexpr int DefaultTimeoutSeconds = 30;
// A shutdown waits for the user's answers to the editor's questions.
constexpr int DefaultShutdownSeconds = 120;
// The same bound as SuiteMaxAttachmentSize, so a file that fits here does not break a message's
// bound on one attachment.
constexpr qint64 MaxAttachmentFile = 256 * 1024 * 1024;

const char Usage[] =
    "usage: suite-tool [--config FILE] [--as ID] [--timeout SECONDS] [--verbose] COMMAND\n"
    "  list | running NAME | start NAME | signal NAME P1 P2 | wake NAME | shutdown NAME\n"
    "  send NAME [--type N] (--text T | --rtf FILE | --picture FILE)...\n";

struct TOptions {
  QString Config;
  QString As = QStringLiteral("suite-tool");
  // A negative value means --timeout was not given, so each wait keeps its own default (see
  // TimeoutMs).
  int TimeoutSeconds = -1;
  bool Verbose = false;
  // The command and all words after it; once the first non-option word is taken, every later word
  // lands here unchanged, so send's --text and --type are never read as global options.
  QStringList Rest;
};

// Runs the event loop until Done or the deadline; returns Done().
bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs) {
  const QDeadlineTimer deadline(TimeoutMs);
  // Done is tested before the deadline, so a condition that already holds returns true even with a
  // timeout of 0.
  while (!Done()) {
    if (deadline.hasExpired())
      return false;
    // The communicator's callbacks (OnSignal, feedback) run only inside processEvents; they are
    // what changes the state that Done reads.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return true;
}

bool ParseNumber(const QString& Text, uint32_t& Value) {
  bool ok = false;
  // Base 0 takes a 0x prefix as hex and a leading 0 as octal ("0x10" gives 16); anything above 32
  // bits is refused rather than cut short.
  const qulonglong v = Text.toULongLong(&ok, 0);
  if (!ok || v > 0xFFFFFFFFull)
    return false;
  Value = uint32_t(v);
  return true;
}

class TTool {
public:
  TTool(const TOptions& Options, QTextStream& Out, QTextStream& Err)
      : FOpt(Options), FOut(Out), FErr(Err) {
    FSuite.ConfigFile = Options.Config;
    FSuite.AppID = Options.As;
    FSuite.OnLog = [this](const QString& Line) {
      if (FOpt.Verbose)
        FErr << "suite: " << Line << Qt::endl;
    };
    // A controller that is already running answers for the suite; this one only sends.
    FSuite.OnMasterFound = [] {};
    FSuite.OnSignal = [this](const QString& From, uint32_t& Signal, uint32_t& Tag) {
      // From is trimmed because Wake and Shutdown compare it, without case, to the name as typed.
      FSignals.push_back({From.trimmed(), Signal, Tag});
    };
  }

  int Run() {
    // A given --config is made absolute; otherwise the suite's usual places are searched.
    const QString config =
        FOpt.Config.isEmpty() ? FindSuiteConfigFile() : QFileInfo(FOpt.Config).absoluteFilePath();
    if (config.isEmpty() || !QFileInfo(config).isFile()) {
      FErr << "suite-tool: no suite configuration (looked at "
           << (FOpt.Config.isEmpty() ? SuiteConfigSearchPath().join(QStringLiteral(", "))
                                     : FOpt.Config)
           << ")" << Qt::endl;
      return 1;
    }
    FSuite.ConfigFile = config;
    const QStringList& a = FOpt.Rest;
    const QString command = a.value(0);
    if (command == QLatin1String("list") && a.size() == 1)
      return List();
    // Every command except list needs a NAME. A line such as "list x" also gets past this check
    // and ends at the final UsageError.
    if (a.size() < 2)
      return UsageError();
    const QString name = a[1];
    // Looking and starting need the list only; the rest talk, and take this program's server
    // (answers come to it).
    if (command == QLatin1String("running") || command == QLatin1String("start"))
      FSuite.SuiteList().Load(config);
    else
      FSuite.Start();
    // Checked before the argument counts, so a known name with a wrong number of arguments still
    // ends at the final UsageError.
    if (!FSuite.ComponentExists(name)) {
      FErr << "suite-tool: the suite has no application \"" << name << "\" (" << config << ")"
           << Qt::endl;
      return 2;
    }
    if (command == QLatin1String("running") && a.size() == 2)
      return Running(name);
    if (command == QLatin1String("start") && a.size() == 2)
      return Start(name);
    if (command == QLatin1String("signal") && a.size() == 4)
      return Signal(name, a[2], a[3]);
    if (command == QLatin1String("wake") && a.size() == 2)
      return Wake(name);
    if (command == QLatin1String("shutdown") && a.size() == 2)
      return Shutdown(name);
    if (command == QLatin1String("send"))
      return Send(name, a.mid(2));
    return UsageError();
  }

private:
  struct TSignal {
    QString From;
    uint32_t Signal;
    uint32_t Tag;
  };

  int UsageError() {
    FErr << Usage;
    return 2;
  }

  int TimeoutMs(int Default) const {
    // With --timeout 5, both start and shutdown wait 5000 ms; without it, shutdown waits 120000 ms
    // and the others 30000 ms.
    return (FOpt.TimeoutSeconds >= 0 ? FOpt.TimeoutSeconds : Default) * 1000;
  }

  // Only called after ComponentExists has passed, so the lookup finds a component; it gives the
  // name as the list spells it.
  QString Name(const QString& Name) { return FSuite.SuiteList().GetSuiteComponent(Name)->Name; }

  // Answers reach this program through its own server only.
  bool CanHearAnswers() {
    // The server is not running either because the configuration does not list --as, or because
    // another process already runs under that ID; the message below tells the user which.
    if (FSuite.Server().Running())
      return true;
    if (!FSuite.ComponentExists(FOpt.As))
      FErr << "suite-tool: the configuration does not list \"" << FOpt.As
           << "\", so no answer can reach this program (use --as with an application ID that "
              "it lists)"
           << Qt::endl;
    else
      FErr << "suite-tool: another program runs as \"" << FOpt.As
           << "\" and would take the answers; try again when it has ended" << Qt::endl;
    return false;
  }

  int List() {
    // Run does not load the list for list, so it is loaded here.
    FSuite.SuiteList().Load(FSuite.ConfigFile);
    const TSuiteList& list = FSuite.SuiteList();
    for (int i = 0; i < list.Count(); ++i) {
      const TSuiteComponent* c = list.GetSuiteComponent(i);
      FOut << c->Name << '\t' << (IsInstanceRunning(c->GUID) ? "running" : "stopped") << '\t'
           << c->GUID << '\t' << (c->Exe.isEmpty() ? QStringLiteral("-") : c->Exe)
           << (i == 0 ? "\tcontroller" : "") << Qt::endl;
    }
    return 0;
  }

  int Running(const QString& N) {
    const bool runs = FSuite.IsRunning(N);
    FOut << Name(N) << (runs ? " runs" : " does not run") << Qt::endl;
    return runs ? 0 : 1;
  }

  int Start(const QString& N) {
    if (FSuite.IsRunning(N)) {
      FOut << Name(N) << " runs already" << Qt::endl;
      return 0;
    }
    if (FSuite.StartComponent(N, TimeoutMs(DefaultTimeoutSeconds))) {
      FOut << Name(N) << " runs" << Qt::endl;
      return 0;
    }
    // Not null: Run checked ComponentExists before calling Start.
    const TSuiteComponent* c = FSuite.SuiteList().GetSuiteComponent(N);
    if (c->Exe.isEmpty())
      FErr << "suite-tool: " << c->Name << " has no program to start" << Qt::endl;
    else
      FErr << "suite-tool: " << c->Name << " (" << c->Exe
           << ") did not join the suite in time; a program that asks its user something first "
              "(the editor's login) joins once answered"
           << Qt::endl;
    return 1;
  }

  // Posts a signal and waits until the application's receiver has taken it.
  bool Post(const QString& N, uint32_t Signal, uint32_t Tag) {
    TSuiteComponent* c = FSuite.SuiteList().GetSuiteComponent(N);
    bool taken = false;
    // The handler captures taken, Signal and Tag by reference; it must be cleared on every way out
    // (at 405 and 409) before these locals end. Only feedback that echoes the same P1 and P2
    // counts as taken.
    c->Client->OnFeedbackMessage = [&](const QString&, uint32_t P1, uint32_t P2, const QString&) {
      if (P1 == Signal && P2 == Tag)
        taken = true;
    };
    if (!FSuite.SignalTo(N, Signal, Tag)) {
      FErr << "suite-tool: the signal could not be sent to " << c->Name
           << (c->Exe.isEmpty() ? " (it does not run and has no program)" : "") << Qt::endl;
      c->Client->OnFeedbackMessage = nullptr;
      return false;
    }
    const bool ok = WaitUntil([&] { return taken; }, TimeoutMs(DefaultTimeoutSeconds));
    c->Client->OnFeedbackMessage = nullptr;
    if (!ok)
      FErr << "suite-tool: " << c->Name << " did not take the signal in time" << Qt::endl;
    return ok;
  }

  int Signal(const QString& N, const QString& P1, const QString& P2) {
    uint32_t signal = 0, tag = 0;
    if (!ParseNumber(P1, signal) || !ParseNumber(P2, tag)) {
      FErr << "suite-tool: P1 and P2 are numbers from 0 to 4294967295" << Qt::endl;
      return 2;
    }
    // These codes belong to messages and the protocol itself, so a bare signal with one of them is
    // refused as a usage error.
    if (signal == SuiteSignal_Message || signal == SuiteSignal_Acknowledge ||
        IsReservedProtocolCode(signal)) {
      FErr << "suite-tool: signal " << signal
           << " carries messages or protocol traffic; use send, or another number" << Qt::endl;
      return 2;
    }
    if (!Post(N, signal, tag))
      return 1;
    FOut << "signal " << signal << " " << tag << " taken by " << Name(N) << Qt::endl;
    return 0;
  }

  int Wake(const QString& N) {
    if (!CanHearAnswers())
      return 1;
    // Cleared before posting, so that only signals arriving after this wake-up can count as its
    // ready.
    FSignals.clear();
    if (!Post(N, SuiteSignal_WakeUp, 0))
      return 1;
    const bool ready = WaitUntil(
        [&] {
          for (const TSignal& s : FSignals)
            if (s.Signal == SuiteSignal_Ready && s.From.compare(N, Qt::CaseInsensitive) == 0)
              return true;
          return false;
        },
        TimeoutMs(DefaultTimeoutSeconds));
    if (!ready) {
      FErr << "suite-tool: " << Name(N) << " took the wake-up but did not say it is ready"
           << Qt::endl;
      return 1;
    }
    FOut << Name(N) << " is awake" << Qt::endl;
    return 0;
  }

  int Shutdown(const QString& N) {
    if (!FSuite.IsRunning(N)) {
      FOut << Name(N) << " does not run" << Qt::endl;
      return 0;
    }
    if (!CanHearAnswers())
      return 1;
    FSignals.clear();
    if (!Post(N, SuiteSignal_Shutdown, 0))
      return 1;
    // Once refused is set it stays set, and it also ends the wait early.
    bool refused = false;
    const bool over = WaitUntil(
        [&] {
          for (const TSignal& s : FSignals)
            if (s.Signal == SuiteSignal_CancelShutdown &&
                s.From.compare(N, Qt::CaseInsensitive) == 0)
              refused = true;
          // The wait ends when the application refuses or is no longer running, whichever comes
          // first.
          return refused || !FSuite.IsRunning(N);
        },
        TimeoutMs(DefaultShutdownSeconds));
    // A refusal ends the wait with over set to true, so refused must be checked before the
    // timeout.
    if (refused) {
      FErr << "suite-tool: " << Name(N) << " cancelled the shutdown (its user chose not to close)"
           << Qt::endl;
      return 1;
    }
    if (!over) {
      FErr << "suite-tool: " << Name(N) << " has not shut down in time" << Qt::endl;
      return 1;
    }
    FOut << Name(N) << " has shut down" << Qt::endl;
    return 0;
  }

  int Send(const QString& N, const QStringList& A) {
    if (!CanHearAnswers())
      return 1;
    TSuiteMessage* msg = FSuite.CreateNewMessage(0);
    int texts = 0;
    for (int i = 0; i < A.size(); ++i) {
      const QString& opt = A[i];
      // Attachment options come in pairs; an option left without its value is a usage error.
      if (i + 1 >= A.size())
        return UsageError();
      const QString value = A[++i];
      if (opt == QLatin1String("--type")) {
        bool ok = false;
        const int type = value.toInt(&ok);
        if (!ok)
          return UsageError();
        msg->SetMessageType(type);
      } else if (opt == QLatin1String("--text")) {
        // Texts are named Text1, Text2, … in the order they appear on the command line.
        if (!msg->AddStringAttachment(QStringLiteral("Text%1").arg(++texts), value))
          return Failed("the text could not be attached");
      } else if (opt == QLatin1String("--rtf") || opt == QLatin1String("--picture")) {
        QFile file(value);
        if (!file.open(QIODevice::ReadOnly))
          return Failed(QStringLiteral("%1 cannot be read").arg(value));
        // The size is checked before readAll, so an oversized file is never loaded into memory.
        if (file.size() > MaxAttachmentFile)
          return Failed(QStringLiteral("%1 is larger than 256 MiB").arg(value));
        const QByteArray bytes = file.readAll();
        // The attachment takes the file's name without its directory.
        const QString name = QFileInfo(value).fileName();
        if (opt == QLatin1String("--rtf") && !msg->AddRichStreamAttachment(name, bytes))
          return Failed(
              QStringLiteral("%1 is not a rich text in the editor's stream format").arg(value));
        if (opt == QLatin1String("--picture") && !msg->AddPictureFileAttachment(name, bytes))
          return Failed(QStringLiteral("%1 is not a BMP, PNG, JPEG, GIF, icon or metafile picture")
                            .arg(value));
      } else {
        return UsageError();
      }
    }
    // A message needs at least one attachment; --type on its own is a usage error.
    if (msg->AttachmentCount() == 0)
      return UsageError();
    // The GUID and count are taken before sending, so the final report does not touch msg after
    // MessageTo.
    const QString guid = msg->GUIDString();
    const int count = msg->AttachmentCount();
    if (!FSuite.MessageTo(N, msg))
      return Failed(QStringLiteral("the message could not be sent to %1").arg(Name(N)));
    // The acknowledgement shows up as the message no longer being stored under its GUID.
    if (!WaitUntil([&] { return !FSuite.IsStored(guid); }, TimeoutMs(DefaultTimeoutSeconds)))
      return Failed(QStringLiteral("%1 did not acknowledge the message in time").arg(Name(N)));
    FOut << "message " << guid << " with " << count << (count == 1 ? " attachment" : " attachments")
         << " taken by " << Name(N) << Qt::endl;
    return 0;
  }

  int Failed(const QString& Why) {
    FErr << "suite-tool: " << Why << Qt::endl;
    return 1;
  }

  const TOptions& FOpt;
  QTextStream& FOut;
  QTextStream& FErr;
  TSuiteCommunicator FSuite;
  std::vector<TSignal> FSignals;
};

} // namespace

// Global options are only recognized before the command. An option with no value after it falls
// into Rest; for example "--config" as the last word becomes the command and leads to a usage
// error.
int RunSuiteTool(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
  TOptions options;
  for (int i = 0; i < Args.size(); ++i) {
    const QString& a = Args[i];
    if (!options.Rest.isEmpty()) {
      options.Rest << a;
    } else if (a == QLatin1String("--config") && i + 1 < Args.size()) {
      options.Config = Args[++i];
    } else if (a == QLatin1String("--as") && i + 1 < Args.size()) {
      options.As = Args[++i];
    } else if (a == QLatin1String("--timeout") && i + 1 < Args.size()) {
      bool ok = false;
      options.TimeoutSeconds = Args[++i].toInt(&ok);
      // Negative or non-numeric timeouts are refused. 0 is allowed and makes each wait test its
      // condition once.
      if (!ok || options.TimeoutSeconds < 0) {
        Err << Usage;
        return 2;
      }
    } else if (a == QLatin1String("--verbose") || a == QLatin1String("-v")) {
      options.Verbose = true;
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      Out << Usage;
      return 0;
    } else {
      options.Rest << a;
    }
  }
  if (options.Rest.isEmpty()) {
    Err << Usage;
    return 2;
  }
  TTool tool(options, Out, Err);
  return tool.Run();
}
