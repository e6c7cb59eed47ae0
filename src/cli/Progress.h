#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace vistrel {

// How far a run has come.
struct TProgressCounts {
  int Done = 0;   // entries finished: good, failed or skipped
  int Total = 0;  // entries of the run (of this shard)
  int Good = 0;
  int Failed = 0;
  int Skipped = 0;
  qint64 ElapsedMs = 0;
  int Lanes = 0;  // pages loading side by side; 0: not told
};

// "12/50 good 9 failed 2 skipped 1 1.5/s ETA 0:00:25 lanes 4": the time left from the rate so
// far, "ETA -:--:--" before the first entry is done; the lanes once there are any.
QString ProgressLine(const TProgressCounts& counts);

// The progress line for a terminal: it returns to the start of the line and clears what an
// earlier, longer line left.
QString LiveProgressLine(const TProgressCounts& counts);

// Takes the progress line for a terminal off the screen, so that other text can stand there.
QString ClearedLiveLine();

// "50 entries: 47 good, 2 failed, 1 skipped in 0:01:02 (0.8/s)", or "Interrupted after 12 of 50
// entries: ..." for a run stopped early.
QString SummaryLine(const TProgressCounts& counts, bool interrupted);

// An entry as it ended: "line 3: Failed http://example.com/a (Failed: 404)"; an entry that is no
// address stands for itself.
QString EntryLine(int line, const QString& outcome, const QString& address, const QString& reason);

// The end of a run's story: the failed entries (the first kMaxListedFailures of them, then how
// many more, in the order of the list), one "  line N: URL (reason)" line each, under "Failed:".
inline constexpr int kMaxListedFailures = 10;
struct TFailure {
  int Line = 0;
  QString Address;
  QString Reason;
};
QString FailuresText(QList<TFailure> failures);

}  // namespace vistrel
