/*
 * Holds the parts of a run around the page loads: reading the list, planning file names, building
 * the rows of skipped entries, counting and handing rows on. Run, in RunnerAtOnce.cpp, calls
 * ReadEntries, then EarlierResults when resuming, then PlanNames; TargetOf, ExistingResult and
 * Publish rely on what these left in the runner. Finished rows pass through Publish, to the report
 * first and then to the observers.
 */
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
  // Only a negative value means unknown; 0 is a known time and is shown.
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
    // The kept error counts only while the folder is still missing. It is thrown inside the try so
    // that WriteFaultOf sorts it like a failed save.
    if (subfolderError != 0 && !QFileInfo(QFileInfo(path).path()).isDir())
      ThrowSystemFileError(u"Cannot create file", path, subfolderError);
    encoder.SaveToFile(path);
    return {};
  } catch (const std::exception& error) {
    // Rethrown, the error ends the run; returned as text, it concerns this entry's file alone.
    if (WriteFaultOf(error) == TWriteFault::OutputFolder) throw;
    return QString::fromStdString(error.what());
  }
}

TRunner::TRunner(TTickSource tick) : tick_(std::move(tick)) {}

// Defined here because the header only declares TRunReport, and its unique_ptr needs the complete
// type to delete it.
TRunner::~TRunner() = default;

// Run neither takes the start tick nor clears a pending stop, so this has to come before it. The
// counters are reset by Run.
void TRunner::Begin() {
  FStartTick = tick_();
  FStarted = true;
  FBreak = false;
  stopAfterInFlight_ = false;
}

void TRunner::RequestStopAfterInFlight(quint32 graceMs) {
  // The first request fixes the grace; a repeat neither extends nor shortens it.
  if (stopAfterInFlight_) return;
  stopAfterInFlight_ = true;
  stopGraceMs_ = graceMs;
  stopAfterInFlightTick_ = tick_();
}

TEntryList TRunner::ReadEntries(const TRunOptions& options, QString& listWarning) {
  // Entries handed over in the options win over Source, which is then not read.
  if (!options.Entries.IsEmpty()) {
    listWarning = options.ListWarning;
    return options.Entries;
  }
  if (options.IsSingle) return {{1, options.Source}};
  TEntryList entries;
  int line = 0;
  listWarning = ReadTextFile(options.Source, {.MaxLines = kMaxListLines},
                             [&entries, &line](QString&& text) { entries.Append(++line, text); })
                    .Warning;
  entries.Squeeze();
  return entries;
}

namespace {

// The name entry comes to by the naming rule; empty for one that is no address.
QString OwnName(const QString& entry, const TRunOptions& options) {
  if (entry.isEmpty() || !IsAddress(entry)) return {};
  const TDomainEntry parsed = ParseDomainEntry(entry);
  return MakeThumbnailName(parsed.Host, parsed.Url, options.NameMode, options.IncludeQueryParams,
                           options.Format);
}

}  // namespace

void TRunner::PlanNames() {
  names_.emplace(options_.RepeatedNames);
  // An entry that is no address still adds an empty name, so the plan's indexes match those of
  // entries_.
  for (const TListEntry& entry : entries_) names_->Add(OwnName(entry.Text, options_));
  replacedBy_.clear();
  if (options_.RepeatedNames != TRepeatedNames::Overwrite) return;
  qsizetype index = 0;
  for (const TListEntry& entry : entries_) {
    if (const qsizetype later = names_->ReplacedBy(index++); later >= 0)
      replacedBy_.insert(entry.Line, entries_.At(later).Line);
  }
}

// Needs PlanNames to have run. index counts in the whole list, not the shard: with Shard.Index 1
// and Shard.Count 5, the second entry taken has index 6.
TEntryTarget TRunner::TargetOf(qsizetype index, const QString& entry) const {
  const QString own = OwnName(entry, options_);
  // The empty Host makes StartNext skip the entry.
  if (own.isEmpty()) return {};
  const TDomainEntry parsed = ParseDomainEntry(entry);
  return {parsed.Url, parsed.Host, FitFileName(names_->Name(index, own))};
}

QStringList TRunner::Domains() const {
  QStringList domains;
  for (const TListEntry& entry : entries_) domains << entry.Text;
  return domains;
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
  // The new report writes to this same path, so Run reads the old rows before it makes the report.
  const QString path = TRunReport::CsvPath(options.OutFolder, options.ReportSuffix);
  if (!QFileInfo(path).isFile()) return earlier;
  try {
    for (const TEntryResult& result : ReadResultsCsv(path)) {
      // If a line occurs twice, the later row replaces the earlier one.
      if (result.Outcome == TEntryOutcome::Good) earlier.insert(result.Line, result);
    }
  } catch (const std::exception&) {
    // Not a results file of ours: the entries are skipped as when there is none.
  }
  return earlier;
}

TEntryResult TRunner::ExistingResult(TEntryResult started, const QString& goodFile,
                                     quint32 startTick) {
  // Counted as skipped even when the row returned says Good, since nothing was loaded this time.
  ++FSkipped;
  const auto known = earlier_.constFind(started.Line);
  // The text must match as well as the line: after the list was edited, the same line may hold
  // another address.
  if (known != earlier_.constEnd() && known->Entry == started.Entry) {
    TEntryResult carried = *known;
    // Only the file name is renewed; the times and timestamp stay those of the earlier run, so
    // there is no Stamp here.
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
  // Unsigned, so a wrapped counter still works: from 4294967290 to 10 gives 16.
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
  // Bounded after the note above was added, so the note falls under the limit too.
  result = BoundedResult(result);
  // If the report throws, the observers do not hear of this row; TAtOnce::Publish catches the
  // error and ends the run.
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
  // The shard's size, not the whole list's; line_ is a position in the shard as well.
  stats.Lines = static_cast<int>(ShardEntries());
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
