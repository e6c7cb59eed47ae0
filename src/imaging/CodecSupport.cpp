#include "imaging/CodecSupport.h"

#include <QFile>
#include <QSaveFile>
#include <stdexcept>

#include "core/FileError.h"
#include "imaging/Decoders.h"

namespace vistrel {

QByteArray ReadImageFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    ThrowFileError(u"Cannot open file", fileName, file.errorString());
  }
  // A pipe or device has no size to check, and could go on for ever.
  if (file.isSequential())
    ThrowFileError(u"Cannot open file", fileName, QStringLiteral("Not a regular file"));
  if (file.size() > kMaxImageFileBytes) {
    ThrowFileError(u"Cannot open file", fileName,
                   QStringLiteral("The file is larger than %1 MB").arg(kMaxImageFileBytes >> 20));
  }
  QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    ThrowFileError(u"Cannot read file", fileName, file.errorString());
  }
  return data;
}

void WriteImageFile(const QString& fileName, std::span<const std::uint8_t> data) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    ThrowFileError(u"Cannot create file", fileName, file.errorString());
  }
  const auto size = static_cast<qint64>(data.size());
  if (file.write(reinterpret_cast<const char*>(data.data()), size) != size || !file.commit()) {
    ThrowFileError(u"Cannot write file", fileName, file.errorString());
  }
}

std::span<const std::uint8_t> AsBytes(const QByteArray& data) {
  return {reinterpret_cast<const std::uint8_t*>(data.constData()),
          static_cast<std::size_t>(data.size())};
}

bool AppendBytes(std::vector<std::uint8_t>& output, const std::uint8_t* bytes,
                 std::size_t count) noexcept {
  try {
    output.insert(output.end(), bytes, bytes + count);
    return true;
  } catch (...) {
    return false;
  }
}

void ThrowImageError(const char* action, const char* format, const QString& source,
                     const QString& reason) {
  const QString named = source.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(source);
  throw std::runtime_error(QStringLiteral("Cannot %1 %2 image%3: %4")
                               .arg(QLatin1String(action), QLatin1String(format), named, reason)
                               .toStdString());
}

void CheckDecodedSize(std::int64_t width, std::int64_t height, const char* format,
                      const QString& source) {
  if (width > kMaxDecodedSide || height > kMaxDecodedSide || width * height > kMaxDecodedPixels) {
    ThrowImageError("read", format, source,
                    QStringLiteral("the picture is %1 x %2 pixels; at most %3 pixels a side and "
                                   "%4 pixels in all are accepted")
                        .arg(width)
                        .arg(height)
                        .arg(kMaxDecodedSide)
                        .arg(kMaxDecodedPixels));
  }
}

}  // namespace vistrel
