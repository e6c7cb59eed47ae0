#pragma once

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QRect>
#include <QWidget>
#include <initializer_list>
#include <utility>

namespace vistrel {

// The font of every window: it fits each caption into the box the layout gives it.
inline QFont ProgramFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(10);
  return font;
}

// Paints widget's background white.
inline void FillWhite(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Qt::white);
  widget->setPalette(palette);
  widget->setBackgroundRole(QPalette::Window);
  widget->setAutoFillBackground(true);
}

// Creates a control of the given kind on parent at an absolute place, named for tests and
// style sheets; args go before the parent, as Qt's constructors take them.
template <typename T, typename... Args>
T* CreateControl(QWidget* parent, const char* name, const QRect& geometry, Args&&... args) {
  T* control = new T(std::forward<Args>(args)..., parent);
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(geometry);
  return control;
}

// A label as wide as its caption, like a label that sizes itself.
inline QLabel* CreateAutoSizeLabel(QWidget* parent, const char* name, int left, int top,
                                   const QString& caption) {
  auto* label = CreateControl<QLabel>(parent, name, QRect(left, top, 0, 13), caption);
  label->resize(label->sizeHint().width(), label->height());
  return label;
}

// Sets the keyboard focus order of the given controls, first to last.
inline void SetTabOrder(std::initializer_list<QWidget*> controls) {
  const QWidget* previous = nullptr;
  for (QWidget* control : controls) {
    if (previous) QWidget::setTabOrder(const_cast<QWidget*>(previous), control);
    previous = control;
  }
}

}  // namespace vistrel
