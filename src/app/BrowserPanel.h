#pragma once

#include <QWidget>

#include "browser/WebBrowser.h"

namespace vistrel {

// The white panel whose size is the browser's viewport; the browser's view fills it.
class TBrowserPanel final : public QWidget, public IBrowserPanel {
  Q_OBJECT

 public:
  explicit TBrowserPanel(QWidget* parent = nullptr);

  int Width() const override { return width(); }
  int Height() const override { return height(); }
  void SetWidth(int width) override { resize(width, height()); }
  void SetHeight(int height) override { resize(width(), height); }
};

}  // namespace vistrel
