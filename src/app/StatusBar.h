#pragma once

#include <QStatusBar>

#include "browser/WebBrowser.h"

namespace vistrel {

class TStatusPanel;

// The main window's status bar: panel 0 (200 px) shows the step or result of a load, panel 1
// the URL, reaching to the right edge. A panel shows its text cut to its width and keeps at most
// kMaxPanelText characters of it, so that no text, however long, can widen the window.
class TStatusBar final : public QStatusBar, public IStatusBar {
  Q_OBJECT

 public:
  static constexpr qsizetype kMaxPanelText = 4096;

  explicit TStatusBar(QWidget* parent = nullptr);

  void SetPanelText(int panel, const QString& text) override;
  // The text kept: a longer one keeps its start and its end around an ellipsis.
  QString PanelText(int panel) const override;
  // The text the panel shows, cut to its width.
  QString ShownText(int panel) const;
  void Update() override;

 private:
  TStatusPanel* panels_[2];
};

}  // namespace vistrel
