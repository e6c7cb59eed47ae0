#include "cli/BatchProgress.h"

#include <QJsonDocument>

#include "run/ResultsCsv.h"

namespace vistrel {
namespace {

// Every line goes out at once: the reader may be another program following the run.
void Print(std::FILE* stream, const QByteArray& text) {
  std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stream);
  std::fflush(stream);
}

}  // namespace

TProgressCounts ProgressCounts(const TRunStats& stats) {
  return {stats.Processed + stats.Skipped, stats.Lines, stats.Good + stats.Skipped, stats.Failed,
          stats.ElapsedMs, stats.Lanes};
}

TBatchProgress::TBatchProgress(const TRunner& runner, std::FILE* progress, bool live,
                               std::FILE* jsonl)
    : runner_(runner), progress_(progress), live_(live), jsonl_(jsonl) {}

void TBatchProgress::EntryFinished(const TEntryResult& result) {
  // Standard output may be the same terminal: the result goes on a line of its own.
  if (jsonl_ != nullptr && live_) Print(progress_, ClearedLiveLine().toLocal8Bit());
  if (jsonl_ != nullptr)
    Print(jsonl_, QJsonDocument(ResultJson(result)).toJson(QJsonDocument::Compact) + '\n');
  if (!live_) Print(progress_, ProgressLine(ProgressCounts(runner_.Stats())).toLocal8Bit() + '\n');
}

void TBatchProgress::StatsChanged(const TRunStats& stats) {
  // Before the list is read there is nothing to count.
  if (live_ && stats.Lines > 0)
    Print(progress_, LiveProgressLine(ProgressCounts(stats)).toLocal8Bit());
}

void TBatchProgress::PrintSummary(bool interrupted) {
  const QString summary = SummaryLine(ProgressCounts(runner_.Stats()), interrupted);
  Print(progress_, (live_ ? ClearedLiveLine() + summary : summary).toLocal8Bit() + '\n');
}

}  // namespace vistrel
