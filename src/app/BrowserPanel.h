#pragma once

#include <QWidget>

#include "core/WebBrowser.h"

namespace vistrel {

// The white panel whose size is the browser's viewport; the browser's view fills it.
class TBrowserPanel final : public QWidget, public IBrowserPanel {
  Q_OBJECT

 public:
  explicit TBrowserPanel(QWidget* parent = nullptr);

  int Width() const override { return width(); }
  int Height() const override { return height(); }
  void SetWidth(int width) override { Resize(QSize(width, height())); }
  void SetHeight(int height) override { Resize(QSize(width(), height)); }

 private:
  // The view follows at once, so the next page is laid out at the new size, not at the size a
  // previous capture gave the panel.
  void Resize(QSize size);
};

}  // namespace vistrel
