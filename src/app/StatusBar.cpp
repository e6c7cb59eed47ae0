#include "app/StatusBar.h"

#include <QLabel>
#include <QResizeEvent>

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

  QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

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
  panels_[0]->setFixedWidth(200);
  // A URL keeps its host and its end in sight.
  panels_[1] = new TStatusPanel(Qt::ElideMiddle, this);
  addWidget(panels_[0]);
  addWidget(panels_[1], 1);
}

void TStatusBar::SetPanelText(int panel, const QString& text) { panels_[panel]->SetFullText(text); }

QString TStatusBar::PanelText(int panel) const { return panels_[panel]->FullText(); }

QString TStatusBar::ShownText(int panel) const { return panels_[panel]->text(); }

void TStatusBar::Update() { repaint(); }

}  // namespace vistrel
