#include "mod_CSP_Events.h"

#include "mod_IpcLog.h"

#include <PlatformShm.h>

#include <QAbstractEventDispatcher>
#include <QMutexLocker>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

std::atomic_ref<int32_t> FirstOf(TCSP_Queue* q) {
  return std::atomic_ref<int32_t>(q->First);
}
std::atomic_ref<int32_t> LastOf(TCSP_Queue* q) {
  return std::atomic_ref<int32_t>(q->Last);
}
std::atomic_ref<uint32_t> AliveOf(TCSP_Queue* q) {
  return std::atomic_ref<uint32_t>(q->AliveCounter);
}

bool ValidIndex(int32_t i) {
  return i >= 0 && i <= CSP_QueueMax;
}

int32_t Advance(int32_t i) {
  return i >= CSP_QueueMax ? 0 : i + 1;
}

bool IsFull(int32_t first, int32_t last) {
  return first == last + 1 || (last == CSP_QueueMax && first == 0);
}

enum class TRingStep { Empty, Taken, Damaged, Stopped };

// One step of a ring's only reader, shared by the polling thread and PollQueue. `view` maps the
// ring `q`; `mailboxFree` waits until the owner's mailbox may be filled and says false when the
// reader is to stop instead. `lastSeen` is the Last that the step read.
template <typename F>
TRingStep ReadOneRecord(TCSP_Queue* q, TSharedMemory& view, TCSP_EventReceiver& owner,
                        bool& reportedDamage, int32_t& lastSeen, F mailboxFree) {
  const int32_t first = FirstOf(q).load(std::memory_order_relaxed);
  const int32_t last = LastOf(q).load(std::memory_order_acquire);
  lastSeen = last;
  if (!ValidIndex(first) || !ValidIndex(last)) {
    // Written by someone who does not keep the protocol: what waits cannot be trusted.
    if (!reportedDamage)
      qCWarning(lcIpc, "ring %s is damaged (First %d, Last %d): its contents are dropped",
                qPrintable(view.GUID()), first, last);
    reportedDamage = true;
    if (view.LockExclusive()) {
      FirstOf(q).store(0, std::memory_order_relaxed);
      LastOf(q).store(0, std::memory_order_release);
      view.Unlock();
    }
    return TRingStep::Damaged;
  }
  reportedDamage = false;
  if (first == last)
    return TRingStep::Empty;
  if (!mailboxFree())
    return TRingStep::Stopped;
  TCSP_EventMessage msg;
  std::memcpy(&msg, &q->Msg[first], sizeof msg);
  // Copied out before First moves past it, so a poster cannot overwrite it while it is read; and
  // First moves before the mailbox is filled, so that a message the application has seen has
  // always left the ring.
  FirstOf(q).store(Advance(first), std::memory_order_release);
  owner.PutMessage(msg);
  return TRingStep::Taken;
}

} // namespace

QUuid CSP_FromWire(const TCSP_WireGUID& G) {
  const uint8_t* b = G.Bytes;
  return QUuid(qFromLittleEndian<quint32>(b), qFromLittleEndian<quint16>(b + 4),
               qFromLittleEndian<quint16>(b + 6), b[8], b[9], b[10], b[11], b[12], b[13], b[14],
               b[15]);
}

TCSP_WireGUID CSP_ToWire(const QUuid& G) {
  TCSP_WireGUID w{};
  qToLittleEndian<quint32>(G.data1, w.Bytes);
  qToLittleEndian<quint16>(G.data2, w.Bytes + 4);
  qToLittleEndian<quint16>(G.data3, w.Bytes + 6);
  std::memcpy(w.Bytes + 8, G.data4, 8);
  return w;
}

QString CSP_GUIDString(const QUuid& G) {
  return G.toString(QUuid::WithBraces).toUpper();
}

TCSP_Load CSP_GetLoad(const TCSP_Queue* Queue) {
  TCSP_Load load;
  if (!Queue)
    return load;
  auto* q = const_cast<TCSP_Queue*>(Queue);
  load.AliveCounter = AliveOf(q).load(std::memory_order_relaxed);
  load.First = FirstOf(q).load(std::memory_order_acquire);
  load.Last = LastOf(q).load(std::memory_order_acquire);
  if (ValidIndex(load.First) && ValidIndex(load.Last)) {
    const int32_t waiting = load.Last >= load.First ? load.Last - load.First
                                                    : CSP_QueueMax - load.First + load.Last + 1;
    load.Percent = waiting * 100 / load.Max;
  }
  return load;
}

// ---------------------------------------------------------------------------------------------

QUuid TCSP_SharedStrings::AddString(const QString& Text, uint32_t& Size) {
  Size = 0;
  const quint64 size = quint64(Text.size()) * 2 + 32;
  if (size > CSP_MaxTextSize)
    return {};
  const QUuid guid = QUuid::createUuid();
  auto block = std::make_unique<TSharedMemory>(CSP_GUIDString(guid), static_cast<uint32_t>(size));
  if (!block->Initialized() || !block->StoreString(Text))
    return {};
  FItems.push_back(std::move(block));
  Size = static_cast<uint32_t>(size);
  return guid;
}

int TCSP_SharedStrings::IndexOf(const QUuid& GUID) const {
  const QString name = CSP_GUIDString(GUID);
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->GUID() == name)
      return static_cast<int>(i);
  return -1;
}

QString TCSP_SharedStrings::GetString(const QUuid& GUID) {
  const int i = IndexOf(GUID);
  QString s;
  if (i >= 0)
    FItems[size_t(i)]->ReadString(s);
  return s;
}

void TCSP_SharedStrings::RemoveString(const QUuid& GUID) {
  const int i = IndexOf(GUID);
  if (i >= 0)
    FItems.erase(FItems.begin() + i);
}

// ---------------------------------------------------------------------------------------------

TCSP_EventSender::TCSP_EventSender(const QUuid& aSenderGUID, const QUuid& aReceiverGUID)
    : FSenderGUID(aSenderGUID), FReceiverGUID(aReceiverGUID),
      FShared(std::make_unique<TSharedMemory>(CSP_GUIDString(aSenderGUID), CSP_QueueSize)) {
  if (!FShared->Initialized())
    return;
  FQueue = static_cast<TCSP_Queue*>(FShared->GetMemPtr());
  if (FShared->IsFirst()) {
    FirstOf(FQueue).store(0, std::memory_order_relaxed);
    LastOf(FQueue).store(0, std::memory_order_release);
  }
}

TCSP_EventSender::~TCSP_EventSender() {
  *FAlive = false;
}

bool TCSP_EventSender::PostMessage(uint32_t aWParam, uint32_t aLParam, const QString& Text) {
  TCSP_EventMessage msg;
  std::memset(&msg, 0, sizeof msg);
  msg.Sender = CSP_ToWire(FSenderGUID);
  msg.Receiver = CSP_ToWire(FReceiverGUID);
  msg.WParam = aWParam;
  msg.LParam = aLParam;
  msg.Feedback = 0;
  msg.HasText = Text.isEmpty() ? 0 : 1;
  if (msg.HasText) {
    uint32_t size = 0;
    const QUuid guid = FSharedStrings.AddString(Text, size);
    if (size == 0) {
      // Without its block the text could not reach the receiver: the post fails.
      qCWarning(lcIpc, "no text block of %u characters for ring %s", unsigned(Text.size()),
                qPrintable(CSP_GUIDString(FSenderGUID)));
      return false;
    }
    msg.TextGUID = CSP_ToWire(guid);
    msg.TextSize = size;
    if (!QueueMessage(msg)) {
      // Nobody will ever acknowledge a message that never entered the ring: free its text now,
      // or a caller that retries on a full ring piles up blocks until none can be made.
      FSharedStrings.RemoveString(guid);
      return false;
    }
    return true;
  }
  return QueueMessage(msg);
}

bool TCSP_EventSender::QueueMessage(const TCSP_EventMessage& Msg) {
  if (!FQueue)
    return false;
  // Other processes may post into the same ring: claim and fill the slot under the ring's lock.
  if (!FShared->LockExclusive())
    return false;
  const int32_t first = FirstOf(FQueue).load(std::memory_order_acquire);
  const int32_t last = LastOf(FQueue).load(std::memory_order_acquire);
  bool ok = false;
  if (!ValidIndex(first) || !ValidIndex(last)) {
    qCWarning(lcIpc, "ring %s is damaged (First %d, Last %d), nothing posted",
              qPrintable(CSP_GUIDString(FSenderGUID)), first, last);
  } else if (!IsFull(first, last)) {
    std::memcpy(&FQueue->Msg[last], &Msg, sizeof Msg);
    // The record is complete in its slot before the reader can see Last move past it.
    LastOf(FQueue).store(Advance(last), std::memory_order_release);
    ok = true;
  }
  FShared->Unlock();
  if (ok)
    nwplatform::WakeSharedWord(&FQueue->Last);
  return ok;
}

void TCSP_EventSender::FeedbackMessage(const TCSP_EventMessage& Msg) {
  const QUuid textGuid = CSP_FromWire(Msg.TextGUID);
  QString text;
  if (Msg.HasText)
    text = FSharedStrings.GetString(textGuid);
  if (OnFeedbackMessage) {
    auto alive = FAlive;
    OnFeedbackMessage(CSP_FromWire(Msg.Receiver), Msg.WParam, Msg.LParam, text);
    if (!*alive)
      return;
  }
  if (Msg.HasText)
    FSharedStrings.RemoveString(textGuid);
}

// ---------------------------------------------------------------------------------------------

int TCSP_SenderList::IndexOf(const QUuid& GUID) const {
  // Registry string forms compare equal exactly when the GUIDs do.
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->SenderGUID() == GUID)
      return static_cast<int>(i);
  return -1;
}

TCSP_EventSender* TCSP_SenderList::GetSender(const QUuid& GUID) const {
  const int i = IndexOf(GUID);
  return i >= 0 ? FItems[size_t(i)].get() : nullptr;
}

TCSP_EventSender* TCSP_SenderList::GetSenderSafe(const QUuid& GUID) {
  if (TCSP_EventSender* s = GetSender(GUID))
    return s;
  FItems.push_back(std::make_unique<TCSP_EventSender>(GUID, FReceiverGUID));
  return FItems.back().get();
}

void TCSP_SenderList::RemoveSender(const QUuid& GUID) {
  const int i = IndexOf(GUID);
  if (i < 0)
    return;
  // Out of the list first: the sender's destruction must not find itself still listed.
  std::unique_ptr<TCSP_EventSender> gone = std::move(FItems[size_t(i)]);
  FItems.erase(FItems.begin() + i);
}

// ---------------------------------------------------------------------------------------------

TCSP_PollingThread::TCSP_PollingThread(const QUuid& aGUID, TCSP_EventReceiver* aOwner)
    : FGUID(aGUID), FOwner(aOwner) {}

TCSP_PollingThread::~TCSP_PollingThread() {
  Terminate();
  wait();
}

void TCSP_PollingThread::Terminate() {
  FTerminated.store(true, std::memory_order_relaxed);
  {
    // Taken once, so that a thread between its look at the flag and its wait is waiting now.
    QMutexLocker lock(&FOwner->FMailboxLock);
  }
  FOwner->FMailboxFree.wakeAll();
  // A thread that looked at the flag just before it was set sleeps on; the fallback ends that.
  if (FOwner->FQueue)
    nwplatform::WakeSharedWord(&FOwner->FQueue->Last);
}

void TCSP_PollingThread::run() {
  TSharedMemory view(CSP_GUIDString(FGUID), CSP_QueueSize);
  if (!view.Initialized()) {
    qCWarning(lcIpc, "polling thread cannot map ring %s", qPrintable(CSP_GUIDString(FGUID)));
    return;
  }
  TCSP_Queue* q = static_cast<TCSP_Queue*>(view.GetMemPtr());
  if (view.IsFirst()) {
    FirstOf(q).store(0, std::memory_order_relaxed);
    LastOf(q).store(0, std::memory_order_release);
  }
  bool reportedDamage = false;
  auto mailboxFree = [this, q] {
    QMutexLocker lock(&FOwner->FMailboxLock);
    while (FOwner->IsPending() && !Terminated()) {
      // Woken by ClearPending or Terminate; while the owner's thread is busy the counter moves on,
      // so that observers still see a live receiver.
      if (!FOwner->FMailboxFree.wait(&FOwner->FMailboxLock, CSP_WakeFallbackMs))
        AliveOf(q).fetch_add(1, std::memory_order_relaxed);
    }
    return !Terminated();
  };
  while (!Terminated()) {
    AliveOf(q).fetch_add(1, std::memory_order_relaxed);
    int32_t last = 0;
    TRingStep step;
    do {
      step = ReadOneRecord(q, view, *FOwner, reportedDamage, last, mailboxFree);
    } while (step == TRingStep::Taken && !Terminated());
    // Returns at once when a poster has moved Last since it was read, so no post is missed.
    if (step != TRingStep::Stopped && !Terminated())
      nwplatform::WaitOnSharedWord(&q->Last, last, CSP_WakeFallbackMs);
  }
}

// ---------------------------------------------------------------------------------------------

TCSP_EventReceiver::TCSP_EventReceiver(const QUuid& aGUID)
    : FGUID(aGUID), FShared(std::make_unique<TSharedMemory>(CSP_GUIDString(aGUID), CSP_QueueSize)),
      FSenderList(aGUID) {
  std::memset(&FPendingMsg, 0, sizeof FPendingMsg);
  if (!FShared->Initialized())
    return;
  FQueue = static_cast<TCSP_Queue*>(FShared->GetMemPtr());
  if (FShared->IsFirst())
    ClearQueue();
}

TCSP_EventReceiver::~TCSP_EventReceiver() {
  *FAlive = false;
  StopEventListener();
  FAckTimer.reset();
  FlushAcks();
  for (const TAckWait& w : FAckWaits)
    qCWarning(lcIpc, "receiver %s ends: %zu acknowledgements for %s are dropped",
              qPrintable(CSP_GUIDString(FGUID)), w.Acks.size(),
              qPrintable(CSP_GUIDString(w.Poster)));
}

void TCSP_EventReceiver::ClearQueue() {
  if (!FQueue)
    return;
  AliveOf(FQueue).store(0, std::memory_order_relaxed);
  FirstOf(FQueue).store(0, std::memory_order_relaxed);
  LastOf(FQueue).store(0, std::memory_order_release);
}

void TCSP_EventReceiver::PutMessage(const TCSP_EventMessage& Msg) {
  QMutexLocker lock(&FMailboxLock);
  FPendingMsg = Msg;
  FPending.store(true, std::memory_order_release);
  lock.unlock();
  // The listening thread runs Idle next; one call on its way is enough, since Idle takes every
  // message that comes while it runs.
  if (QObject* dispatch = FDispatch.get(); dispatch && !FIdleQueued.exchange(true))
    QMetaObject::invokeMethod(
        dispatch,
        [this] {
          FIdleQueued.store(false);
          Idle();
        },
        Qt::QueuedConnection);
}

void TCSP_EventReceiver::ClearPending() {
  {
    QMutexLocker lock(&FMailboxLock);
    std::memset(&FPendingMsg, 0, sizeof FPendingMsg);
    FPending.store(false, std::memory_order_release);
  }
  FMailboxFree.wakeOne();
}

void TCSP_EventReceiver::StartEventListener() {
  if (!FQueue || FPoller)
    return;
  FDispatch = std::make_unique<QObject>();
  FIdleQueued.store(false);
  FPoller = std::make_unique<TCSP_PollingThread>(FGUID, this);
  FPoller->start(QThread::NormalPriority);
}

void TCSP_EventReceiver::StopEventListener() {
  if (FPoller) {
    FPoller->Terminate();
    FPoller->wait();
    FPoller.reset();
  }
  // Takes the queued calls still on their way with it.
  FDispatch.reset();
  // A message the thread left in the mailbox is handed over by the next Idle or PollQueue.
}

void TCSP_EventReceiver::Idle() {
  auto alive = FAlive;
  while (IsPending()) {
    TCSP_EventMessage msg;
    {
      QMutexLocker lock(&FMailboxLock);
      msg = FPendingMsg;
    }
    // Cleared before handling, so the polling thread can fetch the next one meanwhile.
    ClearPending();
    HandleMessage(msg);
    if (!*alive)
      return;
  }
}

int TCSP_EventReceiver::PollQueue() {
  if (!FQueue || FPoller)
    return -1;
  auto alive = FAlive;
  FlushAcks();
  bool reportedDamage = false;
  int32_t last = 0;
  int taken = 0;
  // A message a stopped listener left in the mailbox comes first.
  Idle();
  if (!*alive || FPoller)
    return taken;
  // Idle empties the mailbox after every record, so it is free whenever the ring is read.
  while (ReadOneRecord(FQueue, *FShared, *this, reportedDamage, last,
                       [this] { return !IsPending(); }) == TRingStep::Taken) {
    ++taken;
    Idle();
    // A handler may have destroyed the receiver, or started its polling thread: either way this
    // thread must not read the ring any further.
    if (!*alive || FPoller)
      break;
  }
  return taken;
}

void TCSP_EventReceiver::HandleMessage(const TCSP_EventMessage& Msg) {
  if (Msg.Feedback == 1) {
    FSenderList.GetSenderSafe(CSP_FromWire(Msg.Sender))->FeedbackMessage(Msg);
    return;
  }
  // Records come from other processes: flags and sizes are checked before anything is mapped.
  if (Msg.Feedback != 0 || Msg.HasText > 1 ||
      (Msg.HasText && (Msg.TextSize < 4 || Msg.TextSize > CSP_MaxTextSize))) {
    qCWarning(lcIpc, "ring %s: malformed record dropped (Feedback %u, HasText %u, TextSize %u)",
              qPrintable(CSP_GUIDString(FGUID)), unsigned(Msg.Feedback), unsigned(Msg.HasText),
              unsigned(Msg.TextSize));
    return;
  }
  QString text;
  const bool refused = Msg.HasText && Msg.TextSize > MaxTextSize;
  if (Msg.HasText && !refused) {
    // Read, and the block let go, before the acknowledgement goes out: the poster frees the block
    // once it has the acknowledgement. A missing or damaged block gives an empty text.
    const QString name = CSP_GUIDString(CSP_FromWire(Msg.TextGUID));
    const int error = TSharedMemory::ReadStringOf(name, Msg.TextSize, text);
    if (error == ENOENT)
      qCWarning(lcIpc, "ring %s: text block %s is missing, text dropped",
                qPrintable(CSP_GUIDString(FGUID)), qPrintable(name));
    else if (error != 0 && error != EBADMSG)
      qCWarning(lcIpc, "ring %s: text block %s of %u bytes cannot be read (%s), text dropped",
                qPrintable(CSP_GUIDString(FGUID)), qPrintable(name), unsigned(Msg.TextSize),
                std::strerror(error));
  }
  // The acknowledgement keeps every byte of the record but the flag, Sender included, and is
  // tried before the application sees the message.
  TCSP_EventMessage back = Msg;
  back.Feedback = 1;
  Acknowledge(back);
  if (OnReceivedMessage) {
    FTextRefused = refused;
    OnReceivedMessage(CSP_FromWire(Msg.Receiver), Msg.WParam, Msg.LParam, text);
    FTextRefused = false;
  }
}

int TCSP_EventReceiver::WaitingAcknowledgements() const {
  size_t n = 0;
  for (const TAckWait& w : FAckWaits)
    n += w.Acks.size();
  return static_cast<int>(n);
}

void TCSP_EventReceiver::Acknowledge(const TCSP_EventMessage& Ack) {
  const QUuid poster = CSP_FromWire(Ack.Receiver);
  auto it = std::find_if(FAckWaits.begin(), FAckWaits.end(),
                         [&](const TAckWait& w) { return w.Poster == poster; });
  if (it != FAckWaits.end()) {
    // Behind the ones already waiting, so that the poster gets them in order.
    if (it->Acks.size() < CSP_MaxWaitingAcks) {
      it->Acks.push_back(Ack);
    } else if (it->Dropped++ == 0) {
      qCWarning(lcIpc, "too many acknowledgements wait for %s: further ones are dropped",
                qPrintable(CSP_GUIDString(poster)));
    }
    if (FlushAckWait(*it))
      FAckWaits.erase(it);
    return;
  }
  // A party this receiver posts to already has its ring mapped here.
  if (TCSP_EventSender* known = FSenderList.GetSender(poster); known && known->QueueMessage(Ack))
    return;
  // A poster that has ended left no holder: the ring made here takes the acknowledgement and
  // vanishes with this sender.
  TCSP_EventSender ring(poster, QUuid());
  if (ring.QueueMessage(Ack) || ring.CreatedRing())
    return;
  TAckWait wait;
  wait.Poster = poster;
  wait.Acks.push_back(Ack);
  wait.Waiting.start();
  wait.Unchanged.start();
  const TCSP_Load load = ring.GetLoad();
  wait.Alive = load.AliveCounter;
  wait.First = load.First;
  qCInfo(lcIpc, "ring %s is full: the acknowledgement of message %u waits",
         qPrintable(CSP_GUIDString(poster)), unsigned(Ack.WParam));
  FAckWaits.push_back(std::move(wait));
  StartAckTimer();
}

bool TCSP_EventReceiver::FlushAckWait(TAckWait& Wait) {
  const QString poster = CSP_GUIDString(Wait.Poster);
  // Through the sender list when this receiver posts to the poster too (its ring then stays while
  // that sender lives, and only the silence tells that the poster has gone); else through a view
  // of its own, which finds the ring without holders once the poster has ended.
  std::unique_ptr<TCSP_EventSender> own;
  TCSP_EventSender* ring = FSenderList.GetSender(Wait.Poster);
  if (!ring) {
    own = std::make_unique<TCSP_EventSender>(Wait.Poster, QUuid());
    ring = own.get();
    if (ring->CreatedRing()) {
      qCWarning(lcIpc, "poster %s has ended: %zu waiting acknowledgements are dropped",
                qPrintable(poster), Wait.Acks.size());
      return true;
    }
  }
  while (!Wait.Acks.empty() && ring->QueueMessage(Wait.Acks.front()))
    Wait.Acks.pop_front();
  if (Wait.Acks.empty()) {
    qCInfo(lcIpc, "acknowledgements for %s delivered after waiting %lld ms", qPrintable(poster),
           static_cast<long long>(Wait.Waiting.elapsed()));
    return true;
  }
  const TCSP_Load load = ring->GetLoad();
  if (ring->Queue() && (load.AliveCounter != Wait.Alive || load.First != Wait.First)) {
    Wait.Alive = load.AliveCounter;
    Wait.First = load.First;
    Wait.Unchanged.restart();
  } else if (Wait.Unchanged.elapsed() > SilentPosterLimitMs) {
    qCWarning(
        lcIpc, "nobody has read ring %s for %lld ms: %zu waiting acknowledgements are dropped",
        qPrintable(poster), static_cast<long long>(Wait.Unchanged.elapsed()), Wait.Acks.size());
    return true;
  }
  return false;
}

void TCSP_EventReceiver::FlushAcks() {
  FAckWaits.erase(std::remove_if(FAckWaits.begin(), FAckWaits.end(),
                                 [this](TAckWait& w) { return FlushAckWait(w); }),
                  FAckWaits.end());
  if (FAckWaits.empty() && FAckTimer)
    FAckTimer->stop();
}

void TCSP_EventReceiver::StartAckTimer() {
  // Without an event loop on this thread (a caller of PollQueue), PollQueue posts them again.
  if (!QAbstractEventDispatcher::instance())
    return;
  if (!FAckTimer) {
    FAckTimer = std::make_unique<QTimer>();
    FAckTimer->setInterval(CSP_AckRetryMs);
    FAckTimer->callOnTimeout([this] { FlushAcks(); });
  }
  if (!FAckTimer->isActive())
    FAckTimer->start();
}
