/*
 * Tests the POSIX platform layer: cleaning names into system names, the private runtime folder,
 * shared blocks that start zero-filled with exactly one first opener, per-name counts held by
 * TCountLock, the sweep of leftover objects, waiting and waking on a shared word, process checks
 * and lock files. Objects are inspected directly under /dev/shm. Each test takes a fresh UUID
 * name, so runs never meet each other or earlier leftovers.
 */
#include <PlatformShm.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using nwplatform::TCountLock;
using nwplatform::TLockFile;
using nwplatform::TShmBlock;

namespace {

QString FreshName() {
  // A braced, upper-case UUID; the name tests show that cleaning strips the braces.
  return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// Each input is cleaned and turned into a system name of the form /nw-<uid>-<clean name>. Nothing
// left after cleaning gives an empty system name. For example, "../../etc/passwd" becomes
// "etcpasswd", and 300 x's are cut to 200.
TEST(PlatformNames, OnlyLettersDigitsAndHyphensReachTheSystem) {
  struct Case {
    const char* name;
    QString in;
    QString sanitised;
  };
  const Case cases[] = {
      {"registry GUID", QStringLiteral("{EE1BEF10-412F-11DE-8A39-0800200C9A66}"),
       QStringLiteral("EE1BEF10-412F-11DE-8A39-0800200C9A66")},
      {"case is kept", QStringLiteral("1A3B74FE-BE9A-4fBD"), QStringLiteral("1A3B74FE-BE9A-4fBD")},
      {"path tricks", QStringLiteral("../../etc/passwd"), QStringLiteral("etcpasswd")},
      {"non-ASCII letters go", QStringLiteral("ca\u00E8f\u00E9"), QStringLiteral("caf")},
      {"nothing left", QStringLiteral("{}/. "), QString()},
      {"long names are cut", QString(300, QLatin1Char('x')), QString(200, QLatin1Char('x'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nwplatform::SanitiseName(c.in), c.sanitised);
    const QString sys = nwplatform::SystemBlockName(c.in);
    if (c.sanitised.isEmpty())
      EXPECT_TRUE(sys.isEmpty());
    else
      EXPECT_EQ(sys, QStringLiteral("/nw-%1-%2").arg(getuid()).arg(c.sanitised));
  }
}

TEST(PlatformNames, RuntimeFolderIsPrivate) {
  const QString folder = nwplatform::RuntimeFolder();
  ASSERT_FALSE(folder.isEmpty());
  // The folder is XDG_RUNTIME_DIR plus /nodewise, so this test needs that variable set.
  EXPECT_EQ(folder,
            QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) + QStringLiteral("/nodewise"));
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &st), 0);
  // Masking with 0777 keeps only the permission bits, dropping the file-type bits that stat adds.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(PlatformShm, BlocksAreMadeWithMode0600AndZeroFilled) {
  TShmBlock b;
  // A fresh name opened at 4096 bytes: this opener is first, the object has mode 0600, and every
  // byte is zero.
  ASSERT_TRUE(b.Open(FreshName(), 4096));
  EXPECT_TRUE(b.IsFirst());
  struct stat st {};
  // The system name begins with "/", so appending it to /dev/shm gives the object's path.
  ASSERT_EQ(stat(QFile::encodeName(QStringLiteral("/dev/shm") + b.SystemName()).constData(), &st),
            0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto* p = static_cast<const unsigned char*>(b.Data());
  for (int i = 0; i < 4096; ++i)
    ASSERT_EQ(p[i], 0) << i;
}

TEST(PlatformShm, SizeZeroAndEmptyNamesFail) {
  TShmBlock b;
  EXPECT_FALSE(b.Open(FreshName(), 0));
  // "{}" cleans to nothing, so it fails just as size 0 does, and the block stays closed after both
  // calls.
  EXPECT_FALSE(b.Open(QStringLiteral("{}"), 16));
  EXPECT_FALSE(b.IsOpen());
}

TEST(PlatformShm, ALeftoverObjectWithoutHoldersIsMadeAnew) {
  // What a crashed process leaves: the object, filled, and nobody holding it.
  const QString name = FreshName();
  // The file written directly here is the very object TShmBlock will open under this name.
  const QByteArray sys = nwplatform::SystemBlockName(name).toLatin1();
  QFile left(QStringLiteral("/dev/shm") + QString::fromLatin1(sys));
  ASSERT_TRUE(left.open(QIODevice::WriteOnly));
  left.write(QByteArray(64, 'Z'));
  left.close();

  TShmBlock b;
  // Nobody holds the 'Z'-filled leftover, so the opener becomes first and sees zeroed content.
  ASSERT_TRUE(b.Open(name, 64));
  EXPECT_TRUE(b.IsFirst());
  EXPECT_EQ(static_cast<const char*>(b.Data())[0], 0);
}

// The sweep must delete this user's unheld object, keep the held block with its content, and leave
// alone an object whose uid merely starts with this uid's digits.
TEST(PlatformShm, OrphanedObjectsOfTheUserAreRemovedAndNothingElse) {
  const auto path = [](const QString& sys) { return QStringLiteral("/dev/shm") + sys; };
  const auto leave = [](const QString& file) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(64, 'Z'));
  };
  const QString orphan = path(nwplatform::SystemBlockName(FreshName()));
  leave(orphan);
  // Another user id that starts with the same digits.
  const QString otherUser =
      path(QStringLiteral("/nw-%1%2-%3").arg(getuid()).arg(7).arg(FreshName().mid(1, 36)));
  leave(otherUser);
  TShmBlock holder;
  const QString heldName = FreshName();
  ASSERT_TRUE(holder.Open(heldName, 64));
  // The marker shows that the sweep neither removed the held block nor made it anew.
  std::memcpy(holder.Data(), "kept", 4);

  nwplatform::RemoveOrphanedBlocks();
  EXPECT_FALSE(QFile::exists(orphan));
  EXPECT_TRUE(QFile::exists(otherUser));
  EXPECT_TRUE(QFile::exists(path(nwplatform::SystemBlockName(heldName))));
  TShmBlock again;
  ASSERT_TRUE(again.Open(heldName, 64));
  EXPECT_FALSE(again.IsFirst());
  EXPECT_EQ(std::memcmp(again.Data(), "kept", 4), 0);
  // The sweep is required to leave this file, so the test removes it itself.
  QFile::remove(otherUser);
}

// Thirty rounds of six threads race to open one fresh name. In each round, exactly one must see
// IsFirst and none may fail.
TEST(PlatformShm, ConcurrentOpenersAgreeOnOneFirst) {
  constexpr int Threads = 6;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const QString name = FreshName();
    std::atomic<int> firsts{0}, failed{0};
    std::barrier sync(Threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < Threads; ++t)
      pool.emplace_back([&] {
        TShmBlock b;
        // The first wait lines up every thread so their Open calls start together.
        sync.arrive_and_wait();
        if (!b.Open(name, 128)) {
          // Leaves the barrier, so that the others do not wait for it for ever.
          ++failed;
          sync.arrive_and_drop();
          return;
        }
        if (b.IsFirst())
          ++firsts;
        // Everyone holds the block at once before anyone lets go.
        sync.arrive_and_wait();
      });
    for (auto& t : pool)
      t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(firsts.load(), 1);
  }
}

// A holder keeps the block alive while four threads open and close it 200 times each. No opener
// may be first or see anything but the holder's marker.
TEST(PlatformShm, OpenersWhileAHolderLivesNeverRemakeTheBlock) {
  const QString name = FreshName();
  TShmBlock holder;
  ASSERT_TRUE(holder.Open(name, 64));
  std::memcpy(holder.Data(), "kept", 4);
  std::atomic<int> remade{0}, failed{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < 4; ++t)
    pool.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        TShmBlock b;
        if (!b.Open(name, 64))
          ++failed;
        else if (b.IsFirst() || std::memcmp(b.Data(), "kept", 4) != 0)
          ++remade;
      }
    });
  for (auto& t : pool)
    t.join();
  EXPECT_EQ(remade.load(), 0);
  EXPECT_EQ(failed.load(), 0);
}

// --- instance counts ----------------------------------------------------------------------------

bool CountObjectExists(const QString& name, int k) {
  // Count objects sit under /dev/shm beside the blocks, at the name SystemCountName gives.
  return QFile::exists(QStringLiteral("/dev/shm") + TCountLock::SystemCountName(name, k));
}

TEST(PlatformCount, NamedBesideTheBlocksAndApartFromThem) {
  // A count name is the block's system name plus ".<k>.count", so it never equals a block name.
  // "{}" gives no name, and claiming it fails with EINVAL.
  EXPECT_EQ(
      TCountLock::SystemCountName(QStringLiteral("{EE1BEF10-412F-11DE-8A39-0800200C9A66}"), 0),
      QStringLiteral("/nw-%1-EE1BEF10-412F-11DE-8A39-0800200C9A66.0.count").arg(getuid()));
  EXPECT_TRUE(TCountLock::SystemCountName(QStringLiteral("{}"), 0).isEmpty());
  TCountLock c;
  EXPECT_FALSE(c.TryClaim(QStringLiteral("{}"), 0));
  EXPECT_EQ(c.Error(), EINVAL);
}

TEST(PlatformCount, OneHolderAtATimeAndItsObjectGoesWithIt) {
  const QString name = FreshName();
  TCountLock a, b, other;
  ASSERT_TRUE(a.TryClaim(name, 0));
  EXPECT_TRUE(CountObjectExists(name, 0));
  // The second claimer is refused while a holds count 0, yet Error stays 0.
  EXPECT_FALSE(b.TryClaim(name, 0));
  EXPECT_EQ(b.Error(), 0) << "held by another is no failure";
  EXPECT_TRUE(other.TryClaim(name, 1)) << "each count of a name is held on its own";

  a.Release();
  EXPECT_FALSE(a.IsHeld());
  EXPECT_FALSE(CountObjectExists(name, 0)) << "the holder removes its object";
  // Once a releases, its object is gone and b can claim the same count.
  EXPECT_TRUE(b.TryClaim(name, 0));
  b.Release();
  other.Release();
  EXPECT_FALSE(CountObjectExists(name, 1));
}

TEST(PlatformCount, WhatACrashedHolderLeftIsClaimedOrSwept) {
  // A crashed holder leaves the object, and the kernel its lock.
  const auto leave = [](const QString& name) {
    // The file is opened and closed at once, leaving an unlocked object under the count's name.
    QFile f(QStringLiteral("/dev/shm") + TCountLock::SystemCountName(name, 0));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  };
  const QString claimed = FreshName(), swept = FreshName(), held = FreshName();
  leave(claimed);
  leave(swept);
  TCountLock c;
  // The leftover under "claimed" can be taken over by a new holder.
  ASSERT_TRUE(c.TryClaim(claimed, 0));
  TCountLock h;
  ASSERT_TRUE(h.TryClaim(held, 0));

  nwplatform::RemoveOrphanedBlocks();
  // The unheld leftover is swept, while the claimed and held counts keep their objects.
  EXPECT_FALSE(CountObjectExists(swept, 0));
  EXPECT_TRUE(CountObjectExists(claimed, 0));
  EXPECT_TRUE(CountObjectExists(held, 0));
  TCountLock again;
  EXPECT_FALSE(again.TryClaim(held, 0)) << "a sweep leaves held counts held";
}

// --- waking across threads and processes ------------------------------------------------------

TEST(PlatformWake, AWaiterOnASharedWordWakesWhenWokenOrWhenTheWordDiffers) {
  TShmBlock b;
  ASSERT_TRUE(b.Open(FreshName(), 64));
  // The word is the first four bytes of a fresh zero-filled block, so waiting for 0 really blocks.
  auto* word = static_cast<std::int32_t*>(b.Data());
  // A waker that missed the moment the waiter started waiting tries again: the bound of the
  // test is far below the waiter's own timeout, so only a wake can end the wait in time.
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    nwplatform::WaitOnSharedWord(word, 0, 60000);
    done = true;
  });
  // Up to 2000 wakes, 10 ms apart, take about 20 seconds, well under the waiter's 60000.
  for (int i = 0; i < 2000 && !done; ++i) {
    nwplatform::WakeSharedWord(word);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(done.load());
  if (!done) {
    // Let the waiter go before joining it.
    std::atomic_ref<std::int32_t>(*word).store(1);
    nwplatform::WakeSharedWord(word);
  }
  waiter.join();

  // The word holds another value: no wait at all (a wrong one would last the whole minute).
  std::atomic_ref<std::int32_t>(*word).store(5);
  const auto before = std::chrono::steady_clock::now();
  // The word holds 5, not 4, so the call returns at once and finishes far inside the 30 second
  // bound.
  nwplatform::WaitOnSharedWord(word, 4, 60000);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
}

TEST(PlatformProcess, AProcessRunsUntilItHasEndedEvenWhileNotReaped) {
  EXPECT_TRUE(nwplatform::ProcessRuns(getpid()));
  // Neither 0 nor -1 names a single process, so both report false.
  EXPECT_FALSE(nwplatform::ProcessRuns(0));
  EXPECT_FALSE(nwplatform::ProcessRuns(-1));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child ends at once. _exit skips the exit handlers and stdio flushing it copied from the
  // test process.
  if (child == 0)
    _exit(0);
  // Ended but not reaped yet: a zombie does not run.
  bool ended = false;
  // Polls for up to about 20 seconds until the unreaped child no longer counts as running.
  for (int i = 0; i < 2000 && !ended; ++i) {
    ended = !nwplatform::ProcessRuns(child);
    if (!ended)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended);
  int status = 0;
  // Once the child is reaped, it is still reported as not running.
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(nwplatform::ProcessRuns(child));
}

TEST(PlatformLockFile, ExclusiveAcrossObjectsAndFreedOnClose) {
  const QString path = nwplatform::RuntimeFolder() + QStringLiteral("/test.lock");
  TLockFile a, b;
  ASSERT_TRUE(a.Open(path));
  // Both objects open the same file, but only one can hold the exclusive lock until Close frees
  // it.
  ASSERT_TRUE(b.Open(path));
  EXPECT_TRUE(a.TryLockExclusive());
  EXPECT_FALSE(b.TryLockExclusive());
  EXPECT_EQ(b.Error(), 0) << "held by another is no failure";
  a.Close();
  EXPECT_TRUE(b.TryLockExclusive());
}

TEST(PlatformLockFile, RefusesSomethingThatIsNotAPlainFile) {
  TLockFile l;
  // A folder is refused as a lock file.
  EXPECT_FALSE(l.Open(nwplatform::RuntimeFolder()));
  const QString link = nwplatform::RuntimeFolder() + QStringLiteral("/link.lock");
  // Any link left by an earlier run is removed so that QFile::link can create the name again.
  QFile::remove(link);
  ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), link));
  EXPECT_FALSE(l.Open(link));
}

} // namespace
