#pragma once

#include <QCoreApplication>
#include <deque>
#include <utility>
#include <vector>

#include "browser/MsgEvent.h"

namespace vistrel::testing {

// A clock that moves only when a wait sleeps: each wait lasts its whole slice unless a scripted
// wake-up says otherwise, so waits run exactly and at once. With pumpQtEvents, a wait that
// dispatches also delivers the Qt events pending at that moment, as a window's waits do.
class FakeWaitSystem : public TWaitSystem {
 public:
  struct Wake {
    quint32 afterMs;
    TWake wake;  // wkInput or wkFailed
  };

  qint64 now = 1'000'000;
  std::deque<Wake> wakes;  // consumed in order, before falling back to whole slices
  quint32 errorCode = 0;   // reported with wkFailed
  std::vector<quint32> slices;
  std::vector<bool> pumped;
  bool pumpQtEvents = false;

  qint64 NowMs() override { return now; }

  TWake Wait(TEvent& event, quint32 sliceMs, bool pumpMessages, quint32& lastError) override {
    slices.push_back(sliceMs);
    pumped.push_back(pumpMessages);
    if (pumpMessages && pumpQtEvents) QCoreApplication::processEvents();
    if (event.TryConsume()) return wkSignaled;
    if (wakes.empty()) {
      now += sliceMs;
      return wkSlice;
    }
    const Wake next = wakes.front();
    wakes.pop_front();
    now += next.afterMs;
    if (next.wake == wkFailed) lastError = errorCode;
    return next.wake;
  }
};

}  // namespace vistrel::testing
