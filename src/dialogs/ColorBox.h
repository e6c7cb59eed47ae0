#pragma once

#include <QComboBox>

#include "core/WatermarkSettings.h"

namespace vistrel {

// A drop-down list of the named colours with a swatch each. A colour it does not list is shown
// as a "Custom" entry of its own, so that setting and reading back keeps every value.
class TColorBox final : public QComboBox {
  Q_OBJECT

 public:
  explicit TColorBox(QWidget* parent = nullptr);

  TColor Selected() const;
  void SetSelected(TColor color);

 private:
  bool hasCustom_ = false;  // the first entry holds an unlisted colour
};

}  // namespace vistrel
