#include "dialogs/RunSettingsDialog.h"

#include <QCheckBox>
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
  setFixedSize(360, 132);

  WriteReport = CreateControl<QCheckBox>(
      this, "WriteReport", QRect(12, 12, 336, 17),
      QStringLiteral("Write results.csv and report.html into the output folder"));
  SkipExisting = CreateControl<QCheckBox>(
      this, "SkipExisting", QRect(12, 36, 336, 17),
      QStringLiteral("Skip entries whose thumbnail is already in Good (resume)"));
  CreateAutoSizeLabel(this, "RetriesLabel", 12, 65, QStringLiteral("Retries of a failed load:"));
  Retries = CreateControl<QSpinBox>(this, "Retries", QRect(160, 61, 57, 21));
  Retries->setRange(0, kMaxRetries);
  OkButton =
      CreateControl<QPushButton>(this, "OkButton", QRect(188, 96, 75, 25), QStringLiteral("OK"));
  CancelButton = CreateControl<QPushButton>(this, "CancelButton", QRect(273, 96, 75, 25),
                                            QStringLiteral("Cancel"));
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  SetTabOrder({WriteReport, SkipExisting, Retries, OkButton, CancelButton});
}

void TRunSettingsDialog::Fill(bool writeReport, bool skipExisting, int retries) {
  WriteReport->setChecked(writeReport);
  SkipExisting->setChecked(skipExisting);
  Retries->setValue(retries);
}

void TRunSettingsDialog::ReadInto(bool& writeReport, bool& skipExisting, int& retries) const {
  writeReport = WriteReport->isChecked();
  skipExisting = SkipExisting->isChecked();
  retries = Retries->value();
}

}  // namespace vistrel
