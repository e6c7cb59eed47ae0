#pragma once

#include <gtest/gtest.h>

#include <iterator>

#include "FixturePages.h"
#include "PixelColour.h"

namespace vistrel::testing {

// The bands of the fixture's /tall page as a picture of it shows them: band b in its colour at
// (x, firstY + b * stepY), for bands bands.
inline void ExpectTallBands(const TBitmap& picture, int x, int firstY, int stepY, int bands) {
  for (int band = 0; band < bands; ++band) {
    SCOPED_TRACE(band);
    const unsigned colour = fixture::kBandColours[band % std::size(fixture::kBandColours)];
    EXPECT_EQ(At(picture, x, firstY + stepY * band), FromHex(colour));
  }
}

}  // namespace vistrel::testing
