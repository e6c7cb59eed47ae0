#include "browser/MsgEvent.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

namespace vistrel {

qint64 MilliSecondsBetween(qint64 a, qint64 b) { return std::llabs(a - b); }

void TEvent::SetEvent() {
  {
    std::lock_guard lock(FMutex);
    FSet = true;
  }
  FChanged.notify_all();
}

void TEvent::ResetEvent() {
  std::lock_guard lock(FMutex);
  FSet = false;
}

bool TEvent::TryConsume() {
  std::lock_guard lock(FMutex);
  if (!FSet) return false;
  if (!FManualReset) FSet = false;
  return true;
}

bool TEvent::WaitConsume(quint32 milliseconds) {
  std::unique_lock lock(FMutex);
  if (!FChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return FSet; }))
    return false;
  if (!FManualReset) FSet = false;
  return true;
}

namespace {

// Sleeps in the thread's event dispatcher, so the thread costs no CPU between wake-ups.
class TQtWaitSystem final : public TWaitSystem {
 public:
  qint64 NowMs() override { return QDateTime::currentMSecsSinceEpoch(); }

  TWake Wait(TEvent& event, quint32 sliceMs, bool pumpMessages, quint32& lastError) override {
    if (event.TryConsume()) return wkSignaled;
    if (!pumpMessages) return event.WaitConsume(sliceMs) ? wkSignaled : wkSlice;

    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr) {
      lastError = ENXIO;  // this thread has no event loop to pump
      return wkFailed;
    }
    bool sliceOver = false;
    QTimer slice;
    slice.setSingleShot(true);
    slice.setTimerType(Qt::PreciseTimer);
    QObject::connect(&slice, &QTimer::timeout, [&sliceOver] { sliceOver = true; });
    slice.start(static_cast<int>(qMin<quint32>(sliceMs, INT_MAX)));
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return sliceOver ? wkSlice : wkInput;
  }
};

}  // namespace

TWaitSystem& TWaitSystem::Default() {
  static TQtWaitSystem system;
  return system;
}

TMsgEvent::TMsgEvent(TWaitSystem& system) : TMsgEvent(true, false, system) {}

TMsgEvent::TMsgEvent(bool manualReset, bool initialState, TWaitSystem& system)
    : TEvent(manualReset, initialState), FSystem(system) {}

TWaitResult TMsgEvent::MsgWaitFor(quint32 timeout) { return Wait(timeout, true); }

TWaitResult TMsgEvent::WaitFor2(quint32 timeout) { return Wait(timeout, false); }

void TMsgEvent::DoCheckState() {
  // A copy, so a handler that replaces itself does not destroy the function it runs in.
  if (TNotifyEvent handler = FCheckStateEvent) handler(*this);
}

TWaitResult TMsgEvent::Wait(quint32 timeout, bool pumpMessages) {
  const quint32 period = FReCheckStateMilliseconds;
  const quint32 slice = (period >= 1 && period <= 499) ? period : 500;
  const qint64 start = FSystem.NowMs();
  FWaitBeginTime = start;
  qint64 lastCheck = start;
  for (;;) {
    switch (FSystem.Wait(*this, slice, pumpMessages, FLastError)) {
      case TWaitSystem::wkSignaled:
        return wrSignaled;
      case TWaitSystem::wkFailed:
        return wrError;
      case TWaitSystem::wkInput:
      case TWaitSystem::wkSlice:
        break;
    }
    // The time-out is only tested after a wake-up, and before the re-check.
    if (timeout != INFINITE && MilliSecondsBetween(FSystem.NowMs(), start) >= timeout)
      return wrTimeout;
    if (period != 0 && MilliSecondsBetween(FSystem.NowMs(), lastCheck) >= period) {
      DoCheckState();
      lastCheck = FSystem.NowMs();
    }
  }
}

}  // namespace vistrel
