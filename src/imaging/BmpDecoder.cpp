// BMP decoding through Qt's image reader, forced to the BMP format whatever the data looks like.
// The size in the header is checked against the limit before the pixels are read.

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "imaging/CodecSupport.h"
#include "imaging/Decoders.h"
#include "imaging/QtImage.h"

namespace vistrel {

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
  const QImage image = reader.read();
  if (image.isNull()) ThrowImageError("read", "BMP", sourceName, reader.errorString());
  return FromQImage(image);
}

TBitmap DecodeBmpFile(const QString& fileName) {
  return DecodeBmpData(AsBytes(ReadImageFile(fileName)), fileName);
}

}  // namespace vistrel
