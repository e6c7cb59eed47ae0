#pragma once

#include <cstdint>

#include "core/Bitmap.h"

namespace vistrel {

// A 64-bit perceptual hash of a picture (a difference hash): the picture is reduced to 9 x 8
// cells of average brightness, and bit (8 * row + column) is set when a cell is clearly brighter
// than its right neighbour. Pictures that look alike (the same page re-encoded, shrunk, slightly
// changed) differ in few bits; different pages in about half of them. An empty picture hashes to 0.
std::uint64_t DifferenceHash(const TBitmap& picture);

// How many bits two hashes differ in, 0..64.
int HashDistance(std::uint64_t a, std::uint64_t b);

}  // namespace vistrel
