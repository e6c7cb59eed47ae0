/*
 * Formats a run's counts, single entries and failures as text for a terminal or log. It prints
 * nothing and keeps no state: each function works from its arguments alone, so there is no order
 * of calls to keep. The progress line and the summary share the same rate and duration helpers, so
 * their figures agree.
 */
#include "cli/Progress.h"

#include <algorithm>
#include <limits>

#include "run/RunClock.h"

namespace vistrel {
namespace {

// Entries loaded by this run: skipped ones (also those carried from a run before) took no time.
int Loaded(const TProgressCounts& counts) { return counts.Done - counts.Skipped; }

// Zero elapsed time counts as 1 ms to keep the division defined. With 12 done, 1 of them skipped,
// after 7333 ms: 11 / 7.333 shows as 1.5/s.
QString Rate(const TProgressCounts& counts) {
  const double seconds = std::max<qint64>(counts.ElapsedMs, 1) / 1000.0;
  return QString::number(Loaded(counts) / seconds, 'f', 1) + QStringLiteral("/s");
}

// FormatElapsed is given 32 bits, so a longer time is held at the largest value instead of
// wrapping round to a short one.
QString Duration(qint64 milliseconds) {
  constexpr qint64 kLongest = std::numeric_limits<quint32>::max();
  return FormatElapsed(static_cast<quint32>(std::clamp<qint64>(milliseconds, 0, kLongest)));
}

QString TimeLeft(const TProgressCounts& counts) {
  // Also met when everything so far was skipped; the division below would then be by zero.
  if (Loaded(counts) <= 0) return QStringLiteral("-:--:--");
  // Multiplying first keeps the precision of whole-number division: 7333 * (50 - 12) / 11 = 25332
  // ms.
  const qint64 left = counts.ElapsedMs * (counts.Total - counts.Done) / Loaded(counts);
  return Duration(left);
}

}  // namespace

QString ProgressLine(const TProgressCounts& counts) {
  const QString line = QStringLiteral("%1/%2 good %3 failed %4 skipped %5 %6 ETA %7")
                           .arg(counts.Done)
                           .arg(counts.Total)
                           .arg(counts.Good)
                           .arg(counts.Failed)
                           .arg(counts.Skipped)
                           .arg(Rate(counts), TimeLeft(counts));
  return counts.Lanes > 0 ? line + QStringLiteral(" lanes %1").arg(counts.Lanes) : line;
}

QString LiveProgressLine(const TProgressCounts& counts) {
  return u'\r' + ProgressLine(counts) + QStringLiteral("\x1b[K");
}

QString ClearedLiveLine() { return QStringLiteral("\r\x1b[K"); }

QString SummaryLine(const TProgressCounts& counts, bool interrupted) {
  const QString entries =
      interrupted
          ? QStringLiteral("Interrupted after %1 of %2 entries").arg(counts.Done).arg(counts.Total)
          : QStringLiteral("%1 entries").arg(counts.Total);
  return QStringLiteral("%1: %2 good, %3 failed, %4 skipped in %5 (%6)")
      .arg(entries)
      .arg(counts.Good)
      .arg(counts.Failed)
      .arg(counts.Skipped)
      .arg(Duration(counts.ElapsedMs), Rate(counts));
}

QString EntryLine(int line, const QString& outcome, const QString& address, const QString& reason) {
  // The three texts go in with one call, so a "%2F" inside an address is not taken for a place
  // marker, as it could be in chained calls.
  return QStringLiteral("line %1: %2 %3 (%4)").arg(line).arg(outcome, address, reason);
}

// Entries side by side fail in the order they finish; the list names them in the list's.
QString FailuresText(QList<TFailure> failures) {
  if (failures.isEmpty()) return {};
  std::stable_sort(failures.begin(), failures.end(),
                   [](const TFailure& a, const TFailure& b) { return a.Line < b.Line; });
  QString text = QStringLiteral("Failed:\n");
  const qsizetype listed = std::min<qsizetype>(failures.size(), kMaxListedFailures);
  for (qsizetype i = 0; i < listed; ++i) {
    const TFailure& failure = failures[i];
    text += QStringLiteral("  line %1: %2 (%3)\n")
                .arg(failure.Line)
                .arg(failure.Address, failure.Reason);
  }
  if (failures.size() > listed)
    text += QStringLiteral("  and %1 more\n").arg(failures.size() - listed);
  return text;
}

}  // namespace vistrel
