#pragma once

// Limits how many holders of a name may run at once. A count is an exclusive flock on an object
// in the same per-user namespace as the shared blocks (see PlatformShm.h, Counts), one object per
// count:
//   /dev/shm/nw-<uid>-<sanitised name>.<k>.count, k = 0 .. MaxInstances-1
// so the kernel frees a count the moment its holder ends, also by a crash, and every process of
// the user meets the same counts whatever its environment. Names are per user: the counts guard
// per-user shared blocks, which another user's programs can never meet.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace nwplatform {
class TCountLock;
}

class TMaxInstance : public QObject {
  Q_OBJECT
public:
  using TNotifyEvent = std::function<void(TMaxInstance* Sender)>;

  explicit TMaxInstance(QObject* AOwner = nullptr);
  ~TMaxInstance() override;

  int MaxInstances = 1;
  // Ask the application to quit when no count can be had.
  bool AutoKill = true;
  QString SemName;
  // How long GetSem waits for a free count, in milliseconds.
  uint32_t TimeOut = 250;
  TNotifyEvent OnTooMany;
  TNotifyEvent OnSemFailure;

  // Takes one count of SemName, waiting up to TimeOut.
  void GetSem();
  // Gives the count back.
  void FreeSem();
  bool IsSemHeld() const { return FSemHeld; }
  // errno of the last failure, 0 when none.
  uint32_t GetErrorCode() const { return FErrorCode; }

private:
  void Fail();
  std::unique_ptr<nwplatform::TCountLock> FLock;
  bool FSemHeld = false;
  uint32_t FErrorCode = 0;
};

// A new TMaxInstance (no owner, AutoKill false, TimeOut 0, SemName = Name) that has tried GetSem;
// returns whether it holds the count. An empty name gives no object and false. The caller keeps
// the object while it wants to stay the holder, then frees it (which frees the count).
bool ClaimInstance(const QString& Name, std::unique_ptr<TMaxInstance>& Instance);

// True when another holder (another process, or another object of this process) holds Name.
bool IsInstanceRunning(const QString& Name);
