// vistrel-batch: the command-line front end. Everything the run needs (options, list, output
// folder, watermark) is read and checked before the engine starts; the run itself is the
// runner's, on the built-in engine drawing offscreen or on the system's Chromium.
#include <unistd.h>

#include <QApplication>
#include <QJsonObject>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "batch/EntryNames.h"
#include "browser/EngineEnvironment.h"
#include "browser/ProcessSetup.h"
#include "cli/BatchProgress.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/MergeReport.h"
#include "cli/ReportServer.h"
#include "cli/ShardRecord.h"
#include "cli/StopSignals.h"
#include "engines/PageFactories.h"
#include "imaging/Watermark.h"
#include "run/OutputFolder.h"
#include "run/RunClock.h"
#include "run/RunReport.h"
#include "run/Runner.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

using namespace vistrel;

namespace {

constexpr char kProgramName[] = "vistrel-batch";

void Write(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
  std::fflush(stream);
}

void Warn(const QString& message) {
  Write(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(kProgramName), message));
}

int Fail(const QString& message) {
  Warn(message);
  return kExitInputOutput;
}

// Ctrl-C: the run stops after the entries in flight; a second one stops them too. The exit status
// names the first signal.
class TStopOnSignals {
 public:
  TStopOnSignals(TRunner& runner, quint32 graceMs) : runner_(runner), graceMs_(graceMs) {}

  void Signalled(int signal) {
    if (signal_ != 0) {
      runner_.RequestStop();
      return;
    }
    signal_ = signal;
    StopAfterInFlight();
  }
  // The first signal's stop: the pages in flight have graceMs. Asked again once the run has
  // begun, which forgets it.
  void StopAfterInFlight() { runner_.RequestStopAfterInFlight(graceMs_); }
  bool Interrupted() const { return signal_ != 0; }
  int ExitStatus() const { return kExitSignalBase + signal_; }

 private:
  TRunner& runner_;
  quint32 graceMs_;
  int signal_ = 0;
};

int MergeReport(const QString& folder, bool allowPartial) {
  try {
    const TMergeOutcome outcome = MergeShardReports(folder, allowPartial);
    if (outcome.FilesJoined == 0 && outcome.Whole())
      return Fail(QStringLiteral("No results files in \"%1\"").arg(folder));
    if (!outcome.Whole()) Warn(QStringLiteral("\"%1\": %2").arg(folder, outcome.Problems()));
    if (!outcome.Written) {
      Warn(QStringLiteral("Nothing joined; --allow-partial joins what there is"));
      return kExitMergeIncomplete;
    }
    Write(stderr, QStringLiteral("%1 entries from %2 results files joined into \"%3\"%4\n")
                      .arg(outcome.Entries)
                      .arg(outcome.FilesJoined)
                      .arg(TRunReport::HtmlPath(folder),
                           outcome.Whole() ? QString() : QStringLiteral(" (partial)")));
    return kExitAllGood;
  } catch (const std::exception& error) {
    return Fail(QString::fromLocal8Bit(error.what()));
  }
}

// The entries of the command's inputs, one after another, and what is wrong with some of them.
TInputList CommandList(const TCommand& command) {
  QFile standardInput;
  const bool readsStandardInput =
      std::any_of(command.Inputs.begin(), command.Inputs.end(),
                  [](const TInput& input) { return input.Kind == TInput::TKind::StandardInput; });
  if (readsStandardInput) standardInput.open(stdin, QIODevice::ReadOnly);
  return CommandInputList(command, standardInput);
}

// The settings in force, key by key.
QJsonObject SettingsJson(const TSettings& settings) {
  QJsonObject json;
  for (const QString& line : SettingsFileText(settings).split(u'\n', Qt::SkipEmptyParts)) {
    const qsizetype equals = line.indexOf(u'=');
    if (equals > 0) json.insert(line.left(equals), line.mid(equals + 1).trimmed());
  }
  return json;
}

// What a shard of a list says of itself, so that a merge can check that all shards of one run
// completed.
TShardRecord StartedShard(const TCommand& command, const TEntryList& list) {
  TShardRecord record;
  record.ListDigest = ListDigest(list);
  record.ListEntries = static_cast<int>(list.Size());
  record.Shard = command.Shard;
  record.Entries = static_cast<int>(ShardSize(list.Size(), command.Shard));
  record.Options = SettingsJson(SecretsMasked(command.Settings));
  record.Started = LocalTimestamp();
  return record;
}

void RecordCompleted(const QString& folder, std::optional<TShardRecord>& shard) {
  if (!shard) return;
  shard->Finished = LocalTimestamp();
  shard->Complete = true;
  WriteShardRecord(folder, *shard);
}

// whole: the entries of all the command's lines; the run takes those of its shard. listWarning,
// what is wrong with some lines of the list, goes to standard error and into the report.
TRunOptions CommandRunOptions(const TCommand& command, const TEntryList& whole,
                              const QString& listWarning) {
  TRunOptions options = command.RunOptions;
  if (!listWarning.isEmpty()) Warn(listWarning);
  options.ListWarning = listWarning;
  options.Source = InputsName(command);
  // Without a settings file the names come from the list; one from the window keeps its own.
  if (command.AutoName.value_or(command.ConfigFile.isEmpty()))
    options.NameMode = AutoNameMode(whole);
  // No entry's thumbnail is lost to another's name.
  options.RepeatedNames = TRepeatedNames::Number;
  options.Entries = whole;
  options.Shard = command.Shard;
  options.ReportSuffix = ShardSuffix(command.Shard);
  return options;
}

// Why a list gave no entry, for a user who expected some.
QString NoEntriesMessage(const TCommand& command, const TInputList& list) {
  return QStringLiteral("No entries in %1: %2")
      .arg(InputsName(command), list.Lines == 0
                                    ? QStringLiteral("it is empty")
                                    : QStringLiteral("it holds only blank lines and # comments"));
}

// The watermark picture of the settings, or none; false (with the error shown) when it is
// asked for and cannot be loaded.
bool LoadWatermark(const TSettings& settings, TRunOptions& options) {
  if (!settings.AddWatermark) return true;
  const QString& file = settings.Watermark.File;
  TBitmap bitmap;
  const auto show = [&file](const QString& message) {
    Warn(QStringLiteral("%1 \"%2\"").arg(message, file));
  };
  if (!LoadWatermarkImage(bitmap, file, true, QString::fromUtf16(kWatermarkNotFound),
                          QString::fromUtf16(kWatermarkUnsupported), show))
    return false;
  options.Watermark = std::make_shared<const TBitmap>(std::move(bitmap));
  return true;
}

// A shard left without an entry runs nothing, but leaves its report.
int RunNothing(const TRunOptions& options) {
  if (options.WriteReport) {
    TRunReport report(options.OutFolder, options.Source, options.ReportSuffix,
                      options.ListWarning);
    report.Finish();
  }
  Write(stderr, SummaryLine({}, false) + u'\n');
  return kExitAllGood;
}

// Where a user finds what the run wrote beside the thumbnails.
QStringList ReportFiles(const TRunOptions& options) {
  if (!options.WriteReport) return {};
  return {
      QStringLiteral("Results: ") + TRunReport::CsvPath(options.OutFolder, options.ReportSuffix),
      QStringLiteral("Report: ") + TRunReport::HtmlPath(options.OutFolder, options.ReportSuffix)};
}

// Runs options on the engine: the run starts once the event loop runs.
// shard: the record of a shard of several, written as complete when the run completes; empty
// for a run of the whole list.
int RunOnEngine(char* programPath, const TRunOptions& options, const TCommand& command,
                std::optional<TShardRecord> shard) {
  KeepCaptureMemory();
  // Never shown on a screen, so no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  SilenceEngineNoise();
  PrepareEngineEnvironment();
  if (options.WaitMode == TWaitMode::Quick && options.FreezeMotion) AskForReducedMotion();
  if (options.Preparation.Dark) AskForDarkScheme();
  // The arguments are ours, read already: none of them is for Qt.
  int argc = 1;
  char* argv[] = {programPath, nullptr};
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Vistrel"));

  // Chromium is started before any page is loaded, so a missing one ends the program at once.
  std::unique_ptr<IPageFactory> pages;
  try {
    pages = MakePageFactory(options.Engine);
  } catch (const BrowserError& error) {
    return Fail(QString::fromLocal8Bit(error.what()));
  }
  TRunner runner;
  const bool live = ::isatty(STDERR_FILENO) == 1;
  TBatchProgress progress(runner, stderr, live, command.Jsonl ? stdout : nullptr);
  TStopOnSignals stop(runner, SecondsToMilliseconds(command.StopGraceSeconds));
  runner.AddObserver(&progress);
  TStopSignals stopSignals([&stop](int signal) { stop.Signalled(signal); });
  QTimer refresh;
  QObject::connect(&refresh, &QTimer::timeout, [&runner] { runner.UpdateStats(); });

  int status = kExitAllGood;
  const auto ended = [&](std::exception_ptr error) {
    try {
      if (error) std::rethrow_exception(error);
      progress.PrintSummary(stop.Interrupted(), ReportFiles(options));
      if (!stop.Interrupted()) RecordCompleted(options.OutFolder, shard);
      status = stop.Interrupted()                            ? stop.ExitStatus()
               : runner.Failed() > 0 && !command.FailedPagesOk ? kExitSomeFailed
                                                               : kExitAllGood;
    } catch (const std::exception& failure) {
      if (live) Write(stderr, ClearedLiveLine());
      status = Fail(QString::fromLocal8Bit(failure.what()));
    }
    refresh.stop();
    runner.End();
    QCoreApplication::exit();
  };
  QTimer::singleShot(0, [&] {
    runner.Begin();
    if (stop.Interrupted()) stop.StopAfterInFlight();
    if (live) refresh.start(1000);
    try {
      runner.Run(options, *pages, ended);
    } catch (...) {
      ended(std::current_exception());
    }
  });
  app.exec();
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  if (arguments.value(0) == u"serve") {
    QCoreApplication app(argc, argv);
    return ServeFolder(arguments.mid(1));
  }
  const auto parsed = ParseCommandLine(arguments, SystemCliContext());
  if (const auto* error = std::get_if<TUsageError>(&parsed)) {
    Write(stderr, UsageErrorText(*error));
    return kExitUsage;
  }
  const TCommand& command = std::get<TCommand>(parsed);
  if (command.Help || command.Version || command.PrintConfig) {
    Write(stdout, command.Help      ? HelpText()
                  : command.Version ? VersionText() + u'\n'
                                    : CommentedSettingsText(SecretsMasked(command.Settings)));
    return kExitAllGood;
  }
  if (!command.MergeReportFolder.isEmpty())
    return MergeReport(command.MergeReportFolder, command.AllowPartial);

  TRunOptions options;
  std::optional<TShardLock> lock;
  std::optional<TShardRecord> shard;
  try {
    const TInputList read = CommandList(command);
    const TEntryList& list = read.Entries;
    if (list.IsEmpty()) return Fail(NoEntriesMessage(command, read));
    options = CommandRunOptions(command, list, read.Warning);
    if (const std::optional<QString> error = PrepareOutputFolder(options.OutFolder))
      return Fail(*error);
    QString busy;
    lock = TShardLock::Take(options.OutFolder, command.Shard, busy);
    if (!lock) {
      Warn(busy);
      return kExitShardBusy;
    }
    if (!LoadWatermark(command.Settings, options)) return kExitInputOutput;
    if (command.Shard.Count > 1) {
      shard = StartedShard(command, list);
      WriteShardRecord(options.OutFolder, *shard);
    }
    if (ShardSize(list.Size(), command.Shard) == 0) {
      const int status = RunNothing(options);
      RecordCompleted(options.OutFolder, shard);
      return status;
    }
  } catch (const std::exception& error) {
    return Fail(QString::fromLocal8Bit(error.what()));
  }
  return RunOnEngine(argv[0], options, command, std::move(shard));
}
