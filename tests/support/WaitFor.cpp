#include "WaitFor.h"

#include <QCoreApplication>
#include <QTimer>

namespace nwtest {

void WaitForEvents(int MaxMs) {
  // The timer's own event ends the wait when nothing else comes.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(MaxMs);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace nwtest
