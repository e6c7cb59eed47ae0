#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/Bitmap.h"

namespace vistrel::test {

TBitmap FilledBitmap(int width, int height, TRGB color);
TBitmap RandomBitmap(int width, int height, std::uint32_t seed);

// Compares size and every pixel; names the first pixel that differs.
::testing::AssertionResult SamePixels(const TBitmap& expected, const TBitmap& actual);

// Largest difference of one channel between two pictures of the same size.
int MaxChannelDifference(const TBitmap& a, const TBitmap& b);

// A PNG of any colour type and depth from raw samples (rows packed as the format stores them),
// written by libpng itself so the decoder meets what other programs write.
struct RawPng {
  int Width;
  int Height;
  int ColorType;
  int BitDepth;
  std::vector<std::uint8_t> Samples;     // height rows of packed samples, big-endian 16-bit
  std::vector<std::uint8_t> PaletteRgb;  // for palette pictures: r, g, b per entry
  bool Interlaced = false;
};
std::vector<std::uint8_t> EncodePng(const RawPng& png);

// A JPEG from raw samples of the given colour space (JCS_GRAYSCALE, JCS_RGB, JCS_CMYK), written
// by libjpeg. manyScans (three components only) writes a progressive file of 570 scans.
std::vector<std::uint8_t> EncodeJpeg(int width, int height, int colorSpace, int components,
                                     const std::vector<std::uint8_t>& samples, int quality,
                                     bool manyScans = false);

// The bytes of a file, and writing them.
std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace vistrel::test
