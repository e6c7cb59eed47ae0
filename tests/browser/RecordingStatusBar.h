#pragma once

#include <QStringList>

#include "browser/WebBrowser.h"

namespace vistrel::testing {

// A status bar that keeps every text shown in panel 0, in order, and counts repaints.
class RecordingStatusBar : public IStatusBar {
 public:
  QStringList steps;
  int updates = 0;

  void SetPanelText(int panel, const QString& text) override {
    texts_[panel] = text;
    if (panel == 0) steps << text;
  }
  QString PanelText(int panel) const override { return texts_[panel]; }
  void Update() override { ++updates; }

 private:
  QString texts_[2];
};

}  // namespace vistrel::testing
