#include "run/Runner.h"

#include <QFileInfo>

#include "batch/WriteFault.h"
#include "core/FileError.h"
#include "run/ResultsCsv.h"
#include "run/RunReport.h"
#include "settings/TextFile.h"

namespace vistrel {

QString RunProgressText(const TRunStats& stats) {
  QString text = QStringLiteral("%1 of %2").arg(stats.Line).arg(stats.Lines);
  if (stats.EtaMs >= 0) text += QStringLiteral(", ETA ") + FormatElapsed(stats.EtaMs);
  return text;
}

QString RunSummaryText(const TRunStats& stats) {
  return QStringLiteral("Good %1, failed %2, skipped %3, elapsed %4")
      .arg(stats.Good)
      .arg(stats.Failed)
      .arg(stats.Skipped)
      .arg(FormatElapsed(stats.ElapsedMs));
}

std::unique_ptr<TThumbnailImage> MakeThumbnailEncoder(const TRunOptions& options) {
  if (options.Format == TOutputFormat::Png) return std::make_unique<TPngImage>();
  auto jpeg = std::make_unique<TJPEGImage>();
  jpeg->CompressionQuality = options.JpegQuality;
  return jpeg;
}

QString WriteEntryFile(TThumbnailImage& encoder, const QString& path, int subfolderError) {
  try {
    if (subfolderError != 0 && !QFileInfo(QFileInfo(path).path()).isDir())
      ThrowSystemFileError(u"Cannot create file", path, subfolderError);
    encoder.SaveToFile(path);
    return {};
  } catch (const std::exception& error) {
    if (WriteFaultOf(error) == TWriteFault::OutputFolder) throw;
    return QString::fromStdString(error.what());
  }
}

TRunner::TRunner(TTickSource tick) : tick_(std::move(tick)) {}

TRunner::~TRunner() = default;

void TRunner::Begin() {
  FStartTick = tick_();
  FStarted = true;
  FBreak = false;
  stopAfterInFlight_ = false;
}

void TRunner::RequestStopAfterInFlight(quint32 graceMs) {
  if (stopAfterInFlight_) return;
  stopAfterInFlight_ = true;
  stopGraceMs_ = graceMs;
  stopAfterInFlightTick_ = tick_();
}

QList<TListEntry> TRunner::ReadEntries(const TRunOptions& options, QString& listWarning) {
  if (!options.Entries.isEmpty()) {
    listWarning = options.ListWarning;
    return options.Entries;
  }
  if (options.IsSingle) return {{1, options.Source}};
  QList<TListEntry> entries;
  listWarning = ReadTextFile(options.Source, {.MaxLines = kMaxListLines}, [&entries](QString&& line) {
                  entries.append({static_cast<int>(entries.size()) + 1, std::move(line)});
                }).Warning;
  return entries;
}

std::vector<TEntryTarget> TRunner::TargetsOf(const QList<TListEntry>& entries,
                                             const TRunOptions& options) {
  const QList<TListEntry>& whole = options.WholeList.isEmpty() ? entries : options.WholeList;
  QStringList names;
  QHash<int, qsizetype> indexOfLine;
  for (const TListEntry& entry : whole) {
    indexOfLine.insert(entry.Line, names.size());
    if (entry.Text.isEmpty() || !IsAddress(entry.Text)) {
      names << QString();
      continue;
    }
    const TDomainEntry parsed = ParseDomainEntry(entry.Text);
    names << MakeThumbnailName(parsed.Host, parsed.Url, options.NameMode,
                               options.IncludeQueryParams, options.Format);
  }
  const QList<TPlannedName> planned = PlanNames(names, options.RepeatedNames);
  std::vector<TEntryTarget> targets;
  targets.reserve(entries.size());
  for (const TListEntry& entry : entries) {
    const TPlannedName& plan = planned[indexOfLine.value(entry.Line)];
    TEntryTarget& target = targets.emplace_back();
    if (plan.Name.isEmpty()) continue;
    const TDomainEntry parsed = ParseDomainEntry(entry.Text);
    target = {parsed.Url, parsed.Host, FitFileName(plan.Name),
              plan.ReplacedBy < 0 ? 0 : whole[plan.ReplacedBy].Line};
  }
  return targets;
}

TEntryResult TRunner::NotAnAddress(const TListEntry& entry) {
  ++FSkipped;
  TEntryResult result;
  result.Line = entry.Line;
  result.Entry = entry.Text;
  result.Outcome = TEntryOutcome::Skipped;
  result.Reason = QString::fromUtf16(kNotAnAddress);
  Stamp(result, tick_());
  return result;
}

QString TRunner::SubfolderFile(const char* subfolder, const QString& name) {
  return QLatin1String(subfolder) + u'/' + name;
}

QString TRunner::SubfolderPath(const char* subfolder, const QString& name) const {
  return options_.OutFolder + u'/' + SubfolderFile(subfolder, name);
}

QHash<int, TEntryResult> TRunner::EarlierResults(const TRunOptions& options) {
  QHash<int, TEntryResult> earlier;
  const QString path = TRunReport::CsvPath(options.OutFolder, options.ReportSuffix);
  if (!QFileInfo(path).isFile()) return earlier;
  try {
    for (const TEntryResult& result : ReadResultsCsv(path)) {
      if (result.Outcome == TEntryOutcome::Good) earlier.insert(result.Line, result);
    }
  } catch (const std::exception&) {
    // Not a results file of ours: the entries are skipped as when there is none.
  }
  return earlier;
}

TEntryResult TRunner::ExistingResult(TEntryResult started, const QString& goodFile,
                                     quint32 startTick) {
  ++FSkipped;
  const auto known = earlier_.constFind(started.Line);
  if (known != earlier_.constEnd() && known->Entry == started.Entry) {
    TEntryResult carried = *known;
    carried.File = goodFile;
    carried.Carried = true;
    return carried;
  }
  started.Outcome = TEntryOutcome::Skipped;
  started.Reason = QStringLiteral("Exists.");
  started.File = goodFile;
  Stamp(started, startTick);
  return started;
}

void TRunner::Stamp(TEntryResult& result, quint32 startTick) const {
  result.TotalMs = tick_() - startTick;
  result.Timestamp = LocalTimestamp();
}

void TRunner::Publish(TEntryResult result) {
  // The file holds a later entry's picture: the row must not show it as this one's.
  if (const int replacing = replacedBy_.value(result.Line);
      replacing != 0 && !result.File.isEmpty()) {
    result.File.clear();
    result.Reason += QStringLiteral(" (file name reused by line %1)").arg(replacing);
  }
  result = BoundedResult(result);
  if (report_) report_->Add(result);
  for (IRunObserver* observer : observers_) observer->EntryFinished(result);
}

TRunStats TRunner::Stats() const {
  TRunStats stats;
  stats.ElapsedMs = tick_() - FStartTick;  // unsigned: a wrapped counter still subtracts
  stats.Processed = FProcessed;
  stats.Good = FGood;
  stats.Failed = FFailed;
  stats.Skipped = FSkipped;
  stats.Line = line_;
  stats.Lanes = lanes_;
  stats.Lines = static_cast<int>(entries_.size());
  // The time left counts down during an entry.
  stats.EtaMs = entryUnderWay_
                    ? eta_.Remaining(stats.Lines - stats.Line + 1, tick_() - entryStartTick_)
                    : eta_.Remaining(stats.Lines - stats.Line);
  return stats;
}

void TRunner::UpdateStats() {
  const TRunStats stats = Stats();
  for (IRunObserver* observer : observers_) observer->StatsChanged(stats);
}

}  // namespace vistrel
