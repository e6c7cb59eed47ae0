/*
 * Supplies a run's tick source, timestamp and duration conversions, and estimates the time left
 * from a moving average of recent entries.
 */
#include "run/RunClock.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>

namespace vistrel {

TTickSource SystemTickSource() {
  return [] {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The cut to 32 bits makes the count wrap; unsigned subtraction still gives the right interval
    // across one wrap.
    return static_cast<quint32>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  };
}

QString LocalTimestamp() {
  const QDateTime now = QDateTime::currentDateTime();
  // A local QDateTime prints without its offset; this conversion makes it appear.
  return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

static QString TwoDigits(quint32 value) { return QString::number(value).rightJustified(2, '0'); }

QString FormatElapsed(quint32 milliseconds) {
  const quint32 seconds = (milliseconds / 1000) % 60;
  const quint32 minutes = (milliseconds / 60000) % 60;
  const quint32 hours = milliseconds / 3600000;
  return QString::number(hours) + ':' + TwoDigits(minutes) + ':' + TwoDigits(seconds);
}

int SecondsToMilliseconds(int seconds) {
  // Multiplied unsigned, because signed overflow would be undefined.
  return static_cast<int>(static_cast<quint32>(seconds) * 1000u);
}

quint32 WaitMilliseconds(int milliseconds) {
  return milliseconds < 0 ? 0 : static_cast<quint32>(milliseconds);
}

void TEtaEstimate::EntryDone(quint32 milliseconds) {
  recent_.push_back(milliseconds);
  sum_ += milliseconds;
  // The 21st entry drops the first, so sum_ stays the total of what recent_ holds.
  if (recent_.size() > kWindow) {
    sum_ -= recent_.front();
    recent_.pop_front();
  }
}

qint64 TEtaEstimate::Remaining(qint64 remainingEntries, qint64 currentElapsed) const {
  if (recent_.empty()) return -1;
  const auto average = static_cast<qint64>(sum_ / recent_.size());
  if (remainingEntries <= 0) return 0;
  // After entries of 4000 and 6000, three left and 2000 elapsed give 5000 * 3 - 2000 = 13000. An
  // entry slower than average takes off no more than the 5000.
  return average * remainingEntries - std::clamp<qint64>(currentElapsed, 0, average);
}

}  // namespace vistrel
