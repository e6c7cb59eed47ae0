#pragma once

#include <QRadioButton>

namespace vistrel {

// A radio button whose caption wraps onto further lines within its width.
class TWrapRadioButton final : public QRadioButton {
  Q_OBJECT

 public:
  using QRadioButton::QRadioButton;

  // Where the caption is drawn, beside the indicator.
  QRect TextRect() const;

 protected:
  bool hitButton(const QPoint& pos) const override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vistrel
