#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace vistrel {

struct TSettings;

// The run's options that have no place in the main window: the report, resuming, retries, the
// browser engine of runs, how fast pages are taken and where a page may lead.
// Edits copies; the caller takes them back only after OK.
class TRunSettingsDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit TRunSettingsDialog(QWidget* parent = nullptr);

  // Shows the run options of settings; ReadInto sets them and leaves every other field alone.
  void Fill(const TSettings& settings);
  void ReadInto(TSettings& settings) const;

  QCheckBox* WriteReport;
  QCheckBox* SkipExisting;
  QSpinBox* Retries;
  QComboBox* Engine;
  QSpinBox* PagesAtOnce;
  QComboBox* WaitMode;
  QSpinBox* QuietMs;
  QCheckBox* PreScroll;
  QCheckBox* AllowInternal;
  QCheckBox* WriteDatabase;
  QCheckBox* KeepCapture;
  QPushButton* OkButton;
  QPushButton* CancelButton;

 private:
  // The quiet time and the scroll only count when pages are taken as soon as they are ready.
  void WaitModeChanged();
};

}  // namespace vistrel
