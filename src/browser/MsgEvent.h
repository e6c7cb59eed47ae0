#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vistrel {

// Outcome of a wait. wrAbandoned and wrIOCompletion are never returned here; they keep the
// numbering callers know.
enum TWaitResult {
  wrSignaled = 0,
  wrTimeout = 1,
  wrAbandoned = 2,
  wrError = 3,
  wrIOCompletion = 4
};

// A time-out that never passes.
inline constexpr quint32 INFINITE = 0xFFFFFFFFu;

// Whole milliseconds between two clock readings, whichever is later.
qint64 MilliSecondsBetween(qint64 a, qint64 b);

// A settable flag that waits can block on: manual-reset events stay set until ResetEvent,
// auto-reset ones are cleared by the wait they end. Safe to set from any thread.
class TEvent {
 public:
  TEvent(bool manualReset, bool initialState) : FManualReset(manualReset), FSet(initialState) {}
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent();
  void ResetEvent();

  // Takes the set state (clearing it when auto-reset); false when not set.
  bool TryConsume();
  // Blocks the thread up to milliseconds for the event, without dispatching anything.
  bool WaitConsume(quint32 milliseconds);

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  const bool FManualReset;
  bool FSet;
};

// What a wait needs from the system: the wall clock and one blocking wait. Tests replace it so
// waits run exactly and without sleeping.
class TWaitSystem {
 public:
  enum TWake { wkSignaled, wkInput, wkSlice, wkFailed };

  virtual ~TWaitSystem() = default;
  // Wall-clock milliseconds.
  virtual qint64 NowMs() = 0;
  // Returns wkSignaled if event is set (consuming it). Otherwise blocks up to sliceMs; with
  // pumpMessages it also wakes for queued events, dispatches one batch of them and returns
  // wkInput. wkFailed puts a system error code into lastError.
  virtual TWake Wait(TEvent& event, quint32 sliceMs, bool pumpMessages, quint32& lastError) = 0;

  // The Qt event loop and the system clock.
  static TWaitSystem& Default();
};

// An event the UI thread can wait on while it keeps dispatching its events: it measures the
// time-out on the wall clock and calls a check-state handler every ReCheckStateMilliseconds,
// which may decide that the awaited condition holds and signal the event.
class TMsgEvent : public TEvent {
 public:
  using TNotifyEvent = std::function<void(TMsgEvent& sender)>;

  // Manual reset, not signalled.
  explicit TMsgEvent(TWaitSystem& system = TWaitSystem::Default());
  TMsgEvent(bool manualReset, bool initialState, TWaitSystem& system = TWaitSystem::Default());

  TWaitResult MsgWaitFor(quint32 timeout);
  // The same wait without dispatching events.
  TWaitResult WaitFor2(quint32 timeout);

  quint32 ReCheckStateMilliseconds() const { return FReCheckStateMilliseconds; }
  void SetReCheckStateMilliseconds(quint32 milliseconds) {
    FReCheckStateMilliseconds = milliseconds;
  }
  const TNotifyEvent& CheckStateEvent() const { return FCheckStateEvent; }
  void SetCheckStateEvent(TNotifyEvent handler) { FCheckStateEvent = std::move(handler); }

  // Clock reading at which the current or the last wait began (0 before the first).
  qint64 WaitBeginTime() const { return FWaitBeginTime; }
  // The clock the waits measure with.
  qint64 Now() const { return FSystem.NowMs(); }
  // System error code of the last failed wait.
  quint32 LastError() const { return FLastError; }

 protected:
  void DoCheckState();

 private:
  TWaitResult Wait(quint32 timeout, bool pumpMessages);

  TWaitSystem& FSystem;
  quint32 FReCheckStateMilliseconds = 0;
  TNotifyEvent FCheckStateEvent;
  qint64 FWaitBeginTime = 0;
  quint32 FLastError = 0;
};

}  // namespace vistrel
