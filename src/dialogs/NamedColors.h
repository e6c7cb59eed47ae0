#pragma once

#include <span>

#include "core/WatermarkSettings.h"

namespace vistrel {

struct TNamedColor {
  TColor Value;
  const char* Name;
};

// The colours the key-colour box offers, in its order: the sixteen standard colours, the four
// extended ones, then the system colours, which are kept by value (high byte set, the low
// bytes naming the system colour) and compared as such.
std::span<const TNamedColor> NamedColors();

}  // namespace vistrel
