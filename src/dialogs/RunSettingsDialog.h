#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace vistrel {

struct TSettings;

// The run's options that have no place in the main window: the report, resuming, retries, the
// browser engine of runs, how fast pages are taken, where a page may lead and what is done to
// each page before its capture.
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
  // Page preparation.
  QComboBox* ScaleFactor;
  QLineEdit* HideSelectors;
  QLineEdit* RemoveSelectors;
  QLineEdit* ClickSelector;
  QLineEdit* WaitForSelector;
  QLineEdit* ElementSelector;
  QLineEdit* PageCssFile;
  QLineEdit* PageScriptFile;
  QCheckBox* FreezeMotion;
  QComboBox* Consent;
  // What goes with each page's requests.
  QCheckBox* DarkMode;
  QPlainTextEdit* RequestHeaders;  // one "Name: value" a line
  QPlainTextEdit* Cookies;         // one "name=value; domain=...; path=..." a line
  QLineEdit* Proxy;
  QCheckBox* WriteDatabase;
  QCheckBox* KeepCapture;
  QPushButton* OkButton;
  QPushButton* CancelButton;

 private:
  // The quiet time, the scroll and the stopped motion only count when pages are taken as soon
  // as they are ready.
  void WaitModeChanged();
  // Accepts unless a selector is broken, a file cannot be read or a header, cookie or proxy is
  // malformed; then says which (never showing a secret) and stays.
  void CheckAndAccept();
  // Why the requests' texts cannot be used, with the field's caption; empty when they can.
  QString RequestsProblem(QWidget*& field) const;
};

}  // namespace vistrel
