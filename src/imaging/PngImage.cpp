// PNG encoding: 8-bit RGB, not interlaced. Each row gets the filter whose output has the
// smallest sum of absolute values (the usual heuristic, as libpng's default), and the filtered
// rows are deflated in one call to libdeflate, several times faster than zlib at the same
// size.

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "imaging/CodecSupport.h"
#include "imaging/ThumbnailImage.h"

namespace vistrel {
namespace {

constexpr int kCompressionLevel = 6;
constexpr std::size_t kPixelBytes = 3;
constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

enum TFilter : std::uint8_t { kNone, kSub, kUp, kAverage, kPaeth, kFilters };

std::uint8_t PaethPredictor(int left, int up, int upLeft) {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left);
  const int toUp = std::abs(estimate - up);
  const int toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<std::uint8_t>(left);
  return static_cast<std::uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// The sum of a filtered row's bytes, each taken as a signed difference.
std::uint64_t Cost(const std::uint8_t* filtered, std::size_t size) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < size; ++i) {
    sum += static_cast<std::uint64_t>(
        std::abs(static_cast<int>(static_cast<std::int8_t>(filtered[i]))));
  }
  return sum;
}

// Writes the row in every filter into out (kFilters rows of row.size() bytes) and returns the
// filter that costs least. One loop per filter, so that the compiler can vectorize each.
TFilter FilterRow(const std::vector<std::uint8_t>& row, const std::vector<std::uint8_t>& above,
                  std::vector<std::uint8_t>& out) {
  const std::size_t size = row.size();
  const std::uint8_t* r = row.data();
  const std::uint8_t* a = above.data();
  std::uint8_t* none = out.data();
  std::uint8_t* sub = none + size;
  std::uint8_t* up = sub + size;
  std::uint8_t* average = up + size;
  std::uint8_t* paeth = average + size;
  const std::size_t first = std::min(kPixelBytes, size);
  for (std::size_t i = 0; i < size; ++i) none[i] = r[i];
  for (std::size_t i = 0; i < size; ++i) up[i] = static_cast<std::uint8_t>(r[i] - a[i]);
  // The first pixel has nothing on its left.
  for (std::size_t i = 0; i < first; ++i) {
    sub[i] = r[i];
    average[i] = static_cast<std::uint8_t>(r[i] - a[i] / 2);
    paeth[i] = static_cast<std::uint8_t>(r[i] - a[i]);
  }
  for (std::size_t i = first; i < size; ++i) {
    sub[i] = static_cast<std::uint8_t>(r[i] - r[i - kPixelBytes]);
    average[i] = static_cast<std::uint8_t>(r[i] - (r[i - kPixelBytes] + a[i]) / 2);
  }
  for (std::size_t i = first; i < size; ++i) {
    paeth[i] = static_cast<std::uint8_t>(
        r[i] - PaethPredictor(r[i - kPixelBytes], a[i], a[i - kPixelBytes]));
  }
  std::size_t best = kNone;
  std::uint64_t bestCost = Cost(none, size);
  for (std::size_t f = kSub; f < kFilters; ++f) {
    const std::uint64_t cost = Cost(out.data() + f * size, size);
    if (cost < bestCost) {
      best = f;
      bestCost = cost;
    }
  }
  return static_cast<TFilter>(best);
}

// The rows as PNG stores them before compression: each a filter byte, then R, G, B bytes.
std::vector<std::uint8_t> FilteredRows(const TBitmap& bitmap) {
  const std::size_t rowBytes = static_cast<std::size_t>(bitmap.Width()) * kPixelBytes;
  std::vector<std::uint8_t> filtered;
  filtered.reserve((rowBytes + 1) * static_cast<std::size_t>(bitmap.Height()));
  std::vector<std::uint8_t> row(rowBytes);
  std::vector<std::uint8_t> above(rowBytes, 0);
  std::vector<std::uint8_t> candidates(rowBytes * kFilters);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const TRGB* pixels = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      row[3 * x] = pixels[x].R;
      row[3 * x + 1] = pixels[x].G;
      row[3 * x + 2] = pixels[x].B;
    }
    const TFilter filter = FilterRow(row, above, candidates);
    filtered.push_back(filter);
    const auto chosen = candidates.begin() + static_cast<std::ptrdiff_t>(filter * rowBytes);
    filtered.insert(filtered.end(), chosen, chosen + static_cast<std::ptrdiff_t>(rowBytes));
    row.swap(above);
  }
  return filtered;
}

void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
                 std::size_t size) {
  AppendBigEndian(out, static_cast<std::uint32_t>(size));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  const std::uint32_t crc = libdeflate_crc32(0, out.data() + typeAt, size + 4);
  AppendBigEndian(out, crc);
}

struct TCompressorFree {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& data, const QString& target) {
  const std::unique_ptr<libdeflate_compressor, TCompressorFree> compressor(
      libdeflate_alloc_compressor(kCompressionLevel));
  if (!compressor) ThrowImageError("write", "PNG", target, QStringLiteral("Out of memory"));
  std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(compressor.get(), data.size()));
  out.resize(
      libdeflate_zlib_compress(compressor.get(), data.data(), data.size(), out.data(), out.size()));
  return out;
}

std::vector<std::uint8_t> EncodePng(const TBitmap& bitmap, const QString& target) {
  if (bitmap.Empty())
    ThrowImageError("write", "PNG", target, QStringLiteral("The picture is empty"));
  const std::vector<std::uint8_t> compressed = Deflated(FilteredRows(bitmap), target);
  std::vector<std::uint8_t> header;
  AppendBigEndian(header, static_cast<std::uint32_t>(bitmap.Width()));
  AppendBigEndian(header, static_cast<std::uint32_t>(bitmap.Height()));
  // 8 bits per sample, RGB, deflate, adaptive filtering, not interlaced.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  std::vector<std::uint8_t> png(kSignature.begin(), kSignature.end());
  png.reserve(compressed.size() + 64);
  AppendChunk(png, "IHDR", header.data(), header.size());
  AppendChunk(png, "IDAT", compressed.data(), compressed.size());
  AppendChunk(png, "IEND", nullptr, 0);
  return png;
}

}  // namespace

std::vector<std::uint8_t> TPngImage::SaveToMemory() const { return EncodePng(bitmap_, QString()); }

void TPngImage::SaveToFile(const QString& fileName) const {
  WriteImageFile(fileName, EncodePng(bitmap_, fileName));
}

}  // namespace vistrel
