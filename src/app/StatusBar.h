#pragma once

#include <QStatusBar>

#include "browser/WebBrowser.h"

class QLabel;

namespace vistrel {

// The main window's status bar: panel 0 (200 px) shows the step or result of a load, panel 1
// the URL, reaching to the right edge.
class TStatusBar final : public QStatusBar, public IStatusBar {
  Q_OBJECT

 public:
  explicit TStatusBar(QWidget* parent = nullptr);

  void SetPanelText(int panel, const QString& text) override;
  QString PanelText(int panel) const override;
  void Update() override;

 private:
  QLabel* panels_[2];
};

}  // namespace vistrel
