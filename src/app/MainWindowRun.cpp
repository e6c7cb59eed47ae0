// The batch run's entry points on the main window: Start, Stop, the statistics timer and what the
// window shows of a run. The run itself is the runner's, and goes on from the event loop.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/MainWindow.h"
#include "app/StatusBar.h"
#include "app/UnattendedRun.h"
#include "browser/PageLoader.h"
#include "dialogs/ErrorDisplay.h"
#include "run/OutputFolder.h"
#include "run/RunReport.h"

namespace vistrel {

void TForm1::StartClicked() {
  RunGuarded([this] { Button3Click(); });
  // After the error display, if the run could not start.
  if (closeAfterRun_ && !FRun->Started() && isVisible()) close();
}

std::unique_ptr<TRunner> TForm1::MakeRunner() {
  auto runner =
      std::make_unique<TRunner>([this] { return static_cast<quint32>(waitSystem_.NowMs()); });
  runner->AddObserver(this);
  runner->ShareUserAgents(loader_->UserAgents());
  return runner;
}

void TForm1::Button3Click() {
  ApplyBrowserSize();
  SaveSettings();
  ReplaceThumbnailEncoder();
  // Every input is read here, once; the run reads no control.
  TRunOptions options = RunOptionsFrom(ControlsToSettings());
  // A missing output folder is made, as vistrel-batch makes it, before any page loads.
  if (const std::optional<QString> error = PrepareOutputFolder(options.OutFolder))
    throw std::runtime_error(error->toStdString());
  // Made before the running state, so a missing Chromium is reported with nothing to undo.
  runPages_ = makePages_(options.Engine);
  FRun->Begin();
  Timer1->start();
  UpdateControls();
  std::optional<TBitmap> watermark;
  if (!LoadCheckedWatermark(watermark)) {
    LeaveRunningState();
    return;
  }
  if (watermark) options.Watermark = std::make_shared<const TBitmap>(std::move(*watermark));
  reportPath_.clear();
  StatusBar1->ShowRunStarted();
  const QString reportPath = options.WriteReport ? TRunReport::HtmlPath(options.OutFolder) : QString();
  try {
    FRun->Run(options, *runPages_,
              [this, reportPath](std::exception_ptr error) { RunEnded(reportPath, error); });
  } catch (...) {
    LeaveRunningState();
    throw;
  }
}

void TForm1::LeaveRunningState() {
  Timer1->stop();
  FRun->End();
  UpdateControls();
}

void TForm1::RunEnded(const QString& reportPath, std::exception_ptr error) {
  LeaveRunningState();
  if (error) {
    RunGuarded([error] { std::rethrow_exception(error); });
  } else {
    reportPath_ = reportPath;
    StatusBar1->ShowRunSummary(RunSummaryText(FRun->Stats()), reportPath_);
    // Entries the list held past a NUL were never run: nobody may learn it from the counters.
    if (!FRun->ListWarning().isEmpty()) ShowErrorBox(FRun->ListWarning());
  }
  // Ends the pages' engine; the run's pages are gone already.
  runPages_.reset();
  const bool unattendedFailed = unattended_ && unattended_->Failed();
  if (closeAfterRun_ || unattendedFailed || (!error && CheckBox6->isChecked())) close();
}

void TForm1::Button4Click() {
  FRun->RequestStop();
  Button4->setEnabled(false);
}

void TForm1::Timer1Timer() { FRun->UpdateStats(); }

void TForm1::EntryStarted(const TRunStats& stats, const QString&) {
  StatusBar1->ShowRunProgress(stats.Line, stats.Lines, RunProgressText(stats));
}

void TForm1::LoadStepped(const TLoadStep& step) { ShowLoadStep(step); }

void TForm1::StatsChanged(const TRunStats& stats) {
  Label6->setText(FormatElapsed(stats.ElapsedMs));
  Label8->setText(QString::number(stats.Processed));
  Label10->setText(QString::number(stats.Good));
  Label12->setText(QString::number(stats.Failed));
  if (stats.Lines > 0) StatusBar1->ShowRunProgress(stats.Line, stats.Lines, RunProgressText(stats));
}

void TForm1::ShowLoadStep(const TLoadStep& step) {
  StatusBar1->SetPanelText(0, LoadStepText(step));
  if (step.Kind == TLoadStepKind::Loading) StatusBar1->SetPanelText(1, step.Url);
  if (RepaintsAtOnce(step)) StatusBar1->Update();
}

}  // namespace vistrel
