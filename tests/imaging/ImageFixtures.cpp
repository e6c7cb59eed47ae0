/*
 * Makes the pictures and encoded files that the imaging tests use, and compares bitmaps. The PNG
 * and JPEG writers call libpng and libjpeg directly, so decoders can be tested on colour types and
 * scan layouts of the caller's choosing. Samples are passed on as they are given, already packed
 * in the file format's own order. The byte helpers read and write whole files.
 */
#include "ImageFixtures.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace vistrel::test {

TBitmap FilledBitmap(int width, int height, TRGB color) {
  TBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) bitmap.Pixel(x, y) = color;
  }
  return bitmap;
}

TBitmap RandomBitmap(int width, int height, std::uint32_t seed) {
  // The standard fixes the output of mt19937 for a given seed, so a seed gives the same picture on
  // each platform. The raw bits are used directly because the results of the standard
  // distributions may differ between libraries.
  std::mt19937 random(seed);
  TBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t bits = random();
      bitmap.Pixel(x, y) = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                            static_cast<std::uint8_t>(bits >> 16)};
    }
  }
  return bitmap;
}

::testing::AssertionResult SamePixels(const TBitmap& expected, const TBitmap& actual) {
  // Sizes are compared first, since the loop below uses the expected size to index both pictures.
  if (expected.Width() != actual.Width() || expected.Height() != actual.Height()) {
    return ::testing::AssertionFailure()
           << "size " << actual.Width() << " x " << actual.Height() << ", expected "
           << expected.Width() << " x " << expected.Height();
  }
  for (int y = 0; y < expected.Height(); ++y) {
    for (int x = 0; x < expected.Width(); ++x) {
      const TRGB& e = expected.Pixel(x, y);
      const TRGB& a = actual.Pixel(x, y);
      if (e.B != a.B || e.G != a.G || e.R != a.R) {
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is BGR " << int(a.B) << "," << int(a.G) << ","
               << int(a.R) << ", expected " << int(e.B) << "," << int(e.G) << "," << int(e.R);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Returns the largest gap in a single channel, or 0 for empty pictures. The bounds come from a, so
// b must be at least as large. Rows are read as 3 * Width bytes, which relies on TRGB being three
// packed bytes.
int MaxChannelDifference(const TBitmap& a, const TBitmap& b) {
  int most = 0;
  for (int y = 0; y < a.Height(); ++y) {
    const auto* pa = reinterpret_cast<const std::uint8_t*>(a.ScanLine(y));
    const auto* pb = reinterpret_cast<const std::uint8_t*>(b.ScanLine(y));
    for (int i = 0; i < 3 * a.Width(); ++i) most = std::max(most, std::abs(pa[i] - pb[i]));
  }
  return most;
}

namespace {

void AppendPng(png_structp png, png_bytep data, std::size_t length) {
  // The pointer is the vector handed to png_set_write_fn, which therefore has to outlive the
  // writing.
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Memory needs no flushing, but the function must be given: with a null pointer libpng would
// install its own, which treats the vector as a FILE.
void NoFlush(png_structp) {}

}  // namespace

// Fixtures are valid by construction: libpng's and libjpeg's default handlers abort on failure.
std::vector<std::uint8_t> EncodePng(const RawPng& raw) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendPng, NoFlush);
  png_set_IHDR(png, info, raw.Width, raw.Height, raw.BitDepth, raw.ColorType,
               raw.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // Stops before an incomplete last triple. Twelve bytes give four palette entries.
  for (std::size_t i = 0; i + 2 < raw.PaletteRgb.size(); i += 3) {
    palette.push_back({raw.PaletteRgb[i], raw.PaletteRgb[i + 1], raw.PaletteRgb[i + 2]});
  }
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  // Derived from the samples and not from width and depth, so it holds for packed rows too: 2
  // bytes over 2 rows is 1 byte a row, and 18 bytes of RGB are 9.
  const std::size_t rowBytes = raw.Samples.size() / raw.Height;
  std::vector<png_bytep> rows;
  for (int y = 0; y < raw.Height; ++y) {
    rows.push_back(const_cast<png_bytep>(raw.Samples.data() + rowBytes * y));
  }
  // Takes pointers to all rows at once because an interlaced picture is written in several passes
  // over them.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

namespace {

// 570 scans: per component one DC scan and, for each of the 63 AC coefficients, a first scan
// at Al = 2 and two refinements.
std::vector<jpeg_scan_info> ManyScans() {
  std::vector<jpeg_scan_info> scans;
  for (int c = 0; c < 3; ++c) {
    // The last four numbers are the first and last coefficient and the bit positions before and
    // after the scan. The three scans below go from 2 to 1 to 0, each adding one bit. That makes 1
    // + 63 * 3 = 190 scans for a component.
    scans.push_back({1, {c, 0, 0, 0}, 0, 0, 0, 0});
    for (int k = 1; k < 64; ++k) {
      scans.push_back({1, {c, 0, 0, 0}, k, k, 0, 2});
      scans.push_back({1, {c, 0, 0, 0}, k, k, 2, 1});
      scans.push_back({1, {c, 0, 0, 0}, k, k, 1, 0});
    }
  }
  return scans;
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(int width, int height, int colorSpace, int components,
                                     const std::vector<std::uint8_t>& samples, int quality,
                                     bool manyScans) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  // The error handler must be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the memory and enlarges it as needed. It belongs to this
  // function, and its address and size are final only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = static_cast<J_COLOR_SPACE>(colorSpace);
  // Derives its settings from in_color_space, so it has to follow that assignment and come before
  // the quality and scans, which it would reset.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // Declared outside the if because libjpeg keeps only the pointer and reads the scans until
  // compression is finished.
  const std::vector<jpeg_scan_info> scans = manyScans ? ManyScans() : std::vector<jpeg_scan_info>();
  if (manyScans) {
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // next_scanline is advanced by jpeg_write_scanlines, so the loop needs no counter of its own.
    JSAMPROW row =
        const_cast<JSAMPROW>(samples.data() + std::size_t{info.next_scanline} * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  // A file that cannot be opened yields an empty vector, not an error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Opening this way empties an existing file first, and the stream is flushed and closed when it
  // goes out of scope.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vistrel::test
