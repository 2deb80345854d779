#pragma once

// Named shared memory of one user's desktop, over POSIX shared memory.
//
// Naming: a block name becomes the system name "/nw-<uid>-<sanitised name>", where the sanitised
// name keeps only the ASCII letters, digits and hyphens of the name, in their case and order,
// cut to 200 characters. "{EE1BEF10-412F-11DE-8A39-0800200C9A66}" of user 1000 is thus
// "/nw-1000-EE1BEF10-412F-11DE-8A39-0800200C9A66" (a file under /dev/shm). Objects are made with
// mode 0600 and an object owned by another user is never opened.
//
// Lifetime: a block lives while a process holds it. Every holder keeps a shared flock on the
// object's own descriptor for as long as it holds the block. An opener first takes the user's
// guard lock (an exclusive flock on the object "/nw-<uid>.guard"), then tries an exclusive flock
// on the block: when it gets it nobody holds the block (all holders have ended, perhaps by a
// crash), so the object is unlinked and made anew, zero-filled, and the opener is first. The last
// holder to close unlinks the object, under the same guard.
//
// Orphans: the kernel drops the flock of a process that dies, but not its objects. A block that
// nobody holds any more (its last holders crashed) is gone for every purpose, since the next
// opener would make it anew; RemoveOrphanedBlocks unlinks all such objects of the user under the
// guard, and each process does so once, at its first Open, so that what crashed programs left
// does not stay in memory until the user logs out.
//
// Posting lock: several processes may write into one block (event rings); they serialise with an
// exclusive open-file-description record lock (fcntl F_OFD_SETLKW) on byte 0 of the object. It
// is independent of the holders' flock.
//
// Counts: an instance count (TCountLock) lives in the same per-user namespace as the blocks, so
// that every process of the user meets the same counts whatever its environment. Count k of a
// name is the object "/nw-<uid>-<sanitised name>.<k>.count" (the dot keeps it apart from every
// block name), held by an exclusive flock for as long as its holder keeps it. It is claimed and
// let go under the guard: the holder removes the object as it lets go. A claim itself sweeps
// nothing: an object whose holder crashed is claimed as it stands (it holds no data; only its
// flock counts), unless the once-per-process sweep of the claimer's first open or claim removed it
// first, in which case the claim makes it anew.
//
// Waking: a 32-bit word inside a block can be waited on and woken across processes (a shared
// futex, keyed by the object and offset, so every process's mapping of the block meets the same
// waiters).

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace nwplatform {

// Keeps the ASCII letters, digits and hyphens of a name, cut to 200 characters.
QString SanitiseName(const QString& name);

// "/nw-<uid>-<sanitised name>"; empty when nothing of the name survives sanitising.
QString SystemBlockName(const QString& name);

// The user's private runtime folder for the programs' local sockets (the editor's hand-off
// socket of a second start); the instance counts no longer live here (see Counts).
// "$XDG_RUNTIME_DIR/nodewise", or "<temporary folder>/nodewise-<uid>" when XDG_RUNTIME_DIR is
// unset. Created with mode 0700 and checked to be a folder owned by the user that nobody else
// can enter; empty when that fails.
QString RuntimeFolder();

// Unlinks every block (and every count) of the user that no process holds; returns how many went.
int RemoveOrphanedBlocks();

// Sleeps while the word holds `Expected`, until a waker wakes it, TimeoutMs have passed or a signal
// comes; returns at once when the word holds another value. The word must lie in a shared block.
void WaitOnSharedWord(const std::int32_t* Word, std::int32_t Expected, int TimeoutMs);
// Wakes every thread of every process that waits on the word.
void WakeSharedWord(const std::int32_t* Word);

// True while a process of that id runs (one that has ended but not been reaped does not run).
bool ProcessRuns(long long Pid);

class TShmBlock {
public:
  TShmBlock() = default;
  ~TShmBlock();
  TShmBlock(const TShmBlock&) = delete;
  TShmBlock& operator=(const TShmBlock&) = delete;

  // Opens the block of this name, or makes it (zero-filled) when no process holds it, and maps
  // exactly `size` bytes. Fails when the existing block is smaller than `size`, when the name is
  // empty after sanitising, or when size is 0. On failure nothing stays held.
  bool Open(const QString& name, std::uint32_t size);
  // Holds the block of this name without mapping it, for Read; a reader that copies a block once
  // spares the process the mapping and its removal. Fails with ENOENT when no process holds such
  // a block (one that nobody holds any more is removed, as Open would make it anew), and with
  // EINVAL when it is smaller than `size`.
  bool OpenExisting(const QString& name, std::uint32_t size);
  // Copies Length bytes from Offset of a block held by OpenExisting; false when they are not all
  // within the size it was opened with.
  bool Read(std::uint32_t Offset, void* Buffer, std::uint32_t Length);
  // Unmaps and lets go; the last holder removes the object.
  void Close();

  // Mapped by Open (a block held by OpenExisting is not).
  bool IsOpen() const { return FData != nullptr; }
  void* Data() const { return FData; }
  std::uint32_t Size() const { return FSize; }
  // True when this Open made the block.
  bool IsFirst() const { return FIsFirst; }
  // errno of the last failure, 0 when none.
  int Error() const { return FError; }
  const QString& SystemName() const { return FSysName; }

  // Posting lock across processes (and across objects of one process); blocking.
  bool LockExclusive();
  void Unlock();

private:
  int FFd = -1;
  void* FData = nullptr;
  std::uint32_t FSize = 0;
  bool FIsFirst = false;
  bool FPostLocked = false;
  int FError = 0;
  QString FSysName;
};

// An flock on a file, released by the kernel when the holder ends in any way.
class TLockFile {
public:
  TLockFile() = default;
  ~TLockFile();
  TLockFile(const TLockFile&) = delete;
  TLockFile& operator=(const TLockFile&) = delete;

  // Opens (creating with mode 0600) the file; no lock yet.
  bool Open(const QString& path);
  // Exclusive lock without waiting; false when another holder has it (Error() is 0 then) or on
  // failure (Error() set).
  bool TryLockExclusive();
  void Unlock();
  // Unlocks and closes.
  void Close();
  bool IsOpen() const { return FFd >= 0; }
  bool IsLocked() const { return FLocked; }
  int Error() const { return FError; }

private:
  int FFd = -1;
  bool FLocked = false;
  int FError = 0;
};

// One instance count of a name (see Counts above).
class TCountLock {
public:
  TCountLock() = default;
  ~TCountLock();
  TCountLock(const TCountLock&) = delete;
  TCountLock& operator=(const TCountLock&) = delete;

  // "/nw-<uid>-<sanitised name>.<k>.count"; empty when nothing of the name survives sanitising.
  static QString SystemCountName(const QString& Name, int K);

  // Claims count K of the name without waiting. False when another holder has it (Error() is 0
  // then) or on failure (Error() set: EINVAL for an empty name, else the system's errno).
  bool TryClaim(const QString& Name, int K);
  // Lets go of the count and removes its object.
  void Release();
  bool IsHeld() const { return FFd >= 0; }
  int Error() const { return FError; }

private:
  int FFd = -1;
  int FError = 0;
  QByteArray FSysName;
};

} // namespace nwplatform
