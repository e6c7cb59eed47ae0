#include "run/Runner.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>

#include "batch/WriteFault.h"
#include "capture/PageCapture.h"
#include "core/FileError.h"
#include "run/ResultsCsv.h"
#include "run/RunReport.h"
#include "settings/TextFile.h"

namespace vistrel {

namespace {

// Creates only the last level. A failure is no error yet, since the folder may still appear
// before the first write; its error number is kept so that a write into the missing folder can
// say what happened rather than "No such file or directory". 0: the folder is there.
int EnsureSubfolder(const QString& path) {
  if (QFileInfo(path).isDir() || ::mkdir(QFile::encodeName(path).constData(), 0777) == 0) return 0;
  // Something that is no folder stands in its place.
  return errno == EEXIST ? ENOTDIR : errno;
}

}  // namespace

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

TRunner::TRunner(IWebBrowser& browser, IBrowserPanel& panel, TPageLoader& loader, TTickSource tick)
    : browser_(browser), panel_(panel), loader_(loader), tick_(std::move(tick)) {}

TRunner::~TRunner() = default;

void TRunner::Begin() {
  FStartTick = tick_();
  FStarted = true;
  FBreak = false;
  stopAfterInFlight_ = false;
}

void TRunner::Run(const TRunOptions& options) {
  options_ = options;
  FProcessed = FGood = FFailed = FSkipped = line_ = lanes_ = 0;
  entryUnderWay_ = false;
  FDomains.clear();
  entries_.clear();
  listWarning_.clear();
  eta_ = TEtaEstimate();
  UpdateStats();

  subfolderErrors_ = {EnsureSubfolder(options_.OutFolder + "/Good"),
                      EnsureSubfolder(options_.OutFolder + "/Failed")};
  entries_ = ReadEntries(options_, listWarning_);
  earlier_ = options_.SkipExisting && options_.WriteReport ? EarlierResults(options_)
                                                           : QHash<int, TEntryResult>();
  browser_.SetPageMemoryLimit(options_.PageMemoryLimit);
  for (const TListEntry& entry : entries_) FDomains << entry.Text;

  encoder_ = MakeThumbnailEncoder(options_);
  capture_ = std::make_unique<TPageCapture>(
      browser_, panel_, [this](unsigned milliseconds) { loader_.Delay(milliseconds); },
      [this] { return FBreak; }, options_.WatermarkSettings);
  report_.reset(options_.WriteReport ? new TRunReport(options_.OutFolder, options_.Source,
                                                      options_.ReportSuffix, listWarning_)
                                     : nullptr);
  const auto release = qScopeGuard([this] {
    capture_.reset();
    report_.reset();
  });

  if (RunsAtOnce()) {
    RunAtOnce();
  } else {
    RunOneByOne();
  }
  UpdateStats();
  if (report_) report_->Finish();
  for (IRunObserver* observer : observers_) observer->RunFinished(Stats());
}

void TRunner::RunOneByOne() {
  lanes_ = 1;
  const qsizetype count = entries_.size();
  for (qsizetype i = 0; i < count; ++i) {
    if (FBreak || stopAfterInFlight_) break;
    const QString& entry = entries_.at(i).Text;
    if (entry.isEmpty()) continue;
    const TEntryTarget target = TargetOf(entry, options_);
    if (target.Host.isEmpty()) continue;
    line_ = static_cast<int>(i + 1);
    entryUnderWay_ = true;
    entryStartTick_ = tick_();
    for (IRunObserver* observer : observers_) observer->EntryStarted(Stats(), entry);
    ProcessEntry(entries_.at(i).Line, entry, target);
    entryUnderWay_ = false;
  }
}

QList<TListEntry> TRunner::ReadEntries(const TRunOptions& options, QString& listWarning) {
  if (!options.Entries.isEmpty()) return options.Entries;
  if (options.IsSingle) return {{1, options.Source}};
  const TTextLines read = ReadCheckedTextLines(options.Source);
  listWarning = read.Warning;
  QList<TListEntry> entries;
  entries.reserve(read.Lines.size());
  for (const QString& line : read.Lines)
    entries.append({static_cast<int>(entries.size()) + 1, line});
  return entries;
}

TEntryTarget TRunner::TargetOf(const QString& entry, const TRunOptions& options) {
  const TDomainEntry parsed = ParseDomainEntry(entry);
  return {parsed.Url, parsed.Host,
          FitFileName(MakeThumbnailName(parsed.Host, parsed.Url, options.NameMode,
                                        options.IncludeQueryParams, options.Format))};
}

void TRunner::ProcessEntry(int line, const QString& entry, const TEntryTarget& target) {
  const quint32 start = tick_();
  TEntryResult result;
  result.Line = line;
  result.Entry = entry;
  result.Url = target.Url;

  const QString goodPath = SubfolderPath("Good", target.Name);
  if (options_.SkipExisting && QFileInfo(goodPath).isFile()) {
    entryUnderWay_ = false;
    Publish(ExistingResult(result, SubfolderFile("Good", target.Name), start));
    UpdateStats();
    return;
  }

  ApplyPageSize();
  result.Lanes = 1;
  bool ok = false;
  const bool allowed = IsSchemeAllowed(target.Url, options_.AllowLocalFiles);
  // A refused entry shows a blank page, never its neighbour's, in its Failed thumbnail.
  if (!LoadWithRetries(allowed ? target.Url : QStringLiteral("about:blank"), result, ok)) return;
  if (!allowed) {
    ok = false;
    result.Reason = QString::fromUtf16(kSchemeNotAllowed);
    result.FinalUrl.clear();
  }
  const quint32 loaded = tick_();
  result.LoadMs = loaded - start;

  ++FProcessed;
  ++(ok ? FGood : FFailed);
  // A failed page is captured as it stands: no auto-size, no scroll bars hidden.
  const bool captured = capture_->GrabThumbnail(
      encoder_.get(), QString(), options_.FitMode, options_.Percent, options_.MaxWidth,
      options_.MaxHeight, ok && options_.RemoveScrollbars, ok && options_.AutoWidth,
      ok && options_.AutoHeight, options_.Watermark.get());
  if (captured && ok) {
    // The renderer may die or the page turn into a download while it is captured.
    if (const QString failure = browser_.PageFailure(); !failure.isEmpty()) {
      --FGood;
      ++FFailed;
      ok = false;
      result.Reason = failure;
    }
  }
  result.Outcome = ok ? TEntryOutcome::Good : TEntryOutcome::Failed;
  if (captured) {
    const QString path = ok ? goodPath : SubfolderPath("Failed", target.Name);
    if (WriteEntryThumbnail(path, ok, result)) {
      // Resuming: a page that failed last time and loads now leaves only its good thumbnail.
      if (ok && options_.SkipExisting) QFile::remove(SubfolderPath("Failed", target.Name));
      result.File = SubfolderFile(ok ? "Good" : "Failed", target.Name);
    } else if (ok) {
      --FGood;
      ++FFailed;
      result.Outcome = TEntryOutcome::Failed;
    }
  } else if (FBreak) {
    result.Outcome = TEntryOutcome::Stopped;
    result.Reason = QStringLiteral("Stopped.");
  }
  result.CaptureMs = tick_() - loaded;
  Finish(result, start);
  eta_.EntryDone(static_cast<quint32>(result.TotalMs));
  UpdateStats();
}

// An error of the entry's own (its name, its picture) fails the entry with its reason and the
// run goes on; an error of the output folder (missing, not writable, full) ends the run.
bool TRunner::WriteEntryThumbnail(const QString& path, bool good, TEntryResult& result) {
  const QString fault = WriteEntryFile(*encoder_, path, SubfolderError(good));
  if (fault.isEmpty()) return true;
  result.Reason = fault;
  return false;
}

bool TRunner::LoadWithRetries(const QString& url, TEntryResult& result, bool& ok) {
  for (int attempt = 1;; ++attempt) {
    if (attempt > 1) ApplyPageSize();
    const TLoadOutcome outcome =
        loader_.LoadPage(url, WaitMilliseconds(options_.LoadTimeout),
                         WaitMilliseconds(options_.LoadDelay), options_.UserAgents);
    if (FBreak) return false;
    // The page's own failure names the cause also when it ended the load ("download", "memory
    // limit"), so the reason does not hang on which came first.
    const QString failure = browser_.PageFailure();
    ok = outcome.Ok() && failure.isEmpty();
    result.Reason = failure.isEmpty() ? OutcomeReason(outcome) : failure;
    result.HttpStatus = HttpStatusOf(outcome);
    result.FinalUrl = browser_.Url();
    result.Attempt = attempt;
    if (ok || attempt > options_.Retries) return true;
  }
}

// Every entry loads at the page size, also after a capture enlarged the panel for auto-size.
void TRunner::ApplyPageSize() {
  panel_.SetWidth(options_.PageWidth);
  panel_.SetHeight(options_.PageHeight);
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

void TRunner::Finish(TEntryResult& result, quint32 startTick) {
  entryUnderWay_ = false;
  Stamp(result, startTick);
  Publish(result);
}

void TRunner::Stamp(TEntryResult& result, quint32 startTick) const {
  result.TotalMs = tick_() - startTick;
  result.Timestamp = LocalTimestamp();
}

void TRunner::Publish(const TEntryResult& result) {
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
