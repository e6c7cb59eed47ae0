#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace vistrel {

// The run's options that have no place in the main window: the report, resuming and retries.
// Edits copies; the caller takes them back only after OK.
class TRunSettingsDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit TRunSettingsDialog(QWidget* parent = nullptr);

  void Fill(bool writeReport, bool skipExisting, int retries);
  void ReadInto(bool& writeReport, bool& skipExisting, int& retries) const;

  QCheckBox* WriteReport;
  QCheckBox* SkipExisting;
  QSpinBox* Retries;
  QPushButton* OkButton;
  QPushButton* CancelButton;
};

}  // namespace vistrel
