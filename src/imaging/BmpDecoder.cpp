// BMP decoding through Qt's image reader, forced to the BMP format whatever the data looks like.
// The size in the header is checked against the limit before the pixels are read. Qt's reader
// fills the rows of a truncated file with black without saying so, so for uncompressed pictures
// the length of the data is first checked against what the header promises.

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <cstdlib>

#include "imaging/CodecSupport.h"
#include "imaging/Decoders.h"
#include "imaging/QtImage.h"

namespace vistrel {
namespace {

std::uint32_t LittleEndian(std::span<const std::uint8_t> data, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | data[at + i];
  return value;
}

// Bytes an uncompressed picture needs, from the file header's pixel offset and the info header;
// 0 when the header is too short or the picture compressed.
std::uint64_t UncompressedBmpBytes(std::span<const std::uint8_t> data) {
  constexpr std::size_t kInfo = 14;
  constexpr std::uint32_t kCoreHeader = 12, kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
  if (data.size() < kInfo + 16) return 0;
  const std::uint32_t infoSize = LittleEndian(data, kInfo, 4);
  std::int64_t width, height;
  std::uint32_t bitsPerPixel;
  if (infoSize == kCoreHeader) {
    width = LittleEndian(data, kInfo + 4, 2);
    height = LittleEndian(data, kInfo + 6, 2);
    bitsPerPixel = LittleEndian(data, kInfo + 10, 2);
  } else {
    const std::uint32_t compression = LittleEndian(data, kInfo + 16, 4);
    if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields) {
      return 0;
    }
    width = static_cast<std::int32_t>(LittleEndian(data, kInfo + 4, 4));
    height = static_cast<std::int32_t>(LittleEndian(data, kInfo + 8, 4));
    bitsPerPixel = LittleEndian(data, kInfo + 14, 2);
  }
  const std::uint64_t stride = (std::uint64_t(std::abs(width)) * bitsPerPixel + 31) / 32 * 4;
  return LittleEndian(data, 10, 4) + stride * std::uint64_t(std::abs(height));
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
  if (data.size() < UncompressedBmpBytes(data)) {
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
