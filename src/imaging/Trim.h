#pragma once

#include "core/Bitmap.h"

namespace vistrel {

// Narrows rect, which must lie inside bitmap and hold at least one pixel, so that whole rows
// (trimRows) and whole columns (trimColumns) of the background colour are cut from its edges.
// The background colour is the pixel at (rect.Left, rect.Bottom - 1) as rect comes in. At least
// one row and one column always remain. A rect outside the bitmap raises std::invalid_argument.
void TrimBackground(TBitmap& bitmap, TRect& rect, bool trimRows, bool trimColumns);

}  // namespace vistrel
