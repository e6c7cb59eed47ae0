// The batch run's entry points on the main window: Start, Stop, the statistics timer and what
// the run asks of the window for each entry.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>

#include "app/MainWindow.h"
#include "batch/DomainEntry.h"
#include "dialogs/ErrorDisplay.h"
#include "imaging/PageCapture.h"
#include "settings/WholeNumber.h"

namespace vistrel {

void TForm1::StartClicked() {
  RunGuarded([this] { Button3Click(); });
  // After the error display, if the run ended with an error.
  if (closeAfterRun_ && isVisible()) close();
}

void TForm1::Button3Click() {
  ApplyBrowserSize();
  SaveSettings();
  ReplaceThumbnailEncoder();
  FRun.Begin();
  Timer1->start();
  UpdateControls();
  if (!RunEntries()) return;
  if (CheckBox6->isChecked()) close();
}

bool TForm1::RunEntries() {
  std::optional<TBitmap> watermark;
  // Declared after the watermark, so the running state is left before the bitmap goes.
  const auto leaveRunningState = qScopeGuard([this] {
    Timer1->stop();
    FRun.End();
    UpdateControls();
  });
  if (!LoadCheckedWatermark(watermark)) return false;
  FRun.ProcessDomains(ReadGrabOptions(watermark ? &*watermark : nullptr));
  return true;
}

// The controls are read in this order, so the first edit that holds no number is the one reported.
TGrabOptions TForm1::ReadGrabOptions(const TBitmap* watermark) const {
  TGrabOptions options;
  options.Source = RadioButton2->isChecked() ? Edit7->text() : Edit1->text();
  options.IsSingle = RadioButton2->isChecked();
  options.FitMode = RadioButton4->isChecked();
  options.Percent = StrToInt(Edit5->text());
  options.MaxWidth = StrToInt(Edit8->text());
  options.MaxHeight = StrToInt(Edit9->text());
  options.RemoveScrollbars = CheckBox1->isChecked();
  options.AutoWidth = CheckBox2->isChecked();
  options.AutoHeight = CheckBox3->isChecked();
  options.OutFolder = Edit4->text();
  options.LoadTimeout = SecondsToMilliseconds(StrToInt(Edit6->text()));
  options.LoadDelay = SecondsToMilliseconds(StrToInt(Edit11->text()));
  options.Watermark = watermark;
  return options;
}

void TForm1::Button4Click() {
  FRun.RequestStop();
  Button4->setEnabled(false);
}

void TForm1::Timer1Timer() { FRun.UpdateStats(); }

QString TForm1::MakeThumbnailName(const QString& host, const QString& url) {
  return vistrel::MakeThumbnailName(host, url, ComboBox1->currentIndex(), CheckBox4->isChecked(),
                                    ComboBox2->currentIndex());
}

void TForm1::GrabThumbnail(const QString& fileName, const TGrabOptions& options) {
  capture_->GrabThumbnail(FThumbnailImage.get(), fileName, options.FitMode, options.Percent,
                          options.MaxWidth, options.MaxHeight, options.RemoveScrollbars,
                          options.AutoWidth, options.AutoHeight, options.Watermark);
}

void TForm1::ShowStats(const QString& elapsed, int processed, int good, int failed) {
  Label6->setText(elapsed);
  Label8->setText(QString::number(processed));
  Label10->setText(QString::number(good));
  Label12->setText(QString::number(failed));
  // The run holds the thread between its waits, so the figures are painted now.
  for (QLabel* label : {Label6, Label8, Label10, Label12}) label->repaint();
}

}  // namespace vistrel
