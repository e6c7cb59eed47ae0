#pragma once

#include "core/WebBrowser.h"

namespace vistrel {

// The panel of a browser that draws off screen and out of process: only a size.
class TSizePanel final : public IBrowserPanel {
 public:
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int width) override { width_ = width; }
  void SetHeight(int height) override { height_ = height; }

 private:
  int width_ = 1200;
  int height_ = 800;
};

}  // namespace vistrel
