#pragma once

#include <QString>
#include <cstdint>

namespace vistrel {

// A colour value 0x00BBGGRR (low byte red); a set high byte names a system colour.
using TColor = std::int32_t;
constexpr TColor kNoColor = -1;

// Where the watermark sits along a side: at the start edge (after the indent), centred, or at the
// end edge (before the indent).
enum class TAlign { Start, Center, End };

// A stored alignment (0 start, 1 centre, 2 end); any other value keeps to the start.
inline TAlign AlignOf(int stored) {
  return stored == 1 ? TAlign::Center : stored == 2 ? TAlign::End : TAlign::Start;
}

// How the watermark is placed and blended; edited in its dialog and kept in the settings file.
struct TWatermarkSettings {
  QString File;
  int Alpha = 50;    // opacity in percent, clamped to 0..100 when drawn
  int HAlign = 0;    // 0 left, 1 center, 2 right
  int VAlign = 0;    // 0 top, 1 center, 2 bottom
  int HIndent = 10;  // pixels from the left or right edge
  int VIndent = 10;  // pixels from the top or bottom edge
  bool CustonTrColor = false;
  TColor TrColor = 0;  // key colour, used only when CustonTrColor is set
};

}  // namespace vistrel
