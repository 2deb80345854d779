// Roles around shared blocks, instance counts and event rings. Texts on the command line and on
// the lines exchanged with the test are percent-encoded, so that line breaks survive the trip.
#include "HelperRoles.h"

#include <IpcHelperCodes.h>
#include <MaxInstance.h>
#include <mod_CSP_Events.h>
#include <mod_SharedMemory.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <memory>

namespace {

using nwtest::HelperDecode;
using nwtest::HelperEncode;

// How long the post and receive roles wait for the other side before they give up.
constexpr int RoleLimitMs = 60000;

// shm-hold <name> <size>: holds a block and obeys "store <text>", "read", "quit" from stdin.
int ShmHold(const QStringList& args) {
  if (args.size() < 2)
    return 2;
  TSharedMemory block(args[0], args[1].toUInt());
  HelperSay(
      QStringLiteral("first=%1 init=%2").arg(int(block.IsFirst())).arg(int(block.Initialized())));
  for (;;) {
    const QString line = HelperListen();
    if (line.isEmpty() || line == QLatin1String("quit"))
      return 0;
    if (line.startsWith(QLatin1String("store "))) {
      HelperSay(block.StoreString(HelperDecode(line.mid(6))) ? QStringLiteral("ok")
                                                             : QStringLiteral("fail"));
    } else if (line == QLatin1String("read")) {
      QString s;
      block.ReadString(s);
      HelperSay(QStringLiteral("text=") + HelperEncode(s));
    }
  }
}

// instance-hold <name>: claims an instance count, says whether it holds it, keeps it until "quit".
int InstanceHold(const QStringList& args) {
  if (args.isEmpty())
    return 2;
  std::unique_ptr<TMaxInstance> instance;
  const bool held = ClaimInstance(args[0], instance);
  HelperSay(QStringLiteral("held=%1").arg(int(held)));
  HelperListen();
  return 0;
}

// crash-hold <block name> <instance name>: holds a block and an instance count, says "ready",
// and on any line dies by SIGKILL, as a crash would, leaving cleanup to the kernel alone.
int CrashHold(const QStringList& args) {
  if (args.size() < 2)
    return 2;
  TSharedMemory block(args[0], 64);
  block.StoreString(QStringLiteral("left by a crashed holder"));
  std::unique_ptr<TMaxInstance> instance;
  const bool held = ClaimInstance(args[1], instance);
  HelperSay(QStringLiteral("ready held=%1").arg(int(held)));
  HelperListen();
  std::raise(SIGKILL);
  return 1;
}

// post <destination> <reply> <count> <poster id> [text]: posts count messages (WParam = sequence
// number from 0, LParam = poster id), retrying while the ring is full, and says "posted <count>".
// It reads its own ring (the reply GUID) without an event loop, so the acknowledgements come back
// and each text block is let go once the destination has read it. On "quit" it waits (10 s at
// most) for the acknowledgements still due, says "unacknowledged <n>" and ends. A destination
// that takes nothing for a minute ends it with "stalled <posted>" and exit code 5.
int Post(const QStringList& args) {
  if (args.size() < 4)
    return 2;
  TCSP_EventReceiver own(QUuid::fromString(args[1]));
  TCSP_EventSender* sender = own.SenderList().GetSenderSafe(QUuid::fromString(args[0]));
  if (!sender->Queue() || !own.Queue())
    return 3;
  const uint32_t count = args[2].toUInt();
  const uint32_t id = args[3].toUInt();
  const QString text = args.size() > 4 ? HelperDecode(args[4]) : QString();
  for (uint32_t i = 0; i < count; ++i) {
    const QDeadlineTimer stalled(RoleLimitMs);
    while (!sender->PostMessage(i, id, text)) {
      if (stalled.hasExpired()) {
        HelperSay(QStringLiteral("stalled %1").arg(i));
        return 5;
      }
      own.PollQueue();
      QThread::usleep(200);
    }
    own.PollQueue();
  }
  HelperSay(QStringLiteral("posted %1").arg(count));
  HelperListen();
  const QDeadlineTimer giveUp(10000);
  while (sender->SharedStrings().Count() > 0 && !giveUp.hasExpired()) {
    own.PollQueue();
    QThread::usleep(200);
  }
  HelperSay(QStringLiteral("unacknowledged %1").arg(sender->SharedStrings().Count()));
  return 0;
}

// receive <guid> <count>: listens on its ring and prints "msg <wparam> <lparam> <text>" for each
// message until count have come. When they have not come within a minute it says "timeout" and
// ends with exit code 4.
int Receive(const QStringList& args) {
  if (args.size() < 2)
    return 2;
  TCSP_EventReceiver receiver(QUuid::fromString(args[0]));
  const int count = args[1].toInt();
  int seen = 0;
  receiver.OnReceivedMessage = [&](const QUuid&, uint32_t w, uint32_t l, const QString& text) {
    HelperSay(QStringLiteral("msg %1 %2 %3").arg(w).arg(l).arg(HelperEncode(text)));
    if (++seen == count)
      QCoreApplication::quit();
  };
  receiver.StartEventListener();
  HelperSay(QStringLiteral("listening"));
  if (count <= 0)
    return 0;
  QTimer::singleShot(RoleLimitMs, qApp, [] {
    HelperSay(QStringLiteral("timeout"));
    QCoreApplication::exit(4);
  });
  return QCoreApplication::exec();
}

} // namespace

void RegisterCoreRoles(THelperRoleTable& Table) {
  Table[QStringLiteral("shm-hold")] = ShmHold;
  Table[QStringLiteral("instance-hold")] = InstanceHold;
  Table[QStringLiteral("crash-hold")] = CrashHold;
  Table[QStringLiteral("post")] = Post;
  Table[QStringLiteral("receive")] = Receive;
}
