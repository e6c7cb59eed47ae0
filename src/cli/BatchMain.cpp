// vistrel-batch: the command-line front end. Everything the run needs (options, list, output
// folder, watermark) is read and checked before the engine starts; the run itself is the
// runner's, on the built-in engine drawing offscreen or on the system's Chromium.
#include <unistd.h>

#include <QApplication>
#include <QJsonObject>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "browser/EngineEnvironment.h"
#include "browser/EngineAsyncPage.h"
#include "browser/EngineWebBrowser.h"
#include "browser/ProcessSetup.h"
#include "chromium/ChromiumPageFactory.h"
#include "chromium/ChromiumWebBrowser.h"
#include "cli/BatchProgress.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/MergeReport.h"
#include "cli/ShardRecord.h"
#include "cli/StopSignals.h"
#include "core/SizePanel.h"
#include "imaging/Watermark.h"
#include "run/RunClock.h"
#include "run/RunReport.h"
#include "run/Runner.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

using namespace vistrel;

namespace {

constexpr char kProgramName[] = "vistrel-batch";
constexpr QStringView kStandardInput = u"-";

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

// A widget that is never shown on a screen, whose size is the built-in engine's viewport.
class THeadlessPanel final : public IBrowserPanel {
 public:
  THeadlessPanel() { widget_.show(); }  // offscreen: shown, so that the engine draws into it

  QWidget* Widget() { return &widget_; }
  int Width() const override { return widget_.width(); }
  int Height() const override { return widget_.height(); }
  void SetWidth(int width) override { widget_.resize(width, widget_.height()); }
  void SetHeight(int height) override { widget_.resize(widget_.width(), height); }

 private:
  QWidget widget_;
};

// The browser of a run and the panel whose size is its viewport, and for pages side by side
// their factory; the browser goes first.
struct TRunBrowser {
  std::unique_ptr<IBrowserPanel> Panel;
  std::unique_ptr<IWebBrowser> Browser;
  std::unique_ptr<IPageFactory> Pages;
};

// The system's Chromium draws in a process of its own and needs only a size; the built-in engine
// draws into a widget. Raises BrowserError when Chromium is missing or does not start.
TRunBrowser OpenRunBrowser(const TRunOptions& options) {
  TRunBrowser run;
  if (RunsAtOnce(options)) {
    if (options.Engine == TRunEngine::Chromium) {
      run.Pages = std::make_unique<TChromiumPageFactory>();
    } else {
      run.Pages = std::make_unique<TEnginePageFactory>();
    }
  }
  // The runner's own browser loads nothing when pages come side by side.
  if (options.Engine == TRunEngine::Chromium && !run.Pages) {
    run.Panel = std::make_unique<TSizePanel>();
    run.Browser = std::make_unique<TChromiumBrowser>(*run.Panel);
  } else {
    auto panel = std::make_unique<THeadlessPanel>();
    run.Browser = std::make_unique<TWebBrowser>(panel->Widget());
    run.Panel = std::move(panel);
  }
  return run;
}

// Ctrl-C: the run stops after the entries in flight; a second one stops them too. The exit status
// names the first signal.
class TStopOnSignals {
 public:
  explicit TStopOnSignals(TRunner& runner) : runner_(runner) {}

  void Signalled(int signal) {
    if (signal_ != 0) {
      runner_.RequestStop();
      return;
    }
    signal_ = signal;
    runner_.RequestStopAfterInFlight();
  }
  bool Interrupted() const { return signal_ != 0; }
  int ExitStatus() const { return kExitSignalBase + signal_; }

 private:
  TRunner& runner_;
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

// The entries of the command's whole list, with their line numbers.
QList<TListEntry> CommandEntries(const TCommand& command) {
  QFile standardInput;
  if (command.Input == kStandardInput) standardInput.open(stdin, QIODevice::ReadOnly);
  return KeptEntries(CommandInputLines(command, standardInput));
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
TShardRecord StartedShard(const TCommand& command, const QList<TListEntry>& list,
                          const TRunOptions& options) {
  TShardRecord record;
  record.ListDigest = ListDigest(list);
  record.ListEntries = static_cast<int>(list.size());
  record.Shard = command.Shard;
  record.Entries = static_cast<int>(options.Entries.size());
  record.Options = SettingsJson(command.Settings);
  record.Started = LocalTimestamp();
  return record;
}

void RecordCompleted(const QString& folder, std::optional<TShardRecord>& shard) {
  if (!shard) return;
  shard->Finished = LocalTimestamp();
  shard->Complete = true;
  WriteShardRecord(folder, *shard);
}

TRunOptions CommandRunOptions(const TCommand& command, QList<TListEntry> entries) {
  TRunOptions options = RunOptionsFrom(command.Settings);
  if (command.Input == kStandardInput) options.Source = QStringLiteral("standard input");
  options.SkipExisting = command.SkipExisting.value_or(options.SkipExisting);
  options.Retries = command.Retries.value_or(options.Retries);
  options.WriteReport = command.WriteReport.value_or(options.WriteReport);
  options.Entries = std::move(entries);
  if (command.Shard.Count > 1)
    options.ReportSuffix =
        QStringLiteral("-%1-of-%2").arg(command.Shard.Index).arg(command.Shard.Count);
  return options;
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

// A list with no entry (or a shard left without one) runs nothing, but leaves its report.
int RunNothing(const TRunOptions& options) {
  if (options.WriteReport) {
    TRunReport report(options.OutFolder, options.Source, options.ReportSuffix);
    report.Finish();
  }
  Write(stderr, SummaryLine({}, false) + u'\n');
  return kExitAllGood;
}

// Runs options on the engine: the run starts once the event loop runs.
// shard: the record of a shard of several, written as complete when the run completes; empty
// for a run of the whole list.
int RunOnEngine(char* programPath, const TRunOptions& options, bool jsonl, bool failedPagesOk,
                std::optional<TShardRecord> shard) {
  KeepCaptureMemory();
  // Never shown on a screen, so no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  SilenceEngineNoise();
  PrepareEngineEnvironment();
  // The arguments are ours, read already: none of them is for Qt.
  int argc = 1;
  char* argv[] = {programPath, nullptr};
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Vistrel"));

  // Chromium is started before any page is loaded, so a missing one ends the program at once.
  TRunBrowser run;
  try {
    run = OpenRunBrowser(options);
  } catch (const BrowserError& error) {
    return Fail(QString::fromLocal8Bit(error.what()));
  }
  TPageLoader loader(*run.Browser);
  TRunner runner(*run.Browser, *run.Panel, loader);
  runner.SetPageFactory(run.Pages.get());
  const bool live = ::isatty(STDERR_FILENO) == 1;
  TBatchProgress progress(runner, stderr, live, jsonl ? stdout : nullptr);
  TStopOnSignals stop(runner);
  runner.AddObserver(&progress);
  TStopSignals stopSignals([&stop](int signal) { stop.Signalled(signal); });
  QTimer refresh;
  QObject::connect(&refresh, &QTimer::timeout, [&runner] { runner.UpdateStats(); });

  int status = kExitAllGood;
  QTimer::singleShot(0, [&] {
    runner.Begin();
    if (stop.Interrupted()) runner.RequestStopAfterInFlight();
    if (live) refresh.start(1000);
    try {
      runner.Run(options);
      progress.PrintSummary(stop.Interrupted());
      if (!stop.Interrupted()) RecordCompleted(options.OutFolder, shard);
      status = stop.Interrupted()                     ? stop.ExitStatus()
               : runner.Failed() > 0 && !failedPagesOk ? kExitSomeFailed
                                                      : kExitAllGood;
    } catch (const std::exception& error) {
      if (live) Write(stderr, ClearedLiveLine());
      status = Fail(QString::fromLocal8Bit(error.what()));
    }
    refresh.stop();
    runner.End();
    QCoreApplication::exit();
  });
  app.exec();
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  const auto parsed = ParseCommandLine(arguments, SystemCliContext());
  if (const auto* error = std::get_if<TUsageError>(&parsed)) {
    Write(stderr, UsageErrorText(*error));
    return kExitUsage;
  }
  const TCommand& command = std::get<TCommand>(parsed);
  if (command.Help || command.Version || command.PrintConfig) {
    Write(stdout, command.Help      ? HelpText()
                  : command.Version ? VersionText() + u'\n'
                                    : CommentedSettingsText(command.Settings));
    return kExitAllGood;
  }
  if (!command.MergeReportFolder.isEmpty())
    return MergeReport(command.MergeReportFolder, command.AllowPartial);

  TRunOptions options;
  std::optional<TShardLock> lock;
  std::optional<TShardRecord> shard;
  try {
    const QList<TListEntry> list = CommandEntries(command);
    options = CommandRunOptions(command, ShardEntries(list, command.Shard));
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
      shard = StartedShard(command, list, options);
      WriteShardRecord(options.OutFolder, *shard);
    }
    if (options.Entries.isEmpty()) {
      const int status = RunNothing(options);
      RecordCompleted(options.OutFolder, shard);
      return status;
    }
  } catch (const std::exception& error) {
    return Fail(QString::fromLocal8Bit(error.what()));
  }
  return RunOnEngine(argv[0], options, command.Jsonl, command.FailedPagesOk, std::move(shard));
}
