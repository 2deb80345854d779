/*
 * Tests the named instance count. ClaimInstance and TMaxInstance::GetSem take one slot of a named
 * count, and IsInstanceRunning reports whether any slot is taken. FreeSem, or destroying the
 * holder, gives the slot back. Each test uses a fresh upper-case braced UUID as the name, so it
 * never meets a count left by another test or run. The process tests start the helper with
 * "instance-hold", read its single reply (held=1 or held=0) and later send "quit", which makes it
 * exit.
 */
#include "ChildProcess.h"

#include <MaxInstance.h>
#include <PlatformShm.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Path of the helper executable, fixed at build time through the NW_IPC_HELPER macro.
const QString HelperPath = QStringLiteral(NW_IPC_HELPER);

// Every call yields a new UUID, so each test works on a count nobody else has touched.
QString FreshName() {
  return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

TEST(MaxInstance, FirstClaimHoldsAndTheNextIsRefusedUntilFreed) {
  const QString name = FreshName();
  std::unique_ptr<TMaxInstance> first, second, third;
  ASSERT_TRUE(ClaimInstance(name, first));
  // A refused claim still fills the pointer with an object that holds nothing and whose error code
  // is 0, so a full count is told apart from a system failure.
  EXPECT_FALSE(ClaimInstance(name, second));
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->IsSemHeld());
  EXPECT_EQ(second->GetErrorCode(), 0u);
  EXPECT_TRUE(IsInstanceRunning(name)) << "the holder itself sees its own count taken";

  first->FreeSem();
  EXPECT_FALSE(first->IsSemHeld());
  // Once the only holder frees its slot, nothing reports the name as running and a third claim
  // succeeds.
  EXPECT_FALSE(IsInstanceRunning(name));
  EXPECT_TRUE(ClaimInstance(name, third));
}

TEST(MaxInstance, EmptyNameGivesNoObject) {
  std::unique_ptr<TMaxInstance> instance;
  // An empty name fails without creating any object, and IsInstanceRunning answers false for it
  // too.
  EXPECT_FALSE(ClaimInstance(QString(), instance));
  EXPECT_FALSE(instance);
  EXPECT_FALSE(IsInstanceRunning(QString()));
}

TEST(MaxInstance, CountsUpToMaxInstancesAndReportsTooMany) {
  const QString name = FreshName();
  std::vector<std::unique_ptr<TMaxInstance>> held;
  // Three objects fill a count of three, each with TimeOut 0 and AutoKill off.
  for (int i = 0; i < 3; ++i) {
    auto m = std::make_unique<TMaxInstance>();
    m->MaxInstances = 3;
    m->AutoKill = false;
    m->TimeOut = 0;
    m->SemName = name;
    m->GetSem();
    EXPECT_TRUE(m->IsSemHeld()) << i;
    held.push_back(std::move(m));
  }
  TMaxInstance extra;
  extra.MaxInstances = 3;
  extra.AutoKill = false;
  // The fourth object, with a nonzero TimeOut, still ends unheld and fires OnTooMany exactly once,
  // passing itself as the argument.
  extra.TimeOut = 20;
  extra.SemName = name;
  int tooMany = 0;
  extra.OnTooMany = [&](TMaxInstance* s) {
    EXPECT_EQ(s, &extra);
    ++tooMany;
  };
  extra.GetSem();
  EXPECT_FALSE(extra.IsSemHeld());
  EXPECT_EQ(tooMany, 1);

  held[1].reset(); // destroying a holder gives its count back
  // With one of the three slots given back, a second GetSem on the same object now succeeds.
  extra.GetSem();
  EXPECT_TRUE(extra.IsSemHeld());
}

TEST(MaxInstance, NameWithNothingUsableIsASemFailure) {
  TMaxInstance m;
  m.AutoKill = false;
  // With "{}" as the name, GetSem ends in OnSemFailure with a nonzero error code, not in
  // OnTooMany.
  m.SemName = QStringLiteral("{}");
  int failures = 0;
  m.OnSemFailure = [&](TMaxInstance*) { ++failures; };
  m.GetSem();
  EXPECT_FALSE(m.IsSemHeld());
  EXPECT_EQ(failures, 1);
  EXPECT_NE(m.GetErrorCode(), 0u);
}

TEST(MaxInstanceProcesses, ACountHeldByAnotherProcessIsRefusedWithoutWaiting) {
  const QString name = FreshName();
  nwtest::TChildProcess other;
  // The helper prints held=1 only after it holds the slot, so reading that line orders the two
  // processes.
  ASSERT_TRUE(other.Start(HelperPath, {QStringLiteral("instance-hold"), name}));
  ASSERT_EQ(other.ReadLine(), QStringLiteral("held=1"));

  std::unique_ptr<TMaxInstance> mine;
  EXPECT_FALSE(ClaimInstance(name, mine));
  EXPECT_TRUE(IsInstanceRunning(name));

  other.WriteLine(QStringLiteral("quit"));
  ASSERT_TRUE(other.WaitForExit());
  EXPECT_TRUE(ClaimInstance(name, mine));

  nwtest::TChildProcess late;
  ASSERT_TRUE(late.Start(HelperPath, {QStringLiteral("instance-hold"), name}));
  // A helper started while this process holds the slot reports held=0.
  EXPECT_EQ(late.ReadLine(), QStringLiteral("held=0"));
}

// Processes of one user meet the same counts whatever their environment says.
TEST(MaxInstanceProcesses, ProcessesWithDifferentRuntimeFoldersShareOneCount) {
  const QString name = FreshName();
  QTemporaryDir a, b;
  ASSERT_TRUE(a.isValid() && b.isValid());
  // Returns the current environment with XDG_RUNTIME_DIR set to Folder, or removed when Folder is
  // empty.
  auto withRuntime = [](const QString& Folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (Folder.isEmpty())
      env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    else
      env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder);
    return env;
  };
  nwtest::TChildProcess first, second, third;
  ASSERT_TRUE(
      first.Start(HelperPath, {QStringLiteral("instance-hold"), name}, withRuntime(a.path())));
  ASSERT_EQ(first.ReadLine(), QStringLiteral("held=1"));
  ASSERT_TRUE(
      second.Start(HelperPath, {QStringLiteral("instance-hold"), name}, withRuntime(b.path())));
  // The second and third helpers use another runtime folder or none, and still find the first
  // helper's slot taken.
  EXPECT_EQ(second.ReadLine(), QStringLiteral("held=0"));
  ASSERT_TRUE(
      third.Start(HelperPath, {QStringLiteral("instance-hold"), name}, withRuntime(QString())));
  EXPECT_EQ(third.ReadLine(), QStringLiteral("held=0"));
  EXPECT_TRUE(IsInstanceRunning(name));

  for (nwtest::TChildProcess* p : {&first, &second, &third}) {
    p->WriteLine(QStringLiteral("quit"));
    EXPECT_TRUE(p->WaitForExit());
  }
  EXPECT_FALSE(IsInstanceRunning(name));
  // The count's system object is named by SystemCountName with index 0 under /dev/shm, and it must
  // be gone once all three helpers have quit.
  EXPECT_FALSE(
      QFile::exists(QStringLiteral("/dev/shm") + nwplatform::TCountLock::SystemCountName(name, 0)))
      << "the last holder removed the count's object";
}

} // namespace
