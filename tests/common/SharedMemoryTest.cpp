/*
 * Tests TSharedMemory, a named block whose first four bytes hold the byte count of the data after
 * them. Strings are stored as UTF-16 little-endian behind an FF FE mark, each followed by CR LF.
 * The in-process tests cover the encoding, the size limit, opening an existing block, removal with
 * the last holder, and name sanitising. The process tests drive the helper with one-line commands
 * (store, read, crash, quit) to check sharing, recovery after a crash and removal of orphaned
 * blocks. Block files are looked for under /dev/shm.
 */
#include "ChildProcess.h"
#include "IpcHelperCodes.h"

#include <MaxInstance.h>
#include <PlatformShm.h>
#include <mod_SharedMemory.h>

#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstring>

namespace {

const QString HelperPath = QStringLiteral(NW_IPC_HELPER);

QString FreshName() {
  return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// Reads the count from the first four bytes in host byte order; memcpy avoids an unaligned read.
uint32_t CountOf(const TSharedMemory& m) {
  uint32_t n;
  std::memcpy(&n, m.GetMemPtr(), 4);
  return n;
}

// Checks for the block's system name, as made by SystemBlockName, as a file under /dev/shm.
bool BlockExists(const QString& name) {
  return QFile::exists(QStringLiteral("/dev/shm") + nwplatform::SystemBlockName(name));
}

TEST(SharedMemory, FreshStoreReadsEmpty) {
  // A new block is zero-filled, so its count is 0 and both reads succeed with nothing, clearing
  // what the outputs held.
  TSharedMemory m(FreshName(), 256);
  ASSERT_TRUE(m.Initialized());
  EXPECT_TRUE(m.IsFirst());
  QStringList list{QStringLiteral("stale")};
  EXPECT_TRUE(m.ReadStrings(list));
  EXPECT_TRUE(list.isEmpty());
  QString s = QStringLiteral("stale");
  EXPECT_TRUE(m.ReadString(s));
  EXPECT_EQ(s, QString());
}

TEST(SharedMemory, StoredStringsComeBackWithLineBreaksAsCrLf) {
  struct Case {
    const char* name;
    QString stored;
    QString read;
    uint32_t count; // N at offset 0
  };
  // Counts are mark plus text plus CR LF: "abc" is 2 + 6 + 4 = 12, and the empty string is 2 + 4 =
  // 6. "a\nb" is also 12, so breaks are stored as given and turned into CR LF only on reading. The
  // emoji takes two UTF-16 units.
  const Case cases[] = {
      {"empty string is the mark and one CR LF", QString(), QString(), 6},
      {"plain text", QStringLiteral("abc"), QStringLiteral("abc"), 2 + 6 + 4},
      {"LF becomes CR LF", QStringLiteral("a\nb"), QStringLiteral("a\r\nb"), 2 + 6 + 4},
      {"lone CR becomes CR LF", QStringLiteral("a\rb"), QStringLiteral("a\r\nb"), 2 + 6 + 4},
      {"CR LF stays", QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb"), 2 + 8 + 4},
      {"trailing break is kept", QStringLiteral("a\n"), QStringLiteral("a\r\n"), 2 + 4 + 4},
      {"beyond the basic plane", QStringLiteral("x\U0001F600y"), QStringLiteral("x\U0001F600y"),
       2 + 8 + 4},
  };
  // One block serves every case; each StoreString replaces the previous content.
  TSharedMemory m(FreshName(), 128);
  ASSERT_TRUE(m.Initialized());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m.StoreString(c.stored));
    EXPECT_EQ(CountOf(m), c.count);
    QString back;
    EXPECT_TRUE(m.ReadString(back));
    EXPECT_EQ(back, c.read);
  }
}

TEST(SharedMemory, ListRoundTripsAndIsEncodedAsUtf16WithMark) {
  TSharedMemory m(FreshName(), 128);
  const QStringList list{QStringLiteral("one"), QString(), QStringLiteral("thr\u00E9e")};
  ASSERT_TRUE(m.StoreStrings(list));
  const char* base = static_cast<const char*>(m.GetMemPtr());
  // Layout traced: mark, then "one", an empty item and "thrée", each ending in CR LF. é is the
  // single unit E9 00. Total 2 + 10 + 4 + 14 = 30 bytes.
  const QByteArray expected = QByteArray("\xFF\xFE", 2) + QByteArray("o\0n\0e\0\r\0\n\0", 10) +
                              QByteArray("\r\0\n\0", 4) +
                              QByteArray("t\0h\0r\0\xE9\0e\0\r\0\n\0", 14);
  ASSERT_EQ(CountOf(m), uint32_t(expected.size()));
  EXPECT_EQ(QByteArray(base + 4, expected.size()), expected);
  QStringList back;
  EXPECT_TRUE(m.ReadStrings(back));
  EXPECT_EQ(back, list);
}

TEST(SharedMemory, ExactFitIsStoredAndOneByteMoreIsRefused) {
  // "abc" encodes as 2 + 6 + 4 = 12 bytes: a 16-byte block holds it exactly.
  TSharedMemory m(FreshName(), 16);
  ASSERT_TRUE(m.Initialized());
  ASSERT_TRUE(m.StoreString(QStringLiteral("abc")));
  EXPECT_EQ(CountOf(m), 12u);
  // "abcd" needs 14 bytes plus the 4-byte count, 18 in all, which exceeds the 16-byte block. It is
  // refused and "abc" stays.
  EXPECT_FALSE(m.StoreString(QStringLiteral("abcd")));
  QString back;
  m.ReadString(back);
  EXPECT_EQ(back, QStringLiteral("abc"));
}

TEST(SharedMemory, SecondObjectOpensTheSameBlockAndALargerOneIsNotInitialized) {
  const QString name = FreshName();
  TSharedMemory a(name, 64);
  TSharedMemory b(name, 64);
  // A size no larger than the existing 64-byte block opens it, while one byte more fails with a
  // null pointer and refused stores.
  TSharedMemory smaller(name, 32);
  TSharedMemory larger(name, 65);
  ASSERT_TRUE(b.Initialized());
  EXPECT_TRUE(a.IsFirst());
  EXPECT_FALSE(b.IsFirst());
  EXPECT_TRUE(smaller.Initialized());
  EXPECT_FALSE(larger.Initialized());
  EXPECT_EQ(larger.GetMemPtr(), nullptr);
  EXPECT_FALSE(larger.StoreString(QStringLiteral("x")));
  // What one object writes, the other object on the same block reads.
  ASSERT_TRUE(a.StoreString(QStringLiteral("seen")));
  QString back;
  b.ReadString(back);
  EXPECT_EQ(back, QStringLiteral("seen"));
}

TEST(SharedMemory, BlockGoesWithItsLastHolderAndComesBackZeroFilled) {
  const QString name = FreshName();
  {
    TSharedMemory a(name, 64);
    {
      TSharedMemory b(name, 64);
      ASSERT_TRUE(a.StoreString(QStringLiteral("old")));
    }
    EXPECT_TRUE(BlockExists(name)) << "a holder is left";
  }
  // With the last object gone the block file is removed, so the next object is first again and
  // sees a zero count.
  EXPECT_FALSE(BlockExists(name));
  TSharedMemory again(name, 64);
  EXPECT_TRUE(again.IsFirst());
  EXPECT_EQ(CountOf(again), 0u);
}

TEST(SharedMemory, DamagedCountIsNotReadPastTheBlock) {
  TSharedMemory m(FreshName(), 32);
  // A 32-byte block leaves 28 bytes after the count. Counts of 29 or more, up to 0xFFFFFFFF, make
  // the read fail and empty the list.
  const uint32_t counts[] = {29, 1000, 0xFFFFFFFFu};
  for (uint32_t n : counts) {
    SCOPED_TRACE(n);
    std::memcpy(m.GetMemPtr(), &n, 4);
    QStringList list{QStringLiteral("stale")};
    EXPECT_FALSE(m.ReadStrings(list));
    EXPECT_TRUE(list.isEmpty());
  }
  // The largest count that fits is read, even with an odd length and no mark.
  const uint32_t n = 28;
  std::memcpy(m.GetMemPtr(), &n, 4);
  std::memset(static_cast<char*>(m.GetMemPtr()) + 4, 'A', 28);
  QString s;
  EXPECT_TRUE(m.ReadString(s));
  // 28 'A' bytes read as 14 units of 0x4141; without an FF FE mark nothing is dropped at the
  // start.
  EXPECT_EQ(s, QString(14, QChar(0x4141)));
}

TEST(SharedMemory, NamesReachTheSystemSanitisedAndPerUser) {
  // Braces, slashes, dots and the space are dropped, leaving abCd with its case kept. A name with
  // nothing left gives an empty system name, and an object with such a name is not initialized.
  const QString sys = nwplatform::SystemBlockName(QStringLiteral("{ab/../C d}"));
  EXPECT_TRUE(sys.startsWith(QStringLiteral("/nw-")));
  EXPECT_TRUE(sys.endsWith(QStringLiteral("-abCd")));
  EXPECT_EQ(nwplatform::SystemBlockName(QStringLiteral("{}/")), QString());
  TSharedMemory nothingLeft(QStringLiteral("/../"), 64);
  EXPECT_FALSE(nothingLeft.Initialized());
}

// --- across processes -------------------------------------------------------------------------

TEST(SharedMemoryProcesses, TwoProcessesSeeEachOthersWrites) {
  const QString name = FreshName();
  nwtest::TChildProcess other;
  // The helper creates the block and reports that it was first and initialized before this process
  // opens it.
  ASSERT_TRUE(other.Start(HelperPath, {QStringLiteral("shm-hold"), name, QStringLiteral("128")}));
  EXPECT_EQ(other.ReadLine(), QStringLiteral("first=1 init=1"));

  TSharedMemory mine(name, 128);
  ASSERT_TRUE(mine.Initialized());
  EXPECT_FALSE(mine.IsFirst());

  // The text is sent through HelperEncode, and the helper answers "read" with its text encoded the
  // same way. The LF stored there reads back here as CR LF.
  other.WriteLine(QStringLiteral("store ") + nwtest::HelperEncode(QStringLiteral("from\nthere")));
  ASSERT_EQ(other.ReadLine(), QStringLiteral("ok"));
  QString s;
  mine.ReadString(s);
  EXPECT_EQ(s, QStringLiteral("from\r\nthere"));

  ASSERT_TRUE(mine.StoreString(QStringLiteral("from here")));
  other.WriteLine(QStringLiteral("read"));
  EXPECT_EQ(other.ReadLine(),
            QStringLiteral("text=") + nwtest::HelperEncode(QStringLiteral("from here")));
  other.WriteLine(QStringLiteral("quit"));
  EXPECT_TRUE(other.WaitForExit());
}

TEST(SharedMemoryProcesses, CrashedHolderFreesItsBlockAndItsInstanceCount) {
  const QString block = FreshName();
  const QString count = FreshName();
  nwtest::TChildProcess holder;
  // The crash-hold helper holds both a block and an instance slot and says so before any check
  // runs.
  ASSERT_TRUE(holder.Start(HelperPath, {QStringLiteral("crash-hold"), block, count}));
  ASSERT_EQ(holder.ReadLine(), QStringLiteral("ready held=1"));
  EXPECT_TRUE(IsInstanceRunning(count));
  {
    // Opening the block while the helper lives is not first, which shows the helper still holds
    // it.
    TSharedMemory during(block, 64);
    EXPECT_FALSE(during.IsFirst());
  }

  holder.WriteLine(QStringLiteral("crash"));
  ASSERT_TRUE(holder.WaitForExit());
  EXPECT_EQ(holder.ExitStatus(), QProcess::CrashExit);

  // After the crash the instance slot is free again, and the block, left with no holders, is made
  // anew.
  EXPECT_FALSE(IsInstanceRunning(count));
  TSharedMemory after(block, 64);
  ASSERT_TRUE(after.Initialized());
  EXPECT_TRUE(after.IsFirst());
  QString s = QStringLiteral("stale");
  after.ReadString(s);
  EXPECT_EQ(s, QString()) << "a block whose holders all ended is made anew";
}

// A crash leaves the object behind with nobody holding it; it must not stay in memory for the
// rest of the login. Blocks that some process still holds are never touched.
TEST(SharedMemoryProcesses, BlocksLeftByCrashedHoldersAreRemovedAndHeldOnesStay) {
  // Starts a helper on the block, makes it crash and checks that the block's file is left behind.
  auto leaveOrphan = [](const QString& block) {
    nwtest::TChildProcess holder;
    ASSERT_TRUE(holder.Start(HelperPath, {QStringLiteral("crash-hold"), block, FreshName()}));
    ASSERT_EQ(holder.ReadLine(), QStringLiteral("ready held=1"));
    holder.WriteLine(QStringLiteral("crash"));
    ASSERT_TRUE(holder.WaitForExit());
    ASSERT_TRUE(BlockExists(block)) << "the kernel does not remove it";
  };
  // This process's own block and another living helper's block are held throughout, and both must
  // survive each cleanup below.
  const QString ownName = FreshName(), othersName = FreshName();
  TSharedMemory own(ownName, 64);
  ASSERT_TRUE(own.StoreString(QStringLiteral("mine")));
  nwtest::TChildProcess other;
  ASSERT_TRUE(
      other.Start(HelperPath, {QStringLiteral("shm-hold"), othersName, QStringLiteral("64")}));
  ASSERT_EQ(other.ReadLine(), QStringLiteral("first=1 init=1"));

  // Any process's first block removes what crashed holders left.
  const QString first = FreshName();
  leaveOrphan(first);
  {
    nwtest::TChildProcess newcomer;
    // The newcomer's first block triggers the removal of the orphan left just before.
    ASSERT_TRUE(newcomer.Start(HelperPath,
                               {QStringLiteral("shm-hold"), FreshName(), QStringLiteral("64")}));
    ASSERT_EQ(newcomer.ReadLine(), QStringLiteral("first=1 init=1"));
    EXPECT_FALSE(BlockExists(first));
    newcomer.WriteLine(QStringLiteral("quit"));
    EXPECT_TRUE(newcomer.WaitForExit());
  }

  // A running process asks for it.
  const QString second = FreshName();
  leaveOrphan(second);
  // The return value counts removed blocks; it must be at least one, since other orphans may be
  // found as well.
  EXPECT_GE(nwplatform::RemoveOrphanedBlocks(), 1);
  EXPECT_FALSE(BlockExists(second));

  EXPECT_TRUE(BlockExists(ownName));
  EXPECT_TRUE(BlockExists(othersName));
  QString s;
  own.ReadString(s);
  EXPECT_EQ(s, QStringLiteral("mine"));
  other.WriteLine(QStringLiteral("read"));
  // The other helper's block is intact and still empty, because nothing was stored there.
  EXPECT_EQ(other.ReadLine(), QStringLiteral("text="));
  other.WriteLine(QStringLiteral("quit"));
  EXPECT_TRUE(other.WaitForExit());
}

} // namespace
