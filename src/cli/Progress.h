#pragma once

#include <QString>
#include <QtGlobal>

namespace vistrel {

// How far a run has come.
struct TProgressCounts {
  int Done = 0;   // entries finished, good or failed
  int Total = 0;  // entries of the run (of this shard)
  int Good = 0;
  int Failed = 0;
  qint64 ElapsedMs = 0;
  int Lanes = 0;  // pages loading side by side; 0: not told
};

// "12/50 good 10 failed 2 1.5/s ETA 0:00:25 lanes 4": the time left from the rate so far,
// "ETA -:--:--" before the first entry is done; the lanes once there are any.
QString ProgressLine(const TProgressCounts& counts);

// The progress line for a terminal: it returns to the start of the line and clears what an
// earlier, longer line left.
QString LiveProgressLine(const TProgressCounts& counts);

// Takes the progress line for a terminal off the screen, so that other text can stand there.
QString ClearedLiveLine();

// "50 entries: 48 good, 2 failed in 0:01:02 (0.8/s)", or "Interrupted after 12 of 50
// entries: ..." for a run stopped early.
QString SummaryLine(const TProgressCounts& counts, bool interrupted);

}  // namespace vistrel
