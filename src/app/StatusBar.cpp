#include "app/StatusBar.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QUrl>
#include <algorithm>

#include "app/LinkLabel.h"

namespace vistrel {

// A label that shows its text as plain text cut to its width, and asks for no width of its own.
class TStatusPanel final : public QLabel {
 public:
  TStatusPanel(Qt::TextElideMode elideMode, QWidget* parent)
      : QLabel(parent), elideMode_(elideMode) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }

  void SetFullText(const QString& text) {
    constexpr qsizetype kHead = TStatusBar::kMaxPanelText / 2 - 1;
    constexpr qsizetype kTail = TStatusBar::kMaxPanelText / 2;
    fullText_ = text.size() <= TStatusBar::kMaxPanelText
                    ? text
                    : text.first(kHead) + QChar(0x2026) + text.last(kTail);
    ShowElided();
  }
  const QString& FullText() const { return fullText_; }

  // The width given, never that of the text.
  QSize sizeHint() const override { return {minimumWidth(), QLabel::sizeHint().height()}; }
  QSize minimumSizeHint() const override {
    return {minimumWidth(), QLabel::minimumSizeHint().height()};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    ShowElided();
  }

 private:
  void ShowElided() {
    setText(fontMetrics().elidedText(fullText_, elideMode_, contentsRect().width()));
  }

  Qt::TextElideMode elideMode_;
  QString fullText_;
};

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName(QStringLiteral("StatusBar1"));
  setFixedHeight(19);
  setSizeGripEnabled(false);
  panels_[0] = new TStatusPanel(Qt::ElideRight, this);
  // The layout would give a panel of ignored width nothing, and the URL would be drawn over it.
  panels_[0]->setFixedWidth(200);
  panels_[0]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  // A URL keeps its host and its end in sight.
  panels_[1] = new TStatusPanel(Qt::ElideMiddle, this);
  addWidget(panels_[0]);
  addWidget(panels_[1], 1);

  // The run's pieces share one box whose minimum never changes, so showing them never changes
  // the window's minimum size.
  auto* run = new QWidget(this);
  run->setMinimumWidth(1);
  auto* layout = new QHBoxLayout(run);
  layout->setContentsMargins(0, 0, 0, 0);
  runText_ = new QLabel(run);
  runText_->setTextFormat(Qt::PlainText);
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

void TStatusBar::SetPanelText(int panel, const QString& text) { panels_[panel]->SetFullText(text); }

QString TStatusBar::PanelText(int panel) const { return panels_[panel]->FullText(); }

QString TStatusBar::ShownText(int panel) const { return panels_[panel]->text(); }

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
