#pragma once

// The event queue transport: every receiving party owns a ring of 64-byte records in a shared
// block named by its GUID (registry string form), emptied by a polling thread into a one-message
// mailbox that is handed to the application on the owner's thread by a queued call. Posters write
// records into the destination's ring; a text travels in a shared block of its own, named by a
// fresh GUID, kept by the poster until the receiver's acknowledgement (the same record with
// Feedback = 1, posted back into the poster's ring) has come back.
//
// Wire formats (little-endian, shared with every process of the protocol):
//   TCSP_EventMessage, 64 bytes:
//     0 Sender[16]  16 Receiver[16]  32 WParam u32  36 LParam u32  40 Feedback u8  41 HasText u8
//     42 TextGUID[16]  58 padding[2]  60 TextSize u32
//   TCSP_Queue, 6476 bytes: 0 AliveCounter u32  4 First i32  8 Last i32  12 Msg[101]
// GUIDs are in the binary layout: 32-bit little-endian group, two 16-bit little-endian groups,
// then 8 bytes. The ring is empty when First = Last and full when First = Last + 1 (or Last = 100
// and First = 0). The slot is written before Last moves (release), and read before First moves.
//
// Several processes may post into one ring at once; posters serialise with the ring block's
// posting lock (TSharedMemory::LockExclusive), which leaves the layout as it is.
//
// Waking: after publishing Last a poster wakes every waiter on the Last word (a shared futex, see
// PlatformShm.h), and the polling thread sleeps on that word while the ring is empty. It looks at
// the ring anyway every CSP_WakeFallbackMs, for posters that do not wake it, and moves
// AliveCounter at least that often, also while the mailbox waits for the owner's thread.
//
// Acknowledgements: the receiver reads a message's text (opening and letting go of its block)
// before it posts the acknowledgement, since the poster frees the block once acknowledged. An
// acknowledgement that finds the poster's ring full waits in the receiver, in order per poster,
// and is posted again every CSP_AckRetryMs until it is delivered or the poster is gone: its ring
// is found without holders (it ended), or for SilentPosterLimitMs neither its AliveCounter nor its
// First has moved (its ring is kept by others but nobody reads it). Waiting and giving up are
// logged.
//
// Threads: the polling thread only fills the mailbox; OnReceivedMessage and OnFeedbackMessage
// always run on the thread that started the listener (the main thread), from the queued call or
// an explicit Idle. A handler may re-enter the event loop (and so Idle); it may also destroy the
// receiver that called it.

#include "mod_SharedMemory.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUuid>
#include <QWaitCondition>

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

static_assert(std::endian::native == std::endian::little,
              "the ring records are read and written in place as little-endian");

constexpr int CSP_QueueMax = 100; // messages that can wait in a ring
constexpr int CSP_QueueSlots = CSP_QueueMax + 1;
constexpr uint32_t CSP_QueueSize = 6476; // bytes of a ring's block
// Largest text block a receiver maps; a record naming a bigger one is dropped.
constexpr uint32_t CSP_MaxTextSize = 256u * 1024u * 1024u;
// Longest sleep of a polling thread between two looks at its ring. Below the 100 ms tick of a
// queue monitor, so that AliveCounter moves between any two ticks; an idle receiver wakes about
// eleven times a second.
constexpr int CSP_WakeFallbackMs = 90;
// Interval at which waiting acknowledgements are posted again.
constexpr int CSP_AckRetryMs = 2;
// Acknowledgements that may wait for one poster; more are dropped (and logged).
constexpr size_t CSP_MaxWaitingAcks = 65536;

// A GUID in the binary layout of the wire.
struct TCSP_WireGUID {
  uint8_t Bytes[16];
};

QUuid CSP_FromWire(const TCSP_WireGUID& G);
TCSP_WireGUID CSP_ToWire(const QUuid& G);
// Registry string form: braces, upper-case hexadecimal, 8-4-4-4-12. Names blocks.
QString CSP_GUIDString(const QUuid& G);

struct TCSP_EventMessage {
  TCSP_WireGUID Sender;   // the ring the record was posted into
  TCSP_WireGUID Receiver; // the poster's own receiver: where the acknowledgement goes
  uint32_t WParam;
  uint32_t LParam;
  uint8_t Feedback; // 1 in an acknowledgement
  uint8_t HasText;
  TCSP_WireGUID TextGUID; // names the text block; zero without text
  uint8_t Padding[2];
  uint32_t TextSize; // bytes of the text block; 0 without text
};
static_assert(sizeof(TCSP_EventMessage) == 64);
static_assert(offsetof(TCSP_EventMessage, WParam) == 32);
static_assert(offsetof(TCSP_EventMessage, Feedback) == 40);
static_assert(offsetof(TCSP_EventMessage, TextGUID) == 42);
static_assert(offsetof(TCSP_EventMessage, TextSize) == 60);

struct TCSP_Queue {
  uint32_t AliveCounter; // grows on every pass of the owner's polling thread
  int32_t First;         // oldest unread slot
  int32_t Last;          // slot the next post fills
  TCSP_EventMessage Msg[CSP_QueueSlots];
};
static_assert(sizeof(TCSP_Queue) == CSP_QueueSize);
static_assert(offsetof(TCSP_Queue, Msg) == 12);

// A snapshot of a ring for monitors.
struct TCSP_Load {
  uint32_t AliveCounter = 0;
  int32_t First = 0;
  int32_t Last = 0;
  int32_t Max = CSP_QueueMax;
  int32_t Percent = 0; // waiting messages * 100 / Max
};

// Load of a ring; all zero (Max 100) without one.
TCSP_Load CSP_GetLoad(const TCSP_Queue* Queue);

// GUID is the record's Receiver field: the receiver GUID of the party that posted the message
// (for an acknowledgement, the poster's own receiver GUID as it wrote it).
using TCSP_ReceivedMessageEvent =
    std::function<void(const QUuid& GUID, uint32_t WParam, uint32_t LParam, const QString& Text)>;
using TCSP_FeedbackMessageEvent = TCSP_ReceivedMessageEvent;

// The text blocks of messages a sender has posted and that are not yet acknowledged.
class TCSP_SharedStrings {
public:
  TCSP_SharedStrings() = default;
  TCSP_SharedStrings(const TCSP_SharedStrings&) = delete;
  TCSP_SharedStrings& operator=(const TCSP_SharedStrings&) = delete;

  // A new block (fresh GUID, size = UTF-16 bytes of the text + 32) holding the text as one string.
  // A null GUID and Size 0 when the block cannot be made.
  QUuid AddString(const QString& Text, uint32_t& Size);
  int IndexOf(const QUuid& GUID) const;
  QString GetString(const QUuid& GUID);
  // Lets go of the block; unknown GUIDs are ignored.
  void RemoveString(const QUuid& GUID);
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  std::vector<std::unique_ptr<TSharedMemory>> FItems;
};

// Posts into one destination ring.
class TCSP_EventSender {
public:
  // Opens or creates the destination ring (a ring this call creates starts empty).
  TCSP_EventSender(const QUuid& aSenderGUID, const QUuid& aReceiverGUID);
  ~TCSP_EventSender();
  TCSP_EventSender(const TCSP_EventSender&) = delete;
  TCSP_EventSender& operator=(const TCSP_EventSender&) = delete;

  // The destination ring's GUID.
  const QUuid& SenderGUID() const { return FSenderGUID; }
  // The owner's own receiver GUID, written into every record as the reply address.
  const QUuid& ReceiverGUID() const { return FReceiverGUID; }
  // Null when the ring could not be mapped.
  TCSP_Queue* Queue() const { return FQueue; }
  TCSP_SharedStrings& SharedStrings() { return FSharedStrings; }

  TCSP_FeedbackMessageEvent OnFeedbackMessage;

  TCSP_Load GetLoad() const { return CSP_GetLoad(FQueue); }
  // False when the ring is absent or full (or damaged); nothing is written then.
  bool PostMessage(uint32_t aWParam, uint32_t aLParam, const QString& Text);
  // Writes one record into the ring and wakes its reader.
  bool QueueMessage(const TCSP_EventMessage& Msg);
  // True when this sender made the ring: nobody held it, so its receiver is not running.
  bool CreatedRing() const { return FShared->IsFirst(); }
  // The acknowledgement of one of this sender's messages: raises OnFeedbackMessage with the text,
  // then lets go of the text block.
  void FeedbackMessage(const TCSP_EventMessage& Msg);

private:
  QUuid FSenderGUID;
  QUuid FReceiverGUID;
  std::unique_ptr<TSharedMemory> FShared;
  TCSP_Queue* FQueue = nullptr;
  TCSP_SharedStrings FSharedStrings;
  // Lets FeedbackMessage notice that its handler destroyed this sender.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The senders of one receiver, one per destination, all with the receiver as reply address.
class TCSP_SenderList {
public:
  explicit TCSP_SenderList(const QUuid& aReceiverGUID) : FReceiverGUID(aReceiverGUID) {}
  TCSP_SenderList(const TCSP_SenderList&) = delete;
  TCSP_SenderList& operator=(const TCSP_SenderList&) = delete;

  const QUuid& ReceiverGUID() const { return FReceiverGUID; }
  int IndexOf(const QUuid& GUID) const;
  TCSP_EventSender* GetSender(const QUuid& GUID) const;
  // The sender to that destination, made and kept when there is none.
  TCSP_EventSender* GetSenderSafe(const QUuid& GUID);
  void RemoveSender(const QUuid& GUID);
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  QUuid FReceiverGUID;
  std::vector<std::unique_ptr<TCSP_EventSender>> FItems;
};

class TCSP_EventReceiver;

// Moves records from the ring into the owner's mailbox, one at a time, sleeping on the ring's Last
// word while it is empty. Holds a view of the ring of its own.
class TCSP_PollingThread : public QThread {
public:
  TCSP_PollingThread(const QUuid& aGUID, TCSP_EventReceiver* aOwner);
  ~TCSP_PollingThread() override;
  // Tells the thread to end and wakes it.
  void Terminate();

protected:
  void run() override;

private:
  bool Terminated() const { return FTerminated.load(std::memory_order_relaxed); }
  QUuid FGUID;
  TCSP_EventReceiver* FOwner;
  std::atomic<bool> FTerminated{false};
};

class TCSP_EventReceiver {
public:
  // Opens or creates the own ring (a ring this call creates is cleared); not listening yet.
  explicit TCSP_EventReceiver(const QUuid& aGUID);
  ~TCSP_EventReceiver();
  TCSP_EventReceiver(const TCSP_EventReceiver&) = delete;
  TCSP_EventReceiver& operator=(const TCSP_EventReceiver&) = delete;

  const QUuid& GUID() const { return FGUID; }
  // Texts larger than this many bytes are not read: the message is handed on with an empty text
  // and TextRefused() true while it is handled, so that the receiver may refuse it without
  // having decoded it.
  uint32_t MaxTextSize = CSP_MaxTextSize;
  bool TextRefused() const { return FTextRefused; }
  // Null when the ring could not be mapped.
  TCSP_Queue* Queue() const { return FQueue; }
  TCSP_SenderList& SenderList() { return FSenderList; }
  bool IsPending() const { return FPending.load(std::memory_order_acquire); }
  bool IsListening() const { return FPoller != nullptr; }

  TCSP_ReceivedMessageEvent OnReceivedMessage;
  // How long acknowledgements wait for a poster whose full ring shows no sign of a reader (neither
  // AliveCounter nor First moves) before they are dropped, in milliseconds.
  int SilentPosterLimitMs = 10000;

  // AliveCounter, First and Last become 0.
  void ClearQueue();
  // Polling thread side: fills the mailbox (record first, then Pending).
  void PutMessage(const TCSP_EventMessage& Msg);
  void ClearPending();
  TCSP_Load GetLoad() const { return CSP_GetLoad(FQueue); }
  // Starts the polling thread, whose messages reach Idle on the calling thread by queued calls;
  // nothing without a ring.
  void StartEventListener();
  // Hands every message in the mailbox to HandleMessage (main thread).
  void Idle();
  // Acknowledges and delivers one message, or hands an acknowledgement to its sender.
  void HandleMessage(const TCSP_EventMessage& Msg);
  // Acknowledgements waiting for their posters' rings to take them.
  int WaitingAcknowledgements() const;
  void StopEventListener();
  // Reads the own ring on the calling thread, as the polling thread does, handing each waiting
  // record through the mailbox to HandleMessage, until the ring is empty (or found damaged and
  // emptied). Only for a receiver that is not listening, since a ring has one reader: returns -1
  // while listening or without a ring, else the number of records taken. Lets a caller that runs
  // no event loop, and checks of the reading code, work without the thread and the event loop.
  // Posts waiting acknowledgements again, too.
  int PollQueue();

private:
  bool FTextRefused = false;
  // Acknowledgements for one poster whose ring was full, oldest first.
  struct TAckWait {
    QUuid Poster;
    std::deque<TCSP_EventMessage> Acks;
    QElapsedTimer Waiting;   // since the first could not be posted
    QElapsedTimer Unchanged; // since the poster's ring last showed a reader
    uint32_t Alive = 0;
    int32_t First = 0;
    size_t Dropped = 0;
  };
  void Acknowledge(const TCSP_EventMessage& Ack);
  // Posts what it can; true when the wait is over (all delivered, or the poster is gone).
  bool FlushAckWait(TAckWait& Wait);
  void FlushAcks();
  void StartAckTimer();

  QUuid FGUID;
  std::atomic<bool> FPending{false};
  TCSP_EventMessage FPendingMsg{};
  std::unique_ptr<TCSP_PollingThread> FPoller;
  // Lives on the listening thread; the polling thread's queued calls to Idle go through it.
  std::unique_ptr<QObject> FDispatch;
  // A queued call to Idle is on its way: the polling thread does not post another.
  std::atomic<bool> FIdleQueued{false};
  std::vector<TAckWait> FAckWaits;
  std::unique_ptr<QTimer> FAckTimer;
  std::unique_ptr<TSharedMemory> FShared;
  TCSP_Queue* FQueue = nullptr;
  TCSP_SenderList FSenderList;
  // The polling thread waits on this while the mailbox is full.
  QMutex FMailboxLock;
  QWaitCondition FMailboxFree;
  friend class TCSP_PollingThread;
  // Lets Idle notice that a handler destroyed this receiver.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
