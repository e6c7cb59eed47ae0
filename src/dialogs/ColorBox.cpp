#include "dialogs/ColorBox.h"

#include <QAbstractItemView>
#include <QColor>
#include <QPixmap>

#include "dialogs/NamedColors.h"

namespace vistrel {

namespace {

// The swatch shows the three low bytes, which are what the key colour compares.
QIcon Swatch(TColor color) {
  QPixmap pixmap(16, 12);
  pixmap.fill(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
  return QIcon(pixmap);
}

}  // namespace

TColorBox::TColorBox(QWidget* parent) : QComboBox(parent) {
  setIconSize(QSize(16, 12));
  for (const TNamedColor& color : NamedColors()) {
    addItem(Swatch(color.Value), QString::fromLatin1(color.Name), color.Value);
  }
  setCurrentIndex(0);
  // The box is narrow; its list shows every name whole.
  int widest = 0;
  for (int i = 0; i < count(); ++i) {
    widest = qMax(widest, fontMetrics().horizontalAdvance(itemText(i)));
  }
  view()->setMinimumWidth(widest + iconSize().width() +
                          style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 24);
}

TColor TColorBox::Selected() const { return currentData().toInt(); }

void TColorBox::SetSelected(TColor color) {
  int index = findData(color);
  if (index < 0) {
    if (!hasCustom_) {
      insertItem(0, QStringLiteral("Custom"));
      hasCustom_ = true;
    }
    setItemIcon(0, Swatch(color));
    setItemData(0, color);
    index = 0;
  }
  setCurrentIndex(index);
}

}  // namespace vistrel
