#pragma once

// Waiting in tests: every wait is bounded, and keeps this thread's event loop running, so that
// what the test waits for can happen meanwhile (timers, queued calls from other threads, process
// output, the objects of the test that live on this thread).

#include <QDeadlineTimer>
#include <QtGlobal>

namespace nwtest {

// The bound of a wait for something that should come soon: generous, since the tests run on a
// busy two-core machine; a wait that runs out is a failure, never a slow pass.
constexpr int DefaultWaitMs = 30000;

// Handles this thread's events, sleeping up to MaxMs until one comes.
void WaitForEvents(int MaxMs);

// Runs the event loop until Done() or the timeout; returns Done(). Done() is asked again at least
// every 5 ms, also when no event comes (it may watch another thread or process). A Done() that is
// never true makes a bounded pause in which events are handled.
template <typename F> bool WaitFor(F Done, int TimeoutMs = DefaultWaitMs) {
  const QDeadlineTimer deadline(TimeoutMs);
  while (!Done()) {
    if (deadline.hasExpired())
      return false;
    WaitForEvents(int(qBound(qint64(1), deadline.remainingTime(), qint64(5))));
  }
  return true;
}

} // namespace nwtest
