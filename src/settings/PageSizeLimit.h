#pragma once

#include <QString>
#include <cstdint>

namespace vistrel {

// The largest web page (viewport) size a run loads its pages at: what both engines draw whole
// within the memory of an ordinary machine (measured: see the README). The system Chromium's
// pictures of more pixels are refused by the image reader, and the built-in engine needs
// gigabytes beyond. Larger sizes are refused before anything is loaded.
inline constexpr int kMaxPageSide = 32768;
inline constexpr std::int64_t kMaxPagePixels = std::int64_t{1} << 25;  // e.g. 8192 x 4096

// Why pages of width x height cannot be drawn, or empty when they can: "The web page size
// 100000 x 800 is more than the engines draw: at most 32768 pixels a side and 33554432 in all".
// Sizes of 0 or less are left to the caller's own rule.
QString PageSizeProblem(int width, int height);

}  // namespace vistrel
