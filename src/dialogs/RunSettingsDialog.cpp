#include "dialogs/RunSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "dialogs/Controls.h"
#include "settings/SettingsFile.h"

namespace vistrel {

TRunSettingsDialog::TRunSettingsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RunSettings"));
  setWindowTitle(QStringLiteral("Run Options"));
  setFont(ProgramFont());
  setFixedSize(360, 344);

  WriteReport = CreateControl<QCheckBox>(
      this, "WriteReport", QRect(12, 12, 336, 17),
      QStringLiteral("Write results.csv and report.html into the output folder"));
  SkipExisting = CreateControl<QCheckBox>(
      this, "SkipExisting", QRect(12, 36, 336, 17),
      QStringLiteral("Skip entries whose thumbnail is already in Good (resume)"));
  CreateAutoSizeLabel(this, "RetriesLabel", 12, 65, QStringLiteral("Retries of a failed load:"));
  Retries = CreateControl<QSpinBox>(this, "Retries", QRect(160, 61, 57, 21));
  Retries->setRange(0, kMaxRetries);
  CreateAutoSizeLabel(this, "EngineLabel", 12, 93, QStringLiteral("Browser of runs:"));
  Engine = CreateControl<QComboBox>(this, "Engine", QRect(160, 89, 188, 21));
  Engine->addItems({QStringLiteral("Built-in"), QStringLiteral("System Chromium")});
  CreateAutoSizeLabel(this, "PagesAtOnceLabel", 12, 121, QStringLiteral("Pages at once:"));
  PagesAtOnce = CreateControl<QSpinBox>(this, "PagesAtOnce", QRect(160, 117, 57, 21));
  // Below 1 stands "Auto": the run picks the count.
  PagesAtOnce->setRange(kAutoPagesAtOnce, kMaxPagesAtOnce);
  PagesAtOnce->setSpecialValueText(QStringLiteral("Auto"));
  CreateAutoSizeLabel(this, "WaitModeLabel", 12, 149, QStringLiteral("Wait:"));
  WaitMode = CreateControl<QComboBox>(this, "WaitMode", QRect(160, 145, 188, 21));
  WaitMode->addItems({QStringLiteral("Fixed pauses"), QStringLiteral("Quick")});
  CreateAutoSizeLabel(this, "QuietMsLabel", 12, 177, QStringLiteral("Quiet time (ms):"));
  QuietMs = CreateControl<QSpinBox>(this, "QuietMs", QRect(160, 173, 57, 21));
  QuietMs->setRange(0, kMaxQuietMs);
  PreScroll =
      CreateControl<QCheckBox>(this, "PreScroll", QRect(12, 203, 336, 17),
                               QStringLiteral("Scroll through the page first (lazy images)"));
  AllowInternal =
      CreateControl<QCheckBox>(this, "AllowInternal", QRect(12, 227, 336, 17),
                               QStringLiteral("Let public pages lead to internal addresses"));
  WriteDatabase = CreateControl<QCheckBox>(
      this, "WriteDatabase", QRect(12, 251, 336, 17),
      QStringLiteral("Write results.sqlite with what was learnt of each page"));
  KeepCapture = CreateControl<QCheckBox>(
      this, "KeepCapture", QRect(12, 275, 336, 17),
      QStringLiteral("Keep the uncropped page picture beside each thumbnail"));
  OkButton =
      CreateControl<QPushButton>(this, "OkButton", QRect(188, 308, 75, 25), QStringLiteral("OK"));
  CancelButton = CreateControl<QPushButton>(this, "CancelButton", QRect(273, 308, 75, 25),
                                            QStringLiteral("Cancel"));
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(WaitMode, &QComboBox::currentIndexChanged, this, &TRunSettingsDialog::WaitModeChanged);
  SetTabOrder({WriteReport, SkipExisting, Retries, Engine, PagesAtOnce, WaitMode, QuietMs,
               PreScroll, AllowInternal, WriteDatabase, KeepCapture, OkButton, CancelButton});
  WaitModeChanged();
}

void TRunSettingsDialog::WaitModeChanged() {
  const bool quick = WaitMode->currentIndex() == 1;
  QuietMs->setEnabled(quick);
  PreScroll->setEnabled(quick);
}

void TRunSettingsDialog::Fill(const TSettings& settings) {
  WriteReport->setChecked(settings.WriteReport);
  SkipExisting->setChecked(settings.SkipExisting);
  Retries->setValue(settings.Retries);
  Engine->setCurrentIndex(settings.Engine);
  PagesAtOnce->setValue(settings.PagesAtOnce);
  WaitMode->setCurrentIndex(settings.WaitMode);
  QuietMs->setValue(settings.QuietMs);
  PreScroll->setChecked(settings.PreScroll);
  AllowInternal->setChecked(settings.AllowInternal);
  WriteDatabase->setChecked(settings.WriteDatabase);
  KeepCapture->setChecked(settings.KeepCapture);
}

void TRunSettingsDialog::ReadInto(TSettings& settings) const {
  settings.WriteReport = WriteReport->isChecked();
  settings.SkipExisting = SkipExisting->isChecked();
  settings.Retries = Retries->value();
  settings.Engine = Engine->currentIndex();
  settings.PagesAtOnce = PagesAtOnce->value();
  settings.WaitMode = WaitMode->currentIndex();
  settings.QuietMs = QuietMs->value();
  settings.PreScroll = PreScroll->isChecked();
  settings.AllowInternal = AllowInternal->isChecked();
  settings.WriteDatabase = WriteDatabase->isChecked();
  settings.KeepCapture = KeepCapture->isChecked();
}

}  // namespace vistrel
