#pragma once

#include <QStringList>

#include "browser/PageLoader.h"

namespace vistrel::testing {

// Shows a loader's steps as the status bar does, keeping every text of panel 0 in order and
// counting repaints.
class RecordingStatusBar {
 public:
  QStringList steps;
  int updates = 0;

  void Observe(TPageLoader& loader) {
    loader.OnStep = [this](const TLoadStep& step) { Show(step); };
  }

  void Show(const TLoadStep& step) {
    steps << LoadStepText(step);
    if (step.Kind == TLoadStepKind::Loading) url_ = step.Url;
    if (RepaintsAtOnce(step)) ++updates;
  }

  QString PanelText(int panel) const { return panel == 0 ? steps.value(steps.size() - 1) : url_; }

 private:
  QString url_;
};

}  // namespace vistrel::testing
