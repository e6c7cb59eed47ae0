#include "app/StatusBar.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QUrl>
#include <algorithm>

#include "app/LinkLabel.h"

namespace vistrel {

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName(QStringLiteral("StatusBar1"));
  setFixedHeight(19);
  setSizeGripEnabled(false);
  panels_[0] = new QLabel(this);
  panels_[0]->setFixedWidth(200);
  panels_[1] = new QLabel(this);
  addWidget(panels_[0]);
  addWidget(panels_[1], 1);

  // The run's pieces share one box whose minimum never changes, so showing them never changes
  // the window's minimum size.
  auto* run = new QWidget(this);
  run->setMinimumWidth(1);
  auto* layout = new QHBoxLayout(run);
  layout->setContentsMargins(0, 0, 0, 0);
  runText_ = new QLabel(run);
  runText_->setObjectName(QStringLiteral("RunText"));
  progress_ = new QProgressBar(run);
  progress_->setObjectName(QStringLiteral("RunProgress"));
  progress_->setFixedSize(120, 13);
  progress_->setTextVisible(false);
  openReport_ = new TLinkLabel(QStringLiteral("Open report"), run);
  openReport_->setObjectName(QStringLiteral("OpenReport"));
  connect(openReport_, &TLinkLabel::clicked, this, &TStatusBar::OpenReport);
  for (QWidget* piece : std::initializer_list<QWidget*>{runText_, progress_, openReport_}) {
    layout->addWidget(piece);
    // Idle, the bar shows the two panels alone.
    piece->hide();
  }
  addPermanentWidget(run);
}

void TStatusBar::SetPanelText(int panel, const QString& text) { panels_[panel]->setText(text); }

QString TStatusBar::PanelText(int panel) const { return panels_[panel]->text(); }

void TStatusBar::Update() { repaint(); }

void TStatusBar::ShowRunStarted() {
  reportPath_.clear();
  openReport_->hide();
  runText_->clear();
  runText_->show();
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->show();
}

void TStatusBar::ShowRunProgress(int line, int lines, const QString& text) {
  runText_->setText(text);
  progress_->setRange(0, std::max(lines, 1));
  progress_->setValue(std::clamp(line, 0, std::max(lines, 1)));
}

void TStatusBar::ShowRunSummary(const QString& summary, const QString& reportPath) {
  progress_->hide();
  runText_->setText(summary);
  runText_->show();
  reportPath_ = reportPath;
  openReport_->setVisible(!reportPath.isEmpty());
}

QString TStatusBar::RunText() const { return runText_->text(); }

int TStatusBar::ProgressValue() const { return progress_->value(); }

int TStatusBar::ProgressMaximum() const { return progress_->maximum(); }

bool TStatusBar::CanOpenReport() const { return !openReport_->isHidden(); }

void TStatusBar::OpenReport() { QDesktopServices::openUrl(QUrl::fromLocalFile(reportPath_)); }

}  // namespace vistrel
