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
  setFixedSize(360, 160);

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
  OkButton =
      CreateControl<QPushButton>(this, "OkButton", QRect(188, 124, 75, 25), QStringLiteral("OK"));
  CancelButton = CreateControl<QPushButton>(this, "CancelButton", QRect(273, 124, 75, 25),
                                            QStringLiteral("Cancel"));
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  SetTabOrder({WriteReport, SkipExisting, Retries, Engine, OkButton, CancelButton});
}

void TRunSettingsDialog::Fill(bool writeReport, bool skipExisting, int retries, int engine) {
  WriteReport->setChecked(writeReport);
  SkipExisting->setChecked(skipExisting);
  Retries->setValue(retries);
  Engine->setCurrentIndex(engine);
}

void TRunSettingsDialog::ReadInto(bool& writeReport, bool& skipExisting, int& retries,
                                  int& engine) const {
  writeReport = WriteReport->isChecked();
  skipExisting = SkipExisting->isChecked();
  retries = Retries->value();
  engine = Engine->currentIndex();
}

}  // namespace vistrel
