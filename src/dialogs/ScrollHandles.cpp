/*
 * Repaints the handle of an area's two scroll bars in a darker grey. ShowScrollHandles gives both
 * bars one shared style, which lets the platform paint the whole bar and then draws over the
 * handle's rectangle.
 */
#include "dialogs/ScrollHandles.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>

namespace vistrel {

namespace {

const QColor kHandle(0xa8, 0xa8, 0xa8);
const QColor kHandleHover(0x90, 0x90, 0x90);
const QColor kHandleOutline(0x78, 0x78, 0x78);

// The platform's scroll bar with its handle painted over in a darker grey.
class TScrollHandleStyle final : public QProxyStyle {
 public:
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // A bar whose minimum equals its maximum has nothing to scroll and keeps the platform's look.
    if (control != CC_ScrollBar || bar == nullptr || bar->minimum == bar->maximum) return;
    const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
    if (handle.isEmpty()) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(kHandleOutline);
    painter->setBrush(bar->activeSubControls & SC_ScrollBarSlider ? kHandleHover : kHandle);
    // The half pixel puts the one-pixel outline on whole pixels: a handle 17 wide is drawn from
    // 1.5 to 15.5.
    painter->drawRoundedRect(QRectF(handle).adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
    painter->restore();
  }
};

}  // namespace

void ShowScrollHandles(QAbstractScrollArea* area) {
  auto* style = new TScrollHandleStyle;
  // QWidget::setStyle takes no ownership, so the area is made to own the style.
  style->setParent(area);
  for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
    bar->setStyle(style);
  }
}

}  // namespace vistrel
