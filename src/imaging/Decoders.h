#pragma once

#include <QString>
#include <cstdint>
#include <span>

#include "core/Bitmap.h"

namespace vistrel {

// Largest picture a decoder accepts; a larger header is refused before pixel memory is taken.
constexpr int kMaxDecodedSide = 16384;
constexpr std::int64_t kMaxDecodedPixels = std::int64_t{1} << 25;  // 32 Mpx, 96 MB at 24 bits
// Largest image file read into memory.
constexpr std::int64_t kMaxImageFileBytes = std::int64_t{256} << 20;

// Decode an image as a 24-bit picture; alpha is dropped. A file that cannot be read, or data that
// is empty, truncated, corrupt or too large, raises std::runtime_error naming the source.
TBitmap DecodePngFile(const QString& fileName);
TBitmap DecodeJpegFile(const QString& fileName);
TBitmap DecodeBmpFile(const QString& fileName);

// The same from memory; sourceName only names the data in error messages.
TBitmap DecodePngData(std::span<const std::uint8_t> data, const QString& sourceName);
TBitmap DecodeJpegData(std::span<const std::uint8_t> data, const QString& sourceName);
TBitmap DecodeBmpData(std::span<const std::uint8_t> data, const QString& sourceName);

}  // namespace vistrel
