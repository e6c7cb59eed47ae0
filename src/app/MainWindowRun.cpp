// The batch run's entry points on the main window: Start, Stop, the statistics timer and what the
// window shows of a run. The run itself is the runner's.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/BrowserPanel.h"
#include "app/MainWindow.h"
#include "app/StatusBar.h"
#include "browser/PageLoader.h"
#include "dialogs/ErrorDisplay.h"
#include "run/OutputFolder.h"
#include "run/RunReport.h"

namespace vistrel {

void TForm1::StartClicked() {
  RunGuarded([this] { Button3Click(); });
  // After the error display, if the run ended with an error.
  if (closeAfterRun_ && isVisible()) close();
}

struct TForm1::TChromiumRun {
  std::unique_ptr<IWebBrowser> browser;
  std::unique_ptr<TPageLoader> loader;
  std::unique_ptr<TRunner> runner;
};

std::unique_ptr<TRunner> TForm1::MakeRunner(IWebBrowser& browser, TPageLoader& loader) {
  auto runner = std::make_unique<TRunner>(
      browser, *Panel1, loader, [this] { return static_cast<quint32>(waitSystem_.NowMs()); });
  runner->AddObserver(this);
  return runner;
}

std::unique_ptr<TForm1::TChromiumRun> TForm1::OpenChromiumRun() {
  if (!createChromium_)
    throw BrowserError(
        "The system Chromium was not found: install the Debian package chromium-headless-shell "
        "(or chromium)");
  auto run = std::make_unique<TChromiumRun>();
  run->browser = createChromium_(*Panel1);
  run->loader = std::make_unique<TPageLoader>(*run->browser, waitSystem_);
  run->loader->OnStep = [this](const TLoadStep& step) { ShowLoadStep(step); };
  run->runner = MakeRunner(*run->browser, *run->loader);
  return run;
}

void TForm1::Button3Click() {
  ApplyBrowserSize();
  SaveSettings();
  ReplaceThumbnailEncoder();
  // Every input is read here, once; the run reads no control.
  const TRunOptions options = RunOptionsFrom(ControlsToSettings());
  // A missing output folder is made, as vistrel-batch makes it, before any page loads.
  if (const std::optional<QString> error = PrepareOutputFolder(options.OutFolder))
    throw std::runtime_error(error->toStdString());
  // Pages side by side come from a factory of the run's engine; a run on Chromium one page at a
  // time has a runner of its own. Either starts its browser before the running state, so a
  // missing Chromium is reported with nothing to undo.
  std::unique_ptr<IPageFactory> pages;
  std::unique_ptr<TChromiumRun> chromium;
  std::unique_ptr<TRunner> builtin;
  if (RunsAtOnce(options) && makePages_) {
    pages = makePages_(options.Engine);
  } else if (options.Engine == TRunEngine::Chromium) {
    chromium = OpenChromiumRun();
    builtin = std::exchange(FRun, std::move(chromium->runner));
  }
  FRun->SetPageFactory(pages.get());
  const auto restoreRunner = qScopeGuard([&] {
    FRun->SetPageFactory(nullptr);
    if (builtin) FRun = std::move(builtin);
  });
  FRun->Begin();
  Timer1->start();
  UpdateControls();
  if (!RunEntries(options)) return;
  if (CheckBox6->isChecked()) close();
}

bool TForm1::RunEntries(TRunOptions options) {
  std::optional<TBitmap> watermark;
  // Declared after the watermark, so the running state is left before the bitmap goes.
  const auto leaveRunningState = qScopeGuard([this] {
    Timer1->stop();
    FRun->End();
    UpdateControls();
  });
  if (!LoadCheckedWatermark(watermark)) return false;
  if (watermark) options.Watermark = std::make_shared<const TBitmap>(std::move(*watermark));
  reportPath_.clear();
  StatusBar1->ShowRunStarted();
  FRun->Run(options);
  if (options.WriteReport) reportPath_ = TRunReport::HtmlPath(options.OutFolder);
  StatusBar1->ShowRunSummary(RunSummaryText(FRun->Stats()), reportPath_);
  // Entries the list held past a NUL were never run: nobody may learn it from the counters.
  if (!FRun->ListWarning().isEmpty()) ShowErrorBox(FRun->ListWarning());
  return true;
}

void TForm1::Button4Click() {
  FRun->RequestStop();
  Button4->setEnabled(false);
}

void TForm1::Timer1Timer() { FRun->UpdateStats(); }

void TForm1::EntryStarted(const TRunStats& stats, const QString&) {
  StatusBar1->ShowRunProgress(stats.Line, stats.Lines, RunProgressText(stats));
}

void TForm1::StatsChanged(const TRunStats& stats) {
  Label6->setText(FormatElapsed(stats.ElapsedMs));
  Label8->setText(QString::number(stats.Processed));
  Label10->setText(QString::number(stats.Good));
  Label12->setText(QString::number(stats.Failed));
  if (stats.Lines > 0) StatusBar1->ShowRunProgress(stats.Line, stats.Lines, RunProgressText(stats));
  // The run holds the thread between its waits, so the figures are painted now.
  for (QLabel* label : {Label6, Label8, Label10, Label12}) label->repaint();
}

void TForm1::ShowLoadStep(const TLoadStep& step) {
  StatusBar1->SetPanelText(0, LoadStepText(step));
  if (step.Kind == TLoadStepKind::Loading) StatusBar1->SetPanelText(1, step.Url);
  if (RepaintsAtOnce(step)) StatusBar1->Update();
}

}  // namespace vistrel
