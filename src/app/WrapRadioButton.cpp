/*
 * Draws a radio button in two steps, the indicator by the style and the caption by itself, because
 * the caption has to wrap. TextRect supplies the area for both the caption and the focus frame.
 */
#include "app/WrapRadioButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace vistrel {

namespace {

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;

}  // namespace

QRect TWrapRadioButton::TextRect() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  return style()->subElementRect(QStyle::SE_RadioButtonContents, &option, this);
}

// The whole widget takes clicks, including the further lines of a wrapped caption.
bool TWrapRadioButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void TWrapRadioButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // Without its text the style draws just the indicator; otherwise the caption would appear twice.
  option.text.clear();
  painter.drawControl(QStyle::CE_RadioButton, option);
  option.rect = TextRect();
  painter.drawItemText(option.rect, kTextFlags, option.palette, isEnabled(), text(),
                       QPalette::WindowText);
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = option.rect;
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

}  // namespace vistrel
