#pragma once

#include "core/Bitmap.h"

namespace vistrel {

// Box filter: fills every pixel of dest, which the caller has sized, with the truncated mean of
// the source block that falls onto it. Whole ratios go to ShrinkBitmapByFactor when the source
// is tall enough for it. A side of dest larger than the source's repeats source pixels. An empty
// dest is left alone; an empty source with a non-empty dest raises std::invalid_argument.
void ShrinkBitmap(const TBitmap& source, TBitmap& dest);

// The whole-factor box filter, factor = source width / dest width. Factor 3 reads 8 of the 9
// samples of a block (the lower-right one is skipped) and divides by 8. Fills dest from the
// top-left factor * dest size pixels of source; source must hold them all (std::invalid_argument
// otherwise).
void ShrinkBitmapByFactor(const TBitmap& source, TBitmap& dest);

}  // namespace vistrel
