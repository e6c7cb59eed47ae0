#pragma once

#include <QString>
#include <deque>
#include <functional>

namespace vistrel {

// Milliseconds since some fixed moment, wrapping after 2^32 like a tick counter.
using TTickSource = std::function<quint32()>;
TTickSource SystemTickSource();

// The local date and time with milliseconds and the offset from UTC (ISO 8601), as results stamp
// when something ended.
QString LocalTimestamp();

// "h:mm:ss" with hours not reduced modulo 24 (100:00:00 after 100 hours).
QString FormatElapsed(quint32 milliseconds);

// Whole seconds typed in the window as milliseconds: a plain 32-bit product that wraps.
int SecondsToMilliseconds(int seconds);

// What the loader waits for a time in milliseconds: a negative time waits not at all.
quint32 WaitMilliseconds(int milliseconds);

// The time left for a run, from the time its recent entries took.
class TEtaEstimate {
 public:
  // How many of the latest entries the estimate averages.
  static constexpr std::size_t kWindow = 20;

  // One more entry took milliseconds.
  void EntryDone(quint32 milliseconds);
  // Milliseconds left for remaining entries, the first of which has been under way for
  // currentElapsed; -1 while no entry has been timed.
  qint64 Remaining(qint64 remainingEntries, qint64 currentElapsed = 0) const;

 private:
  std::deque<quint32> recent_;
  quint64 sum_ = 0;
};

}  // namespace vistrel
