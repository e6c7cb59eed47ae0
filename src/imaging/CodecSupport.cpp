/*
 * Reads whole files for the decoders and writes finished images for the encoders, and builds the
 * errors both sides raise. Reading checks kind and size before taking any content into memory.
 * Writing goes through a temporary file beside the target: create it, copy permissions, write,
 * flush, then rename, and a throw at any step before the rename lets the destructor remove it. The
 * remaining helpers give a byte view of a QByteArray, append without throwing, and refuse
 * oversized dimensions.
 */
#include "imaging/CodecSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <stdexcept>
#include <utility>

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
  // readAll has no failure result of its own and may return only part of the file, so the error
  // state is what tells.
  if (file.error() != QFileDevice::NoError) {
    ThrowFileError(u"Cannot read file", fileName, file.errorString());
  }
  return data;
}

namespace {

// Closes the descriptor and removes the temporary file unless the write got as far as renaming.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(const QString& target) {
    // The same folder as the target keeps both names on one file system, which rename needs.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).path());
    for (int attempt = 0; attempt < 100 && FDescriptor < 0; ++attempt) {
      FPath = folder + "/.vistrel-" +
              QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
      FDescriptor = ::open(FPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      // O_EXCL makes a taken name fail with EEXIST, and only that is worth another random name. If
      // the constructor throws, the destructor does not run, so a file of that name owned by
      // someone else is not unlinked.
      if (FDescriptor < 0 && errno != EEXIST) break;
    }
    if (FDescriptor < 0) ThrowSystemFileError(u"Cannot create file", target, errno);
  }
  ~TTemporaryFile() {
    if (FDescriptor >= 0) ::close(FDescriptor);
    if (!FPath.isEmpty()) ::unlink(FPath.constData());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  int Descriptor() const { return FDescriptor; }

  // Closes the file and puts it in the target's place; false with errno set on failure.
  bool RenameTo(const QByteArray& target) {
    // The descriptor is given up before closing, so the destructor cannot close the number again,
    // even when close fails.
    const int descriptor = std::exchange(FDescriptor, -1);
    if (::close(descriptor) != 0 || ::rename(FPath.constData(), target.constData()) != 0) {
      return false;
    }
    // An empty path tells the destructor that nothing is left to remove; after a failed rename the
    // path stays and the file is unlinked.
    FPath.clear();
    return true;
  }

 private:
  QByteArray FPath;
  int FDescriptor = -1;
};

}  // namespace

void WriteImageFile(const QString& fileName, std::span<const std::uint8_t> data) {
  const QByteArray target = QFile::encodeName(fileName);
  TTemporaryFile file(fileName);
  // A file that is replaced keeps its permissions.
  struct stat existing;
  if (::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ::fchmod(file.Descriptor(), existing.st_mode & 07777);
  }
  WriteAllBytes(file.Descriptor(), data, fileName);
  // Some file systems report a full disk only when the data reaches it.
  if (::fdatasync(file.Descriptor()) != 0 && errno != EINVAL) {
    ThrowSystemFileError(u"Cannot write file", fileName, errno);
  }
  if (!file.RenameTo(target)) ThrowSystemFileError(u"Cannot write file", fileName, errno);
}

void WriteAllBytes(int descriptor, std::span<const std::uint8_t> data, const QString& fileName) {
  while (!data.empty()) {
    // One write may take only part of the data: if 4 of 10 bytes go out, the next pass starts at
    // the fifth with 6 left.
    const ssize_t written = ::write(descriptor, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    // A result of 0 sets no errno, so EIO stands in for it and the loop cannot spin without
    // progress.
    if (written <= 0)
      ThrowSystemFileError(u"Cannot write file", fileName, written < 0 ? errno : EIO);
    data = data.subspan(static_cast<std::size_t>(written));
  }
}

// The view owns nothing: the array must outlive it and stay unmodified.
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
  // All four values go into one arg call, so a "%4" inside a file name is not taken for a
  // placeholder.
  throw std::runtime_error(QStringLiteral("Cannot %1 %2 image%3: %4")
                               .arg(QLatin1String(action), QLatin1String(format), named, reason)
                               .toStdString());
}

void CheckDecodedSize(std::int64_t width, std::int64_t height, const char* format,
                      const QString& source) {
  // Both limits matter: 16384 x 2048 is exactly 2^25 pixels and passes, while 16384 x 16384 has
  // legal sides but too many pixels.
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
