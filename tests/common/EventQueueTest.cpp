/*
 * Tests the shared-memory event ring that carries records between a TCSP_EventSender and the
 * TCSP_EventReceiver named by the same GUID, often across processes. Senders write fixed-size
 * records into a ring of indices First and Last and put any text in its own shared block; a
 * receiver's polling thread takes records one at a time into a mailbox that its event loop empties
 * into OnReceivedMessage. Each text record is acknowledged back through the poster's own ring, and
 * the poster's OnFeedbackMessage runs before the text block is released. Some tests corrupt the
 * ring or its records directly and check the log lines of the "nodewise.ipc" category.
 */
#include "ChildProcess.h"
#include "IpcHelperCodes.h"

#include <PlatformShm.h>
#include <mod_CSP_Events.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Path of the helper program that the cross-process tests start, taken from the build-time
// NW_IPC_HELPER macro.
const QString HelperPath = QStringLiteral(NW_IPC_HELPER);

struct TReceived {
  QUuid GUID;
  uint32_t WParam;
  uint32_t LParam;
  QString Text;
};

// Collects what a receiver delivers.
struct TInbox {
  // Records arrive in the order the handler ran, so tests can check ordering by index.
  std::vector<TReceived> Items;
  void Attach(TCSP_EventReceiver& r) {
    // The lambda captures this, so the inbox must outlive every delivery to the receiver it is
    // attached to.
    r.OnReceivedMessage = [this](const QUuid& g, uint32_t w, uint32_t l, const QString& t) {
      Items.push_back({g, w, l, t});
    };
  }
};

// Collects the log lines of the messaging layer while it lives.
class TLogCapture {
public:
  // The line list is static and shared, so each capture clears what an earlier capture collected.
  TLogCapture() {
    Lines().clear();
    // The handler does not call the previous handler, so messages stay out of the normal output
    // while a capture lives.
    FPrevious = qInstallMessageHandler(&Handler);
  }
  // Restoring the previous handler on destruction keeps captures in separate loop iterations from
  // stacking.
  ~TLogCapture() { qInstallMessageHandler(FPrevious); }
  static QStringList& Lines() {
    static QStringList lines;
    return lines;
  }

private:
  static void Handler(QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
    // Only messages logged under the "nodewise.ipc" category are kept; others are dropped.
    if (ctx.category && QByteArray(ctx.category) == "nodewise.ipc")
      Lines().append(msg);
  }
  QtMessageHandler FPrevious;
};

bool TextBlockExists(const QUuid& g) {
  // Rings and text blocks are both named from the registry-form GUID string, so this also tells
  // whether a ring's block still exists in /dev/shm.
  return QFile::exists(QStringLiteral("/dev/shm") + nwplatform::SystemBlockName(CSP_GUIDString(g)));
}

// Waits, without running the event loop, until the ring's First reaches a value and the record
// taken is in the mailbox.
bool WaitForFirst(const TCSP_EventReceiver& r, int32_t first) {
  // At most 20000 tries of 500 microseconds each, so the wait gives up after about ten seconds.
  for (int i = 0; i < 20000; ++i) {
    // First moves just before the taken record lands in the mailbox.
    if (r.GetLoad().First == first && r.IsPending())
      return true;
    // Sleeping instead of running the event loop keeps the mailbox full, so the polling thread
    // stays blocked after one take.
    QThread::usleep(500);
  }
  return false;
}

TEST(EventQueueWire, GuidsTravelInTheBinaryLayoutAndNameBlocksInRegistryForm) {
  const QUuid g = QUuid::fromString(QStringLiteral("{EE1BEF10-412F-11DE-8A39-0800200C9A66}"));
  const TCSP_WireGUID w = CSP_ToWire(g);
  // The wire form must match these sixteen bytes exactly and turn back into the same QUuid.
  const uint8_t expected[16] = {0x10, 0xEF, 0x1B, 0xEE, 0x2F, 0x41, 0xDE, 0x11,
                                0x8A, 0x39, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66};
  EXPECT_EQ(std::memcmp(w.Bytes, expected, 16), 0);
  EXPECT_EQ(CSP_FromWire(w), g);
  // A lower-case GUID comes back upper-case and braced, so block names do not depend on how a GUID
  // was written.
  EXPECT_EQ(
      CSP_GUIDString(QUuid::fromString(QStringLiteral("{ee1bef10-412f-11de-8a39-0800200c9a66}"))),
      QStringLiteral("{EE1BEF10-412F-11DE-8A39-0800200C9A66}"));
}

TEST(EventQueueWire, PostedRecordsAreLaidOutByteForByte) {
  const QUuid dest = QUuid::createUuid(), reply = QUuid::createUuid();
  TCSP_EventSender sender(dest, reply);
  ASSERT_NE(sender.Queue(), nullptr);
  ASSERT_TRUE(sender.PostMessage(0x01020304, 0xA0B0C0D0, QString()));
  ASSERT_TRUE(sender.PostMessage(7, 8, QStringLiteral("hello")));

  // The sender's queue pointer is read as raw bytes to check the layout another process would see.
  const auto* raw = reinterpret_cast<const uint8_t*>(sender.Queue());
  int32_t last;
  // Last sits at byte offset 8 of the ring; after two posts into a fresh ring it is 2.
  std::memcpy(&last, raw + 8, 4);
  EXPECT_EQ(last, 2);

  // The first record starts at byte offset 12 and each record is 64 bytes: destination GUID at 0,
  // reply GUID at 16, WParam and LParam at 32.
  const uint8_t* m = raw + 12;
  EXPECT_EQ(std::memcmp(m, CSP_ToWire(dest).Bytes, 16), 0);
  EXPECT_EQ(std::memcmp(m + 16, CSP_ToWire(reply).Bytes, 16), 0);
  const uint8_t params[8] = {0x04, 0x03, 0x02, 0x01, 0xD0, 0xC0, 0xB0, 0xA0};
  EXPECT_EQ(std::memcmp(m + 32, params, 8), 0);
  // With no text, the 24 bytes from offset 40 through the end of the record are all zero.
  const uint8_t zeros[24] = {};
  EXPECT_EQ(std::memcmp(m + 40, zeros, 24), 0)
      << "no text: flags, TextGUID, padding, size all zero";
  EXPECT_EQ(sender.SharedStrings().Count(), 1) << "only the second post made a block";

  // The second record starts 64 bytes later: byte 40 is zero, byte 41 marks text, bytes 42 to 57
  // hold the text block's GUID, 58 and 59 are zero, and 60 to 63 hold the size.
  const uint8_t* t = m + 64;
  EXPECT_EQ(t[40], 0);
  EXPECT_EQ(t[41], 1);
  TCSP_WireGUID textGuid;
  std::memcpy(textGuid.Bytes, t + 42, 16);
  EXPECT_EQ(t[58], 0);
  EXPECT_EQ(t[59], 0);
  uint32_t size;
  std::memcpy(&size, t + 60, 4);
  // For "hello" the size is 5 characters times 2 bytes plus 32, so 42.
  EXPECT_EQ(size, 5u * 2 + 32);
  EXPECT_EQ(sender.SharedStrings().GetString(CSP_FromWire(textGuid)), QStringLiteral("hello"));
}

// The ring refuses the 101st record while none has been taken, and accepts one more each time the
// reader frees a slot.
TEST(EventQueue, HundredPostsFillTheRingAndTheNextFitsOnceOneIsTaken) {
  const QUuid guid = QUuid::createUuid();
  TCSP_EventReceiver receiver(guid);
  TCSP_EventSender sender(guid, QUuid::createUuid());
  EXPECT_EQ(receiver.GetLoad().Percent, 0);
  for (uint32_t i = 0; i < 100; ++i)
    ASSERT_TRUE(sender.PostMessage(i, 0, QString())) << i;
  // With First 0 and Last 100 the ring counts as full, so posting fails without writing.
  EXPECT_FALSE(sender.PostMessage(100, 0, QString()));
  // A refused post with a text keeps no text block: nobody would ever acknowledge it.
  EXPECT_FALSE(sender.PostMessage(100, 0, QStringLiteral("lost")));
  EXPECT_EQ(sender.SharedStrings().Count(), 0);
  const TCSP_Load full = sender.GetLoad();
  EXPECT_EQ(full.Percent, 100);
  EXPECT_EQ(full.Max, 100);
  EXPECT_EQ(full.First, 0);
  // After 100 posts Last is 100, not 0: indices run from 0 to 100 before wrapping.
  EXPECT_EQ(full.Last, 100);

  // The polling thread takes one into the mailbox and waits there, since the event loop that
  // would empty the mailbox does not run yet.
  receiver.StartEventListener();
  // First moving to 1 frees exactly one slot, which the next two posts show: one fits, the
  // following is refused.
  ASSERT_TRUE(WaitForFirst(receiver, 1));
  EXPECT_TRUE(receiver.IsPending());
  EXPECT_TRUE(sender.PostMessage(100, 0, QString()));
  EXPECT_FALSE(sender.PostMessage(101, 0, QString()));

  // The handler is attached only after the listener started; all 101 records must still reach it,
  // so the mailbox holds the first until the event loop runs.
  TInbox inbox;
  inbox.Attach(receiver);
  ASSERT_TRUE(nwtest::WaitFor([&] { return inbox.Items.size() == 101; }));
  for (uint32_t i = 0; i < 101; ++i)
    EXPECT_EQ(inbox.Items[i].WParam, i);
}

// Starting both indices at 97 makes eight posts cross the end of the ring.
TEST(EventQueue, WrapFromHundredToZeroKeepsOrder) {
  const QUuid guid = QUuid::createUuid();
  TCSP_EventReceiver receiver(guid);
  receiver.Queue()->First = 97;
  receiver.Queue()->Last = 97;
  TCSP_EventSender sender(guid, QUuid::createUuid());
  for (uint32_t i = 0; i < 8; ++i)
    ASSERT_TRUE(sender.PostMessage(i, 0, QString()));
  // Indices wrap after 100 to 0, so 97 plus 8 lands at 105 minus 101, which is 4; eight of 100
  // slots used gives 8 percent.
  EXPECT_EQ(sender.GetLoad().Last, 4);
  EXPECT_EQ(sender.GetLoad().Percent, 8);

  TInbox inbox;
  inbox.Attach(receiver);
  receiver.StartEventListener();
  ASSERT_TRUE(nwtest::WaitFor([&] { return inbox.Items.size() == 8; }));
  for (uint32_t i = 0; i < 8; ++i)
    EXPECT_EQ(inbox.Items[i].WParam, i);
  // The reader follows the same wrap, ending at First 4 after taking all eight.
  EXPECT_EQ(receiver.GetLoad().First, 4);
}

TEST(EventQueue, MessagesPostedBeforeTheReceiverExistsAreDeliveredOldestFirst) {
  const QUuid guid = QUuid::createUuid(), reply = QUuid::createUuid();
  TCSP_EventReceiver poster(reply);
  // GetSenderSafe returns a sender for the GUID from the poster's list; it creates the ring, since
  // no receiver for guid exists yet.
  TCSP_EventSender* sender = poster.SenderList().GetSenderSafe(guid);
  ASSERT_TRUE(sender->PostMessage(1, 10, QStringLiteral("first")));
  ASSERT_TRUE(sender->PostMessage(2, 20, QString()));
  ASSERT_TRUE(sender->PostMessage(3, 30, QStringLiteral("third\nline")));

  TCSP_EventReceiver receiver(guid);
  // Opening a receiver over a ring that already holds records keeps First and Last as they were.
  EXPECT_EQ(receiver.GetLoad().Last, 3) << "an existing ring is not cleared";
  TInbox inbox;
  inbox.Attach(receiver);
  receiver.StartEventListener();
  ASSERT_TRUE(nwtest::WaitFor([&] { return inbox.Items.size() == 3; }));
  // Each record is delivered with the poster's reply GUID, and a single newline in the text
  // arrives as carriage return plus newline.
  const TReceived expected[] = {{reply, 1, 10, QStringLiteral("first")},
                                {reply, 2, 20, QString()},
                                {reply, 3, 30, QStringLiteral("third\r\nline")}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(inbox.Items[i].GUID, expected[i].GUID);
    EXPECT_EQ(inbox.Items[i].WParam, expected[i].WParam);
    EXPECT_EQ(inbox.Items[i].LParam, expected[i].LParam);
    EXPECT_EQ(inbox.Items[i].Text, expected[i].Text);
  }
}

// Both sides run their listeners, so the acknowledgement travels back through the client's own
// ring.
TEST(EventQueue, TextIsReadableInTheFeedbackAndReleasedRightAfter) {
  const QUuid server = QUuid::createUuid(), client = QUuid::createUuid();
  TCSP_EventReceiver serverSide(server);
  TInbox inbox;
  inbox.Attach(serverSide);
  serverSide.StartEventListener();

  TCSP_EventReceiver clientSide(client);
  clientSide.StartEventListener();
  TCSP_EventSender* sender = clientSide.SenderList().GetSenderSafe(server);
  std::vector<TReceived> feedback;
  int blocksDuringFeedback = -1;
  // Counting blocks inside the feedback handler shows the text block is still held while the
  // handler runs.
  sender->OnFeedbackMessage = [&](const QUuid& g, uint32_t w, uint32_t l, const QString& t) {
    feedback.push_back({g, w, l, t});
    blocksDuringFeedback = sender->SharedStrings().Count();
  };
  // Four ASCII characters plus 500 copies of a non-ASCII character give a text well past one line,
  // with a newline to convert.
  const QString text = QStringLiteral("a\nb ") + QString(500, QChar(u'\u00E8'));
  ASSERT_TRUE(sender->PostMessage(42, 43, text));
  ASSERT_EQ(sender->SharedStrings().Count(), 1);

  // Find the block's name before it goes.
  const auto* q = sender->Queue();
  // The block's GUID is read from slot 0 now, because it is released once the acknowledgement
  // comes back.
  const QUuid textGuid = CSP_FromWire(q->Msg[0].TextGUID);
  EXPECT_TRUE(TextBlockExists(textGuid));

  ASSERT_TRUE(nwtest::WaitFor([&] { return !feedback.empty(); }));
  ASSERT_EQ(inbox.Items.size(), 1u);
  EXPECT_EQ(inbox.Items[0].Text, QString(text).replace(u'\n', QStringLiteral("\r\n")));
  EXPECT_EQ(feedback[0].GUID, client);
  EXPECT_EQ(feedback[0].WParam, 42u);
  EXPECT_EQ(feedback[0].Text, inbox.Items[0].Text);
  // One block during feedback and none afterwards show the release happens right after the handler
  // returns.
  EXPECT_EQ(blocksDuringFeedback, 1);
  EXPECT_EQ(sender->SharedStrings().Count(), 0);
  EXPECT_FALSE(TextBlockExists(textGuid)) << "both sides have let go of the text block";
}

// The sender goes out of scope before the receiver reads, so the acknowledgement addresses a
// poster with no ring.
TEST(EventQueue, AcknowledgementForAnUnknownPosterGoesIntoAFreshRingThatVanishes) {
  const QUuid guid = QUuid::createUuid(), gone = QUuid::createUuid();
  TCSP_EventReceiver receiver(guid);
  TInbox inbox;
  inbox.Attach(receiver);
  {
    TCSP_EventSender sender(guid, gone);
    ASSERT_TRUE(sender.PostMessage(5, 6, QString()));
  }
  receiver.StartEventListener();
  ASSERT_TRUE(nwtest::WaitFor([&] { return inbox.Items.size() == 1; }));
  // No block named for the vanished poster remains once its acknowledgement has been written and
  // the ring let go.
  EXPECT_FALSE(TextBlockExists(gone));
}

// Five records are waiting, but the handler resets the receiver on the first one; later records
// must not reach a destroyed object.
TEST(EventQueue, ReceiverDestroyedByItsOwnHandlerStopsSafely) {
  const QUuid guid = QUuid::createUuid();
  auto receiver = std::make_unique<TCSP_EventReceiver>(guid);
  TCSP_EventSender sender(guid, QUuid::createUuid());
  for (uint32_t i = 0; i < 5; ++i)
    ASSERT_TRUE(sender.PostMessage(i, 0, QString()));
  int calls = 0;
  receiver->OnReceivedMessage = [&](const QUuid&, uint32_t, uint32_t, const QString&) {
    ++calls;
    receiver.reset();
  };
  receiver->StartEventListener();
  ASSERT_TRUE(nwtest::WaitFor([&] { return !receiver; }));
  // Running the event loop a few more times gives any stray deliveries a chance to show up in the
  // call count.
  for (int i = 0; i < 20; ++i)
    QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
}

// PollQueue takes every waiting record on the calling thread, delivers it and returns how many it
// took.
TEST(EventQueue, PollQueueReadsTheRingOnTheCallingThreadAsThePollerWould) {
  const QUuid guid = QUuid::createUuid(), reply = QUuid::createUuid();
  TCSP_EventReceiver receiver(guid);
  TCSP_EventReceiver poster(reply);
  TCSP_EventSender* sender = poster.SenderList().GetSenderSafe(guid);
  int acks = 0;
  sender->OnFeedbackMessage = [&](const QUuid&, uint32_t, uint32_t, const QString&) { ++acks; };
  // Starting at 99 makes four records wrap: 99 plus 4 is 103, minus 101 gives First 2 after
  // reading.
  receiver.Queue()->First = 99;
  receiver.Queue()->Last = 99;
  for (uint32_t i = 0; i < 4; ++i)
    ASSERT_TRUE(sender->PostMessage(i, 0, QStringLiteral("text %1").arg(i)));

  TInbox inbox;
  inbox.Attach(receiver);
  EXPECT_EQ(receiver.PollQueue(), 4);
  ASSERT_EQ(inbox.Items.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(inbox.Items[i].Text, QStringLiteral("text %1").arg(i));
  EXPECT_EQ(receiver.GetLoad().First, 2) << "read across the wrap";
  // A second poll finds nothing and returns 0.
  EXPECT_EQ(receiver.PollQueue(), 0);

  // The acknowledgements wait in the poster's ring; reading it lets go of every text.
  EXPECT_EQ(poster.PollQueue(), 4);
  EXPECT_EQ(acks, 4);
  EXPECT_EQ(sender->SharedStrings().Count(), 0);

  // A ring has one reader: not while the polling thread runs.
  receiver.StartEventListener();
  // While the polling thread runs, PollQueue refuses and returns -1.
  EXPECT_EQ(receiver.PollQueue(), -1);
}

// --- waking and acknowledging -----------------------------------------------------------------

TEST(EventQueueWake, APosterThatDoesNotWakeIsServedAndAnIdleReaderShowsItLives) {
  // AliveCounter keeps rising while the reader is idle, so a poster can tell a live reader from an
  // abandoned ring.
  const QUuid guid = QUuid::createUuid();
  TCSP_EventReceiver receiver(guid);
  TInbox inbox;
  inbox.Attach(receiver);
  receiver.StartEventListener();
  const uint32_t alive = receiver.GetLoad().AliveCounter;
  ASSERT_TRUE(nwtest::WaitFor([&] { return receiver.GetLoad().AliveCounter > alive + 3; }))
      << "the counter moves while nothing comes";

  // Written as a program that knows nothing of waking would: slot, then Last, and no wake.
  TSharedMemory view(CSP_GUIDString(guid), CSP_QueueSize);
  auto* q = static_cast<TCSP_Queue*>(view.GetMemPtr());
  TCSP_EventMessage m;
  std::memset(&m, 0, sizeof m);
  m.Sender = CSP_ToWire(guid);
  m.Receiver = CSP_ToWire(QUuid::createUuid());
  m.WParam = 77;
  // Last is read atomically since another side may change it at the same time.
  const int32_t last = std::atomic_ref<int32_t>(q->Last).load();
  std::memcpy(&q->Msg[last], &m, sizeof m);
  // The record is copied into its slot before Last moves, and the release store makes the copy
  // visible to a reader that sees the new Last.
  std::atomic_ref<int32_t>(q->Last).store(last + 1, std::memory_order_release);
  ASSERT_TRUE(nwtest::WaitFor([&] { return inbox.Items.size() == 1; }));
  EXPECT_EQ(inbox.Items[0].WParam, 77u);
}

// The poster's own ring is full, so the receiver cannot place acknowledgements and must keep them
// until one of the three cases ends the wait.
TEST(EventQueueAcknowledgements, WaitForAFullPosterRingUntilDeliveredOrThePosterIsGone) {
  enum class TEnd { PosterReads, PosterEnds, NobodyReads };
  struct TCase {
    const char* Name;
    TEnd End;
    const char* ExpLog;
  };
  const TCase cases[] = {
      {"delivered in order once the poster reads again", TEnd::PosterReads, "delivered after"},
      {"dropped once the poster has ended", TEnd::PosterEnds, "has ended"},
      {"dropped once nobody has read the ring for a while", TEnd::NobodyReads, "nobody has read"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLogCapture log;
    const QUuid dest = QUuid::createUuid(), posterGuid = QUuid::createUuid();
    TCSP_EventReceiver receiver(dest);
    // A short silence limit lets the case where nobody reads end within the test's wait.
    receiver.SilentPosterLimitMs = 300;
    TInbox inbox;
    inbox.Attach(receiver);

    auto poster = std::make_unique<TCSP_EventReceiver>(posterGuid);
    TCSP_EventSender* sender = poster->SenderList().GetSenderSafe(dest);
    std::vector<uint32_t> feedback;
    sender->OnFeedbackMessage = [&](const QUuid&, uint32_t w, uint32_t, const QString& t) {
      feedback.push_back(w);
      EXPECT_EQ(t, QStringLiteral("text %1").arg(w)) << "the text is still there";
    };
    // A third party fills the poster's own ring.
    auto filler = std::make_unique<TCSP_EventSender>(posterGuid, QUuid::createUuid());
    for (uint32_t i = 0; i < 100; ++i)
      ASSERT_TRUE(filler->PostMessage(0x99, i, QString()));
    for (uint32_t i = 0; i < 3; ++i)
      ASSERT_TRUE(sender->PostMessage(i, 0, QStringLiteral("text %1").arg(i)));

    // Delivery does not wait for the acknowledgement: the three records reach the handler while
    // their acknowledgements are held back.
    EXPECT_EQ(receiver.PollQueue(), 3);
    EXPECT_EQ(inbox.Items.size(), 3u) << "delivered although not yet acknowledged";
    EXPECT_EQ(receiver.WaitingAcknowledgements(), 3);
    EXPECT_FALSE(TLogCapture::Lines().filter(QStringLiteral("is full")).isEmpty());

    switch (c.End) {
    case TEnd::PosterReads:
      // Reading the hundred filler records frees the ring, so the held acknowledgements can be
      // placed and then read in order 0, 1, 2.
      EXPECT_EQ(poster->PollQueue(), 100);
      // The receiver's event loop posts them again.
      ASSERT_TRUE(nwtest::WaitFor([&] { return receiver.WaitingAcknowledgements() == 0; }));
      EXPECT_EQ(poster->PollQueue(), 3);
      EXPECT_EQ(feedback, (std::vector<uint32_t>{0, 1, 2}));
      EXPECT_EQ(sender->SharedStrings().Count(), 0);
      break;
    case TEnd::PosterEnds:
      // Both the poster and the filler go away, so the ring has no users left and the held
      // acknowledgements are dropped on the next poll.
      poster.reset();
      filler.reset();
      EXPECT_EQ(receiver.PollQueue(), 0);
      EXPECT_EQ(receiver.WaitingAcknowledgements(), 0);
      break;
    case TEnd::NobodyReads:
      // The filler keeps the ring, but its reader has gone.
      poster.reset();
      // The filler still keeps the ring open, but no reader takes from it; the held
      // acknowledgements are dropped only after the silence limit passes.
      ASSERT_TRUE(nwtest::WaitFor([&] { return receiver.WaitingAcknowledgements() == 0; }));
      break;
    }
    EXPECT_FALSE(TLogCapture::Lines().filter(QLatin1String(c.ExpLog)).isEmpty())
        << TLogCapture::Lines().join(QLatin1Char('\n')).toStdString();
  }
}

// --- what another process may have written ----------------------------------------------------

TEST(EventQueueDamage, IndicesOutsideTheRingAreDroppedWithALogLine) {
  struct Case {
    const char* name;
    int32_t first, last;
  };
  // Each case puts an index outside 0 to 100, one with the largest and the smallest 32-bit value.
  const Case cases[] = {{"First beyond 100", 500, 3},
                        {"Last negative", 0, -7},
                        {"both huge", 0x7FFFFFFF, int32_t(0x80000000)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLogCapture log;
    const QUuid guid = QUuid::createUuid();
    TCSP_EventReceiver receiver(guid);
    TInbox inbox;
    inbox.Attach(receiver);
    TCSP_EventSender sender(guid, QUuid::createUuid());
    receiver.Queue()->First = c.first;
    receiver.Queue()->Last = c.last;
    // The sender checks the indices and refuses to write into a ring whose First or Last is out of
    // range.
    EXPECT_FALSE(sender.PostMessage(1, 0, QString()))
        << "a poster does not write into a damaged ring";
    EXPECT_EQ(sender.GetLoad().Percent, 0);

    receiver.StartEventListener();
    // The reader logs the damage and sets the ring back to a usable state, after which the next
    // post succeeds.
    ASSERT_TRUE(nwtest::WaitFor([&] { return sender.PostMessage(2, 0, QString()); }));
    ASSERT_TRUE(nwtest::WaitFor([&] { return inbox.Items.size() == 1; }));
    EXPECT_EQ(inbox.Items[0].WParam, 2u);
    EXPECT_FALSE(TLogCapture::Lines().filter(QStringLiteral("damaged")).isEmpty());
  }
}

// Four records of raw bytes, each malformed in its own way, are dropped one by one with a log
// line, and the good record after them still arrives.
TEST(EventQueueDamage, MalformedRecordsAreDroppedAndTheRingGoesOn) {
  TLogCapture log;
  const QUuid guid = QUuid::createUuid();
  TCSP_EventReceiver receiver(guid);
  TInbox inbox;
  inbox.Attach(receiver);
  TCSP_EventSender sender(guid, QUuid::createUuid());

  // QueueMessage writes the record as given, without the checks PostMessage would apply.
  auto garbage = [&](auto edit) {
    TCSP_EventMessage m;
    std::memset(&m, 0, sizeof m);
    m.Sender = CSP_ToWire(guid);
    m.Receiver = CSP_ToWire(QUuid::createUuid());
    m.WParam = 666;
    edit(m);
    ASSERT_TRUE(sender.QueueMessage(m));
  };
  // Feedback 7, HasText 9, a text size of 0xFFFFFFFF, and a size of 2 with an all-zero text GUID
  // are the four malformed records.
  garbage([](TCSP_EventMessage& m) { m.Feedback = 7; });
  garbage([](TCSP_EventMessage& m) { m.HasText = 9; });
  garbage([](TCSP_EventMessage& m) {
    m.HasText = 1;
    m.TextSize = 0xFFFFFFFFu;
    m.TextGUID = CSP_ToWire(QUuid::createUuid());
  });
  garbage([](TCSP_EventMessage& m) {
    m.HasText = 1;
    m.TextSize = 2;
  });
  ASSERT_TRUE(sender.PostMessage(1, 0, QStringLiteral("after the garbage")));

  receiver.StartEventListener();
  ASSERT_TRUE(nwtest::WaitFor([&] { return !inbox.Items.empty(); }));
  // Extra event-loop turns let any wrongly accepted record arrive before the count is checked.
  for (int i = 0; i < 50; ++i)
    QCoreApplication::processEvents();
  ASSERT_EQ(inbox.Items.size(), 1u);
  EXPECT_EQ(inbox.Items[0].Text, QStringLiteral("after the garbage"));
  // Exactly four "malformed" lines, one per dropped record.
  EXPECT_EQ(TLogCapture::Lines().filter(QStringLiteral("malformed")).size(), 4);
}

// A text block whose stored count is too large, and a record that claims a larger block than
// exists, both deliver an empty text.
TEST(EventQueueDamage, TextBlockWithADamagedCountReadsEmpty) {
  TLogCapture log;
  const QUuid guid = QUuid::createUuid();
  TCSP_EventReceiver receiver(guid);
  TInbox inbox;
  inbox.Attach(receiver);
  TCSP_EventSender sender(guid, QUuid::createUuid());
  ASSERT_TRUE(sender.PostMessage(1, 2, QStringLiteral("will be spoiled")));
  const QUuid textGuid = CSP_FromWire(sender.Queue()->Msg[0].TextGUID);
  {
    TSharedMemory block(CSP_GUIDString(textGuid), sender.Queue()->Msg[0].TextSize);
    // The first four bytes of the block are overwritten with a count far past the block's real
    // size.
    const uint32_t huge = 0x7FFFFFF0;
    std::memcpy(block.GetMemPtr(), &huge, 4);
  }
  // A block smaller than the record says cannot be mapped at all.
  TCSP_EventMessage lying = sender.Queue()->Msg[0];
  // The copied record points to the same block but claims 4096 more bytes than the block holds.
  lying.TextSize += 4096;
  ASSERT_TRUE(sender.QueueMessage(lying));

  receiver.StartEventListener();
  ASSERT_TRUE(nwtest::WaitFor([&] { return inbox.Items.size() == 2; }));
  EXPECT_EQ(inbox.Items[0].Text, QString());
  EXPECT_EQ(inbox.Items[1].Text, QString());
  // The oversized count is logged with the word "exceeds".
  EXPECT_FALSE(TLogCapture::Lines().filter(QStringLiteral("exceeds")).isEmpty());
}

// --- across processes -------------------------------------------------------------------------

TEST(EventQueueProcesses, ConcurrentPostersIntoOneRingLoseNothing) {
  // Three helper processes post into one ring at once, and each poster's records must all arrive
  // and keep their order.
  const QUuid guid = QUuid::createUuid();
  TCSP_EventReceiver receiver(guid);
  std::map<uint32_t, std::vector<uint32_t>> byPoster;
  // LParam carries the poster's number and the text is "t" followed by that number, so records are
  // grouped by poster.
  receiver.OnReceivedMessage = [&](const QUuid&, uint32_t w, uint32_t l, const QString& t) {
    EXPECT_EQ(t, QStringLiteral("t%1").arg(l));
    byPoster[l].push_back(w);
  };
  receiver.StartEventListener();

  // 1500 records from each poster far exceed the 100-slot ring, so posters must wait on each other
  // and on the reader.
  const uint32_t perPoster = 1500;
  nwtest::TChildProcess posters[3];
  for (uint32_t p = 0; p < 3; ++p)
    ASSERT_TRUE(posters[p].Start(HelperPath,
                                 {QStringLiteral("post"), CSP_GUIDString(guid),
                                  CSP_GUIDString(QUuid::createUuid()), QString::number(perPoster),
                                  QString::number(p), QStringLiteral("t%1").arg(p)}));
  auto total = [&] {
    size_t n = 0;
    for (const auto& [poster, seq] : byPoster)
      n += seq.size();
    return n;
  };
  // The wait allows up to 120 seconds for all 4500 records.
  ASSERT_TRUE(nwtest::WaitFor([&] { return total() == 3 * perPoster; }, 120000)) << total();
  for (uint32_t p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    const auto& seq = byPoster[p];
    ASSERT_EQ(seq.size(), perPoster);
    for (uint32_t i = 0; i < perPoster; ++i)
      ASSERT_EQ(seq[i], i);
  }
  // Every text was acknowledged and let go by its poster, and the posters end by themselves: a
  // poster killed while it holds text blocks would leave them in /dev/shm for good.
  for (uint32_t p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    // Each poster is asked to quit and reports how many it posted and how many texts remain
    // unacknowledged, which must be zero.
    posters[p].WriteLine(QStringLiteral("quit"));
    EXPECT_EQ(posters[p].ReadLine(), QStringLiteral("posted %1").arg(perPoster));
    EXPECT_EQ(posters[p].ReadLine(), QStringLiteral("unacknowledged 0"));
    EXPECT_TRUE(posters[p].WaitForExit());
    EXPECT_EQ(posters[p].ExitCode(), 0);
  }
}

// Records posted before the receiving process starts wait in the ring and reach it in order once
// it listens.
TEST(EventQueueProcesses, AnotherProcessReceivesWhatWasPostedBeforeItStarted) {
  const QUuid guid = QUuid::createUuid();
  TCSP_EventReceiver own(QUuid::createUuid());
  own.StartEventListener();
  TCSP_EventSender* sender = own.SenderList().GetSenderSafe(guid);
  int acks = 0;
  sender->OnFeedbackMessage = [&](const QUuid&, uint32_t, uint32_t, const QString&) { ++acks; };
  for (uint32_t i = 0; i < 3; ++i)
    ASSERT_TRUE(sender->PostMessage(i, 77, QStringLiteral("m%1\n").arg(i)));

  nwtest::TChildProcess receiver;
  ASSERT_TRUE(receiver.Start(
      HelperPath, {QStringLiteral("receive"), CSP_GUIDString(guid), QStringLiteral("3")}));
  // The helper prints "listening" first, then one line per record with WParam, LParam and the
  // encoded text, after the newline became carriage return plus newline.
  EXPECT_EQ(receiver.ReadLine(), QStringLiteral("listening"));
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(receiver.ReadLine(), QStringLiteral("msg %1 77 ").arg(i) +
                                       nwtest::HelperEncode(QStringLiteral("m%1\r\n").arg(i)));
  EXPECT_TRUE(receiver.WaitForExit());
  // The three acknowledgements come back from the other process, after which every text block is
  // released.
  ASSERT_TRUE(nwtest::WaitFor([&] { return acks == 3; }));
  EXPECT_EQ(sender->SharedStrings().Count(), 0);
}

} // namespace
