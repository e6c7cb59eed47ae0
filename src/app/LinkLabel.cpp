/*
 * Styles a label as a link and emits clicked when the left button is released inside it; a press
 * dragged off the label emits nothing.
 */
#include "app/LinkLabel.h"

#include <QMouseEvent>

namespace vistrel {

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  // Markup characters in the text are shown as typed.
  setTextFormat(Qt::PlainText);
  QFont linkFont = font();
  linkFont.setUnderline(true);
  setFont(linkFont);
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  setPalette(palette);
  setCursor(Qt::PointingHandCursor);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

}  // namespace vistrel
