/*
 * Finds captions that a laid-out window cannot show whole, by measuring each text in its control's
 * own font against the room it has. CaptionProblems walks the named controls of the window, has
 * ClippedItems measure the entries of drop-down lists, and takes from CaptionExtent the rectangle
 * any other caption needs. That rectangle must lie inside its control and clear of the siblings.
 * The result is text, empty when everything fits, so a test can compare it with "" and print the
 * rest on failure.
 */
#pragma once

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <optional>

#include "app/WrapRadioButton.h"
#include "dialogs/ColorBox.h"

namespace vistrel::testing {

// The part of control, in its own coordinates, that its caption needs; none for controls
// without a caption of their own.
inline std::optional<QRect> CaptionExtent(const QWidget& control) {
  const QFontMetrics metrics = control.fontMetrics();
  if (auto* wrapped = qobject_cast<const TWrapRadioButton*>(&control)) {
    const QRect text = wrapped->TextRect();
    // The width is fixed and the height generous, so a caption too long for its place comes out as
    // more lines, and thus as a rectangle higher than the control.
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, text.width(), 1000), Qt::TextWordWrap, wrapped->text());
    return QRect(text.topLeft(), needed.size());
  }
  if (auto* button = qobject_cast<const QAbstractButton*>(&control);
      qobject_cast<const QCheckBox*>(&control) || qobject_cast<const QRadioButton*>(&control)) {
    QStyleOptionButton option;
    option.initFrom(button);
    const bool check = qobject_cast<const QCheckBox*>(button);
    // The style tells where the text begins, to the right of the indicator. With contents from x =
    // 20 and a text of 80 pixels, the control needs 100.
    const QRect contents = button->style()->subElementRect(
        check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, button);
    return QRect(0, 0, contents.left() + metrics.horizontalAdvance(button->text()),
                 metrics.height());
  }
  if (auto* button = qobject_cast<const QPushButton*>(&control)) {
    // An icon takes its width and a gap of 4: a text of 50 with an icon of 16 needs 50 + 20 + 6 =
    // 76 pixels.
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    return QRect(0, 0, metrics.horizontalAdvance(button->text()) + icon + 6, metrics.height());
  }
  if (auto* label = qobject_cast<const QLabel*>(&control)) {
    if (label->text().isEmpty()) return std::nullopt;
    const int width = metrics.horizontalAdvance(label->text());
    // Right-aligned text overflows on the left: 60 pixels of text in a label of 50 start at -10,
    // which falls outside the control and is reported.
    const int left = label->alignment() & Qt::AlignRight ? label->width() - width : 0;
    return QRect(left, 0, width, metrics.height());
  }
  if (auto* box = qobject_cast<const QGroupBox*>(&control)) {
    return QRect(0, 0, metrics.horizontalAdvance(box->title()) + 8, metrics.height());
  }
  return std::nullopt;
}

// Items of a drop-down list that it cannot show whole: in the closed box, or for the colour
// box, whose names may be long, in its open list.
inline QStringList ClippedItems(const QComboBox& combo) {
  QStyleOptionComboBox option;
  option.initFrom(&combo);
  const int field =
      qobject_cast<const TColorBox*>(&combo)
          ? combo.view()->minimumWidth() - combo.style()->pixelMetric(QStyle::PM_ScrollBarExtent)
          : combo.style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo)
                .width();
  const int icon = combo.iconSize().width() + 4;
  QStringList clipped;
  for (int i = 0; i < combo.count(); ++i) {
    const int needed = combo.fontMetrics().horizontalAdvance(combo.itemText(i)) +
                       (combo.itemIcon(i).isNull() ? 0 : icon);
    // An item that needs exactly the width of the field still fits.
    if (needed > field) clipped << combo.itemText(i);
  }
  return clipped;
}

// Every caption of window that is cut off or runs into a neighbouring control, one a line.
inline std::string CaptionProblems(const QWidget& window) {
  QStringList problems;
  for (const QWidget* control : window.findChildren<const QWidget*>()) {
    const QString name = control->objectName();
    // Visibility is asked relative to the window, so a dialog that was never shown can be checked.
    if (name.isEmpty() || !control->isVisibleTo(&window)) continue;
    if (auto* combo = qobject_cast<const QComboBox*>(control)) {
      for (const QString& item : ClippedItems(*combo)) problems << name + " cuts " + item;
    }
    const std::optional<QRect> needed = CaptionExtent(*control);
    if (!needed) continue;
    if (!control->rect().contains(*needed)) {
      // QRect::right() is left + width - 1, hence the 1 added to give a width in pixels.
      problems << QStringLiteral("%1 is cut off (%2 of %3 px)")
                      .arg(name)
                      .arg(needed->right() + 1)
                      .arg(control->width());
    }
    // Moved into the parent's coordinates, in which the siblings' geometry is given. Only the
    // caption's own area counts, so an empty part of a control may overlap a neighbour.
    const QRect placed = needed->translated(control->pos());
    for (const QWidget* sibling : control->parentWidget()->findChildren<const QWidget*>(
             QString(), Qt::FindDirectChildrenOnly)) {
      if (sibling != control && sibling->isVisibleTo(&window) &&
          placed.intersects(sibling->geometry())) {
        problems << name + " runs into " + sibling->objectName();
      }
    }
  }
  return problems.join(QLatin1Char('\n')).toStdString();
}

}  // namespace vistrel::testing
