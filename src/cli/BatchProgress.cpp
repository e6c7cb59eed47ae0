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

// What was loaded, or the entry itself when it never was.
QString AddressOf(const TEntryResult& result) {
  return result.Url.isEmpty() ? result.Entry : result.Url;
}

}  // namespace

TProgressCounts ProgressCounts(const TRunStats& stats) {
  return {stats.Processed + stats.Skipped,
          stats.Lines,
          stats.Good,
          stats.Failed,
          stats.Skipped,
          stats.ElapsedMs,
          stats.Lanes};
}

QString EntryLine(const TEntryResult& result) {
  return EntryLine(result.Line, OutcomeName(result.Outcome), AddressOf(result), result.Reason);
}

TBatchProgress::TBatchProgress(const TRunner& runner, std::FILE* progress, bool live,
                               std::FILE* jsonl)
    : runner_(runner), progress_(progress), live_(live), jsonl_(jsonl) {}

void TBatchProgress::EntryFinished(const TEntryResult& result) {
  const bool failed = result.Outcome == TEntryOutcome::Failed;
  if (failed) failures_.append({result.Line, AddressOf(result), result.Reason});
  // Standard output may be the same terminal: what is printed goes on a line of its own, and the
  // live line comes back with the next counts.
  if (live_ && (jsonl_ != nullptr || failed)) Print(progress_, ClearedLiveLine().toLocal8Bit());
  if (jsonl_ != nullptr)
    Print(jsonl_, QJsonDocument(ResultJson(result)).toJson(QJsonDocument::Compact) + '\n');
  if (live_) {
    if (failed) Print(progress_, EntryLine(result).toLocal8Bit() + '\n');
    return;
  }
  // Counted here: an entry is counted in the run's figures when it ends, and its row may wait
  // behind an earlier row of its lane.
  Print(progress_, QStringLiteral("[%1/%2] %3\n")
                       .arg(++printed_)
                       .arg(runner_.Stats().Lines)
                       .arg(EntryLine(result))
                       .toLocal8Bit());
}

void TBatchProgress::StatsChanged(const TRunStats& stats) {
  // Before the list is read there is nothing to count.
  if (live_ && stats.Lines > 0)
    Print(progress_, LiveProgressLine(ProgressCounts(stats)).toLocal8Bit());
}

void TBatchProgress::PrintSummary(bool interrupted, const QStringList& reportFiles) {
  QString summary = SummaryLine(ProgressCounts(runner_.Stats()), interrupted) + u'\n';
  summary += FailuresText(failures_);
  for (const QString& file : reportFiles) summary += file + u'\n';
  Print(progress_, (live_ ? ClearedLiveLine() + summary : summary).toLocal8Bit());
}

}  // namespace vistrel
