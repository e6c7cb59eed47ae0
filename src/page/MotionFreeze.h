#pragma once

#include <QString>

namespace vistrel {

// Stops what moves, so that the same page draws the same twice: finite animations and
// transitions end, endless ones rest at their start, no new transition runs, videos pause at
// their first frame, the text caret is hidden. Open shadow roots included. Returns 0.
QString FreezeMotionScript();

// True once every video has finished seeking back to its start, or a second after the freeze.
QString MotionFrozenScript();

}  // namespace vistrel
