/*
 * Takes one of MaxInstances counts of SemName by trying count objects 0 to MaxInstances-1 in turn
 * until TimeOut runs out. GetSem keeps the claimed lock in FLock, and FreeSem (also run by the
 * destructor) releases it. An error goes to OnSemFailure and no free count to OnTooMany; each is
 * followed by a queued quit when AutoKill is set.
 */
#include "MaxInstance.h"

#include <PlatformShm.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>

namespace {

// The application's normal termination request, taken when its event loop runs.
void RequestQuit() {
  // The quit is queued, so it runs once the event loop takes it; without an application object
  // nothing happens.
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace

TMaxInstance::TMaxInstance(QObject* AOwner) : QObject(AOwner) {}

TMaxInstance::~TMaxInstance() {
  FreeSem();
}

void TMaxInstance::Fail() {
  if (OnSemFailure)
    OnSemFailure(this);
  if (AutoKill)
    RequestQuit();
}

void TMaxInstance::GetSem() {
  FSemHeld = false;
  FErrorCode = 0;
  FLock.reset();

  if (nwplatform::SanitiseName(SemName).isEmpty() || MaxInstances < 1) {
    FErrorCode = EINVAL;
    Fail();
    return;
  }

  // One object per count; the first free one is ours. Wait in small steps up to TimeOut.
  const QDeadlineTimer deadline(static_cast<qint64>(TimeOut));
  for (;;) {
    for (int k = 0; k < MaxInstances; ++k) {
      auto lock = std::make_unique<nwplatform::TCountLock>();
      if (lock->TryClaim(SemName, k)) {
        FLock = std::move(lock);
        FSemHeld = true;
        return;
      }
      // A claim that fails with an error stops the search, unlike a count that is merely held.
      if (lock->Error() != 0) {
        FErrorCode = static_cast<uint32_t>(lock->Error());
        Fail();
        return;
      }
    }
    if (deadline.hasExpired())
      break;
    // Sleeps 1 to 5 ms. With TimeOut 0 the deadline has already expired, so only one pass is made.
    QThread::msleep(qMin<qint64>(5, qMax<qint64>(1, deadline.remainingTime())));
  }
  if (OnTooMany)
    OnTooMany(this);
  if (AutoKill)
    RequestQuit();
}

void TMaxInstance::FreeSem() {
  FErrorCode = 0;
  if (FLock)
    FLock->Release();
  FLock.reset();
  FSemHeld = false;
}

bool ClaimInstance(const QString& Name, std::unique_ptr<TMaxInstance>& Instance) {
  Instance.reset();
  if (Name.isEmpty())
    return false;
  Instance = std::make_unique<TMaxInstance>();
  Instance->AutoKill = false;
  Instance->TimeOut = 0;
  Instance->SemName = Name;
  Instance->GetSem();
  return Instance->IsSemHeld();
}

bool IsInstanceRunning(const QString& Name) {
  if (Name.isEmpty())
    return false;
  std::unique_ptr<TMaxInstance> instance;
  const bool held = ClaimInstance(Name, instance);
  // Gives the probe's count back, so the check does not itself stay a holder.
  instance->FreeSem();
  return !held;
}
