#include "app/BrowserPanel.h"

#include "dialogs/Controls.h"

namespace vistrel {

TBrowserPanel::TBrowserPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Panel1"));
  FillWhite(this);
}

}  // namespace vistrel
