// vistrel-batch: the command-line front end. Everything the run needs (options, list, output
// folder, watermark) is read and checked before the engine starts; the run itself is the
// runner's, on the built-in engine drawing offscreen or on the system's Chromium.
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "batch/EntryNames.h"
#include "browser/EngineAsyncPage.h"
#include "browser/EngineEnvironment.h"
#include "browser/EngineWebBrowser.h"
#include "browser/ProcessSetup.h"
#include "chromium/ChromiumPageFactory.h"
#include "chromium/ChromiumWebBrowser.h"
#include "cli/BatchProgress.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/MergeReport.h"
#include "cli/StopSignals.h"
#include "core/SizePanel.h"
#include "imaging/Watermark.h"
#include "run/OutputFolder.h"
#include "run/RunReport.h"
#include "run/Runner.h"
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

// Ctrl-C: the run stops after the entries in flight; a second one stops them too.
class TStopOnSignals {
 public:
  explicit TStopOnSignals(TRunner& runner) : runner_(runner) {}

  void Signalled() {
    ++signals_;
    if (signals_ > 1) {
      runner_.RequestStop();
    } else {
      runner_.RequestStopAfterInFlight();
    }
  }
  bool Interrupted() const { return signals_ > 0; }

 private:
  TRunner& runner_;
  int signals_ = 0;
};

int MergeReport(const QString& folder) {
  try {
    const TMergeOutcome outcome = MergeShardReports(folder);
    if (outcome.FilesJoined == 0)
      return Fail(QStringLiteral("No results files in \"%1\"").arg(folder));
    for (const QString& missing : outcome.MissingShards)
      Warn(QStringLiteral("Missing \"%1\" in \"%2\"").arg(missing, folder));
    Write(stderr, QStringLiteral("%1 entries from %2 results files joined into \"%3\"\n")
                      .arg(outcome.Entries)
                      .arg(outcome.FilesJoined)
                      .arg(TRunReport::HtmlPath(folder)));
    return kExitAllGood;
  } catch (const std::exception& error) {
    return Fail(QString::fromLocal8Bit(error.what()));
  }
}

// The lines of the command's inputs, one after another.
QStringList CommandLines(const TCommand& command) {
  QFile standardInput;
  const bool readsStandardInput =
      std::any_of(command.Inputs.begin(), command.Inputs.end(),
                  [](const TInput& input) { return input.Kind == TInput::TKind::StandardInput; });
  if (readsStandardInput) standardInput.open(stdin, QIODevice::ReadOnly);
  return CommandInputLines(command, standardInput);
}

// whole: the entries of all the command's lines; the run takes those of its shard.
TRunOptions CommandRunOptions(const TCommand& command, const QList<TListEntry>& whole) {
  TRunOptions options = RunOptionsFrom(command.Settings);
  options.Source = InputsName(command);
  options.SkipExisting = command.SkipExisting.value_or(options.SkipExisting);
  options.Retries = command.Retries.value_or(options.Retries);
  options.WriteReport = command.WriteReport.value_or(options.WriteReport);
  // Without a settings file the names come from the list; one from the window keeps its own.
  if (command.AutoName.value_or(command.ConfigFile.isEmpty())) {
    QStringList texts;
    for (const TListEntry& entry : whole) texts << entry.Text;
    options.NameMode = AutoNameMode(texts);
  }
  // No entry's thumbnail is lost to another's name.
  options.RepeatedNames = TRepeatedNames::Number;
  options.Entries = ShardEntries(whole, command.Shard);
  if (command.Shard.Count > 1) {
    options.WholeList = whole;
    options.ReportSuffix =
        QStringLiteral("-%1-of-%2").arg(command.Shard.Index).arg(command.Shard.Count);
  }
  return options;
}

// Why a list gave no entry, for a user who expected some.
QString NoEntriesMessage(const TCommand& command, const QStringList& lines) {
  return QStringLiteral("No entries in %1: %2")
      .arg(InputsName(command), lines.isEmpty()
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
    TRunReport report(options.OutFolder, options.Source, options.ReportSuffix);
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
int RunOnEngine(char* programPath, const TRunOptions& options, bool jsonl) {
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
  TStopSignals stopSignals([&stop] { stop.Signalled(); });
  QTimer refresh;
  QObject::connect(&refresh, &QTimer::timeout, [&runner] { runner.UpdateStats(); });

  int status = kExitAllGood;
  QTimer::singleShot(0, [&] {
    runner.Begin();
    if (stop.Interrupted()) runner.RequestStopAfterInFlight();
    if (live) refresh.start(1000);
    try {
      runner.Run(options);
      progress.PrintSummary(stop.Interrupted(), ReportFiles(options));
      status = stop.Interrupted()    ? kExitInterrupted
               : runner.Failed() > 0 ? kExitSomeFailed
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
  if (!command.MergeReportFolder.isEmpty()) return MergeReport(command.MergeReportFolder);

  TRunOptions options;
  try {
    const QStringList lines = CommandLines(command);
    const QList<TListEntry> whole = KeptEntries(lines);
    if (whole.isEmpty()) return Fail(NoEntriesMessage(command, lines));
    options = CommandRunOptions(command, whole);
    if (const std::optional<QString> error = PrepareOutputFolder(options.OutFolder))
      return Fail(*error);
    if (!LoadWatermark(command.Settings, options)) return kExitInputOutput;
    if (options.Entries.isEmpty()) return RunNothing(options);
  } catch (const std::exception& error) {
    return Fail(QString::fromLocal8Bit(error.what()));
  }
  return RunOnEngine(argv[0], options, command.Jsonl);
}
