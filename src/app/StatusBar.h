#pragma once

#include <QStatusBar>

class QLabel;
class QProgressBar;

namespace vistrel {

class TLinkLabel;
class TStatusPanel;

// The main window's status bar: panel 0 (200 px) shows the step or result of a load, panel 1
// the URL. During a run, "n of N", a progress bar and the time left follow at the right; after
// it, a one-line summary and a link that opens the report. A panel shows its text cut to its
// width and keeps at most kMaxPanelText characters of it, so that no text, however long, can
// widen the window.
class TStatusBar final : public QStatusBar {
  Q_OBJECT

 public:
  static constexpr qsizetype kMaxPanelText = 4096;

  explicit TStatusBar(QWidget* parent = nullptr);

  void SetPanelText(int panel, const QString& text);
  // The text kept: a longer one keeps its start and its end around an ellipsis.
  QString PanelText(int panel) const;
  // The text the panel shows, cut to its width.
  QString ShownText(int panel) const;
  // Repaints at once.
  void Update();

  void ShowRunStarted();
  void ShowRunProgress(int line, int lines, const QString& text);
  // reportPath empty: no report to open.
  void ShowRunSummary(const QString& summary, const QString& reportPath);

  QString RunText() const;
  int ProgressValue() const;
  int ProgressMaximum() const;
  bool CanOpenReport() const;
  QString ReportPath() const { return reportPath_; }

 private:
  void OpenReport();

  TStatusPanel* panels_[2];
  QLabel* runText_;
  QProgressBar* progress_;
  TLinkLabel* openReport_;
  QString reportPath_;
};

}  // namespace vistrel
