#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace vistrel {

// The run's options that have no place in the main window: the report, resuming, retries and the
// browser engine of runs.
// Edits copies; the caller takes them back only after OK.
class TRunSettingsDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit TRunSettingsDialog(QWidget* parent = nullptr);

  // engine: 0 the built-in engine, 1 the system's Chromium.
  void Fill(bool writeReport, bool skipExisting, int retries, int engine);
  void ReadInto(bool& writeReport, bool& skipExisting, int& retries, int& engine) const;

  QCheckBox* WriteReport;
  QCheckBox* SkipExisting;
  QSpinBox* Retries;
  QComboBox* Engine;
  QPushButton* OkButton;
  QPushButton* CancelButton;
};

}  // namespace vistrel
