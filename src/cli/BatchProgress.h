#pragma once

#include <cstdio>

#include "cli/Progress.h"
#include "run/Runner.h"

namespace vistrel {

// What vistrel-batch tells of a run while it goes: progress on one stream (a line that keeps
// changing on a terminal, else one line per entry) and, when asked, each result as one JSON line
// on another.
class TBatchProgress final : public IRunObserver {
 public:
  // jsonl: where the results go as JSON lines, or nullptr for none.
  TBatchProgress(const TRunner& runner, std::FILE* progress, bool live, std::FILE* jsonl);

  void EntryFinished(const TEntryResult& result) override;
  void StatsChanged(const TRunStats& stats) override;

  // The summary line that ends the run's progress.
  void PrintSummary(bool interrupted);

 private:
  const TRunner& runner_;
  std::FILE* progress_;
  bool live_;
  std::FILE* jsonl_;
};

// The counts of the progress lines: skipped entries count as good ones.
TProgressCounts ProgressCounts(const TRunStats& stats);

}  // namespace vistrel
