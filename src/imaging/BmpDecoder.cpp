// BMP decoding through Qt's image reader, forced to the BMP format whatever the data looks like.
// The size in the header is checked against the limit before the pixels are read. Qt's reader
// fills the rows of a truncated file with black without saying so, so the length of the data is
// first checked against what the headers promise; every header field is read within its bound.

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <cstdlib>
#include <optional>

#include "imaging/CodecSupport.h"
#include "imaging/Decoders.h"
#include "imaging/QtImage.h"

namespace vistrel {
namespace {

// A little-endian field of the headers; none when the data ends before the field does.
std::optional<std::uint32_t> Field(std::span<const std::uint8_t> data, std::size_t at,
                                   std::size_t bytes) {
  if (data.size() < at + bytes) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = bytes; i-- > 0;) value = (value << 8) | data[at + i];
  return value;
}

// Whether the data ends before what the headers promise: inside the headers themselves, or,
// for an uncompressed picture, before the last row of pixels.
bool EndsTooEarly(std::span<const std::uint8_t> data) {
  constexpr std::size_t kInfo = 14;
  constexpr std::uint32_t kCoreHeader = 12, kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
  const std::optional<std::uint32_t> pixelOffset = Field(data, 10, 4);
  const std::optional<std::uint32_t> infoSize = Field(data, kInfo, 4);
  if (!pixelOffset || !infoSize) return true;
  std::optional<std::uint32_t> width, height, bitsPerPixel;
  std::int64_t signedWidth = 0, signedHeight = 0;
  if (*infoSize == kCoreHeader) {
    width = Field(data, kInfo + 4, 2);
    height = Field(data, kInfo + 6, 2);
    bitsPerPixel = Field(data, kInfo + 10, 2);
    if (!width || !height || !bitsPerPixel) return true;
    signedWidth = *width;
    signedHeight = *height;
  } else {
    const std::optional<std::uint32_t> compression = Field(data, kInfo + 16, 4);
    if (!compression) return true;
    if (*compression != kRgb && *compression != kBitFields && *compression != kAlphaBitFields) {
      return false;
    }
    width = Field(data, kInfo + 4, 4);
    height = Field(data, kInfo + 8, 4);
    bitsPerPixel = Field(data, kInfo + 14, 2);
    if (!width || !height || !bitsPerPixel) return true;
    signedWidth = static_cast<std::int32_t>(*width);
    signedHeight = static_cast<std::int32_t>(*height);
  }
  const std::uint64_t stride = (std::uint64_t(std::abs(signedWidth)) * *bitsPerPixel + 31) / 32 * 4;
  return data.size() < *pixelOffset + stride * std::uint64_t(std::abs(signedHeight));
}

}  // namespace

TBitmap DecodeBmpData(std::span<const std::uint8_t> data, const QString& sourceName) {
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                             static_cast<qsizetype>(data.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "bmp");
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  const QSize size = reader.size();
  if (!size.isValid()) ThrowImageError("read", "BMP", sourceName, reader.errorString());
  CheckDecodedSize(size.width(), size.height(), "BMP", sourceName);
  if (EndsTooEarly(data)) {
    ThrowImageError("read", "BMP", sourceName, QStringLiteral("The file ends too early"));
  }
  const QImage image = reader.read();
  if (image.isNull()) ThrowImageError("read", "BMP", sourceName, reader.errorString());
  return FromQImage(image);
}

TBitmap DecodeBmpFile(const QString& fileName) {
  return DecodeBmpData(AsBytes(ReadImageFile(fileName)), fileName);
}

}  // namespace vistrel
