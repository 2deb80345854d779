#include "PlatformShm.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nwplatform {

namespace {

constexpr int MaxSanitisedLength = 200;

// Retries a call that a signal interrupted.
template <typename F> int NoIntr(F f) {
  int r;
  do {
    r = f();
  } while (r < 0 && errno == EINTR);
  return r;
}

// The user id, asked once: every name and every owner check uses it.
uid_t Uid() {
  static const uid_t uid = getuid();
  return uid;
}

// Holds the user's guard lock while blocks are opened, made anew or removed, so that no opener
// sees a block between "nobody holds it" and "made anew", and no holder appears while the last
// one removes it. The guard object itself is never removed, so each process opens it once and
// keeps its descriptor. A flock belongs to the open file description, which the threads of a
// process share: a mutex lets one thread at a time take it.
class TGuard {
public:
  TGuard() : FLock(Mutex()) {
    int& fd = Descriptor();
    if (fd < 0) {
      const QByteArray name = "/nw-" + QByteArray::number(Uid()) + ".guard";
      fd = shm_open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0) {
        FError = errno;
        return;
      }
      struct stat st {};
      if (fstat(fd, &st) != 0 || st.st_uid != Uid()) {
        FError = EPERM;
        close(fd);
        fd = -1;
        return;
      }
    }
    if (NoIntr([&] { return flock(fd, LOCK_EX); }) != 0) {
      FError = errno;
      return;
    }
    FFd = fd;
  }
  ~TGuard() {
    if (FFd >= 0)
      flock(FFd, LOCK_UN);
  }
  bool Held() const { return FFd >= 0; }
  int Error() const { return FError; }

private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static int& Descriptor() {
    static int fd = -1;
    return fd;
  }
  std::unique_lock<std::mutex> FLock;
  int FFd = -1;
  int FError = 0;
};

// Under the guard, so that no block is being made or let go meanwhile: an object of the user
// on which an exclusive flock succeeds has no holder left.
int SweepOrphans() {
  const QByteArray prefix = "nw-" + QByteArray::number(Uid()) + "-";
  DIR* dir = opendir("/dev/shm");
  if (!dir)
    return 0;
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) != 0)
      continue;
    const QByteArray sys = QByteArray("/") + entry->d_name;
    const int fd = shm_open(sys.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
      continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_uid == Uid() &&
        NoIntr([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0 &&
        shm_unlink(sys.constData()) == 0)
      ++removed;
    close(fd);
  }
  closedir(dir);
  return removed;
}

std::atomic<bool> SweptOnce{false};

bool OwnedPrivateFolder(const QByteArray& path) {
  struct stat st {};
  if (lstat(path.constData(), &st) != 0)
    return false;
  return S_ISDIR(st.st_mode) && st.st_uid == Uid() && (st.st_mode & 077) == 0;
}

bool MakePrivateFolder(const QByteArray& path) {
  if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
    return false;
  return OwnedPrivateFolder(path);
}

} // namespace

QString SanitiseName(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (QChar c : name) {
    const char16_t u = c.unicode();
    const bool keep =
        (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-';
    if (keep)
      out.append(c);
    if (out.size() == MaxSanitisedLength)
      break;
  }
  return out;
}

QString SystemBlockName(const QString& name) {
  const QString s = SanitiseName(name);
  if (s.isEmpty())
    return {};
  return QStringLiteral("/nw-%1-%2").arg(Uid()).arg(s);
}

QString RuntimeFolder() {
  QByteArray base = qgetenv("XDG_RUNTIME_DIR");
  QByteArray folder;
  if (!base.isEmpty()) {
    folder = base + "/nodewise";
  } else {
    folder = QFile::encodeName(QDir::tempPath()) + "/nodewise-" + QByteArray::number(Uid());
  }
  if (!MakePrivateFolder(folder))
    return {};
  return QFile::decodeName(folder);
}

int RemoveOrphanedBlocks() {
  TGuard guard;
  return guard.Held() ? SweepOrphans() : 0;
}

void WaitOnSharedWord(const std::int32_t* Word, std::int32_t Expected, int TimeoutMs) {
  const int ms = TimeoutMs < 0 ? 0 : TimeoutMs;
  timespec timeout{};
  timeout.tv_sec = ms / 1000;
  timeout.tv_nsec = long(ms % 1000) * 1000000L;
  // Not FUTEX_PRIVATE_FLAG: the word is shared with other processes.
  syscall(SYS_futex, Word, FUTEX_WAIT, Expected, &timeout, nullptr, 0);
}

void WakeSharedWord(const std::int32_t* Word) {
  syscall(SYS_futex, Word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

bool ProcessRuns(long long Pid) {
  if (Pid <= 0 || Pid > INT_MAX)
    return false;
  if (kill(static_cast<pid_t>(Pid), 0) != 0 && errno != EPERM)
    return false;
  // A program started detached is reaped by whoever adopted it, which may be slow to do so (or
  // never do it): an ended process that waits to be reaped no longer runs.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid));
  if (!stat.open(QIODevice::ReadOnly))
    return true;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  if (close < 0 || close + 2 >= line.size())
    return true;
  const char state = line.at(close + 2);
  return state != 'Z' && state != 'X';
}

// ---------------------------------------------------------------------------------------------

TShmBlock::~TShmBlock() {
  Close();
}

bool TShmBlock::Open(const QString& name, std::uint32_t size) {
  Close();
  FError = 0;
  FSysName = SystemBlockName(name);
  if (FSysName.isEmpty() || size == 0) {
    FError = EINVAL;
    return false;
  }
  const QByteArray sys = FSysName.toLatin1();

  TGuard guard;
  if (!guard.Held()) {
    FError = guard.Error();
    return false;
  }
  if (!SweptOnce.exchange(true))
    SweepOrphans();

  int fd = shm_open(sys.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool first = false;
  if (fd >= 0) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != Uid()) {
      FError = EPERM;
      close(fd);
      return false;
    }
    if (NoIntr([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0) {
      // Nobody holds it: whatever it holds was left by holders that have ended.
      close(fd);
      fd = -1;
      shm_unlink(sys.constData());
      first = true;
    }
  } else if (errno == ENOENT) {
    first = true;
  } else {
    FError = errno;
    return false;
  }

  if (first) {
    fd = shm_open(sys.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      FError = errno;
      return false;
    }
    if (NoIntr([&] { return ftruncate(fd, static_cast<off_t>(size)); }) != 0) {
      FError = errno;
      close(fd);
      shm_unlink(sys.constData());
      return false;
    }
  }

  // Every holder keeps a shared lock; under the guard nobody else holds it exclusively.
  if (NoIntr([&] { return flock(fd, LOCK_SH); }) != 0) {
    FError = errno;
    close(fd);
    if (first)
      shm_unlink(sys.constData());
    return false;
  }

  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(size)) {
    // An existing block smaller than asked for cannot be mapped at this size.
    FError = EINVAL;
    close(fd);
    return false;
  }

  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    FError = errno;
    if (first)
      shm_unlink(sys.constData());
    close(fd);
    return false;
  }
  FFd = fd;
  FData = data;
  FSize = size;
  FIsFirst = first;
  return true;
}

bool TShmBlock::OpenExisting(const QString& name, std::uint32_t size) {
  Close();
  FError = 0;
  FSysName = SystemBlockName(name);
  if (FSysName.isEmpty() || size == 0) {
    FError = EINVAL;
    return false;
  }
  const QByteArray sys = FSysName.toLatin1();
  TGuard guard;
  if (!guard.Held()) {
    FError = guard.Error();
    return false;
  }
  const int fd = shm_open(sys.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    FError = errno;
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_uid != Uid()) {
    FError = EPERM;
    close(fd);
    return false;
  }
  if (NoIntr([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0) {
    // Nobody holds it: an opener would make it anew, so it is as good as missing.
    close(fd);
    shm_unlink(sys.constData());
    FError = ENOENT;
    return false;
  }
  if (NoIntr([&] { return flock(fd, LOCK_SH); }) != 0) {
    FError = errno;
    close(fd);
    return false;
  }
  if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(size)) {
    FError = EINVAL;
    close(fd);
    return false;
  }
  FFd = fd;
  FSize = size;
  return true;
}

bool TShmBlock::Read(std::uint32_t Offset, void* Buffer, std::uint32_t Length) {
  if (FFd < 0 || quint64(Offset) + Length > FSize)
    return false;
  auto* out = static_cast<char*>(Buffer);
  std::uint32_t done = 0;
  while (done < Length) {
    const ssize_t n = pread(FFd, out + done, Length - done, off_t(Offset) + off_t(done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      FError = n < 0 ? errno : EIO;
      return false;
    }
    done += std::uint32_t(n);
  }
  return true;
}

void TShmBlock::Close() {
  if (FData) {
    munmap(FData, FSize);
    FData = nullptr;
  }
  if (FFd >= 0) {
    Unlock();
    TGuard guard;
    // The last holder removes the block; a failed guard only leaves it for the next opener to
    // make anew.
    if (guard.Held() && NoIntr([&] { return flock(FFd, LOCK_EX | LOCK_NB); }) == 0)
      shm_unlink(FSysName.toLatin1().constData());
    close(FFd);
    FFd = -1;
  }
  FSize = 0;
  FIsFirst = false;
}

bool TShmBlock::LockExclusive() {
  if (FFd < 0)
    return false;
  if (FPostLocked)
    return true;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  if (NoIntr([&] { return fcntl(FFd, F_OFD_SETLKW, &fl); }) != 0) {
    FError = errno;
    return false;
  }
  FPostLocked = true;
  return true;
}

void TShmBlock::Unlock() {
  if (FFd < 0 || !FPostLocked)
    return;
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  fcntl(FFd, F_OFD_SETLK, &fl);
  FPostLocked = false;
}

// ---------------------------------------------------------------------------------------------

TLockFile::~TLockFile() {
  Close();
}

bool TLockFile::Open(const QString& path) {
  Close();
  FError = 0;
  const QByteArray p = QFile::encodeName(path);
  FFd =
      NoIntr([&] { return open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600); });
  if (FFd < 0) {
    FError = errno;
    return false;
  }
  struct stat st {};
  if (fstat(FFd, &st) != 0 || st.st_uid != Uid() || !S_ISREG(st.st_mode)) {
    FError = EPERM;
    close(FFd);
    FFd = -1;
    return false;
  }
  return true;
}

bool TLockFile::TryLockExclusive() {
  FError = 0;
  if (FFd < 0) {
    FError = EBADF;
    return false;
  }
  if (NoIntr([&] { return flock(FFd, LOCK_EX | LOCK_NB); }) != 0) {
    if (errno != EWOULDBLOCK)
      FError = errno;
    return false;
  }
  FLocked = true;
  return true;
}

void TLockFile::Unlock() {
  if (FFd >= 0 && FLocked)
    flock(FFd, LOCK_UN);
  FLocked = false;
}

void TLockFile::Close() {
  Unlock();
  if (FFd >= 0)
    close(FFd);
  FFd = -1;
}

// ---------------------------------------------------------------------------------------------

TCountLock::~TCountLock() {
  Release();
}

QString TCountLock::SystemCountName(const QString& Name, int K) {
  const QString s = SanitiseName(Name);
  if (s.isEmpty() || K < 0)
    return {};
  return QStringLiteral("/nw-%1-%2.%3.count").arg(Uid()).arg(s).arg(K);
}

bool TCountLock::TryClaim(const QString& Name, int K) {
  Release();
  FError = 0;
  const QByteArray sys = SystemCountName(Name, K).toLatin1();
  if (sys.isEmpty()) {
    FError = EINVAL;
    return false;
  }
  TGuard guard;
  if (!guard.Held()) {
    FError = guard.Error();
    return false;
  }
  if (!SweptOnce.exchange(true))
    SweepOrphans();
  const int fd = shm_open(sys.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    FError = errno;
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_uid != Uid()) {
    FError = EPERM;
    close(fd);
    return false;
  }
  if (NoIntr([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    FError = errno == EWOULDBLOCK ? 0 : errno;
    close(fd);
    return false;
  }
  FFd = fd;
  FSysName = sys;
  return true;
}

void TCountLock::Release() {
  if (FFd < 0)
    return;
  {
    TGuard guard;
    // Removed while still locked and under the guard: no claimer can have opened the object
    // meanwhile, so nobody is left locking an object that is no longer linked. Without the guard
    // the object stays for the next claimer, who finds it free.
    if (guard.Held())
      shm_unlink(FSysName.constData());
    close(FFd);
  }
  FFd = -1;
  FSysName.clear();
}

} // namespace nwplatform
