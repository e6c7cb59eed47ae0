/*
 * Paints the panel white and, when its width or height is set, stretches its direct child widgets
 * over it.
 */
#include "app/BrowserPanel.h"

#include "dialogs/Controls.h"

namespace vistrel {

TBrowserPanel::TBrowserPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Panel1"));
  FillWhite(this);
}

void TBrowserPanel::Resize(QSize size) {
  resize(size);
  for (QWidget* view : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    view->setGeometry(rect());
  }
}

}  // namespace vistrel
