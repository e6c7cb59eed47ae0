#pragma once

#include <cstdio>

#include "cli/Progress.h"
#include "run/Runner.h"

namespace vistrel {

// What vistrel-batch tells of a run while it goes: on a terminal a line that keeps changing, with
// each failure printed above it as it happens; on a pipe one line per entry (line, outcome, URL,
// reason) behind the counts so far; when asked, each result as one JSON line on another stream.
class TBatchProgress final : public IRunObserver {
 public:
  // jsonl: where the results go as JSON lines, or nullptr for none.
  TBatchProgress(const TRunner& runner, std::FILE* progress, bool live, std::FILE* jsonl);

  void EntryFinished(const TEntryResult& result) override;
  void StatsChanged(const TRunStats& stats) override;

  // The end of the run's progress: the counts, the failed entries and where the results are
  // (reportFiles: results.csv and report.html, or none).
  void PrintSummary(bool interrupted, const QStringList& reportFiles);

 private:
  const TRunner& runner_;
  std::FILE* progress_;
  bool live_;
  std::FILE* jsonl_;
  QList<TFailure> failures_;
  int printed_ = 0;  // entry lines printed: rows come in the order they are ready, not counted
};

// The counts of the progress lines.
TProgressCounts ProgressCounts(const TRunStats& stats);

// An entry's line: "line 3: Failed http://example.com/a (Failed: 404)".
QString EntryLine(const TEntryResult& result);

}  // namespace vistrel
