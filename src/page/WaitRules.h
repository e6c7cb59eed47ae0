#pragma once

#include <QtGlobal>

namespace vistrel {

// The fixed wait for a page, kept by the window's own loads and by every run: the ready state is
// read every kCheckStatePeriodMs; complete twice settles the page, and so does a page at least
// loaded (or complete once) kSettledAfterMs into the wait. The blank page before each load is
// waited for kBlankPageTimeoutMs at most.
inline constexpr int kReadyLoaded = 2;
inline constexpr int kReadyComplete = 4;
inline constexpr quint32 kCheckStatePeriodMs = 100;
inline constexpr quint32 kBlankPageTimeoutMs = 1000;
inline constexpr qint64 kSettledAfterMs = 5000;

// One fixed wait: fed every ready state read, says when the page counts as settled.
class TFixedWait {
 public:
  // A new wait: nothing seen yet.
  void Reset() { completeSeen_ = 0; }
  // Counts state, read waitedMs into the wait; true once the wait is over.
  bool Settled(int state, qint64 waitedMs) {
    if (state == kReadyComplete) ++completeSeen_;
    return completeSeen_ >= 2 ||
           ((completeSeen_ == 1 || state >= kReadyLoaded) && waitedMs >= kSettledAfterMs);
  }

 private:
  int completeSeen_ = 0;
};

}  // namespace vistrel
