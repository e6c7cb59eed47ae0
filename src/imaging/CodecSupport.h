#pragma once

// What the codecs share: whole-file reading and safe writing, and their error texts.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace vistrel {

// The whole of an image file; a missing, unreadable or oversized file raises std::runtime_error.
QByteArray ReadImageFile(const QString& fileName);

// Writes through a temporary file that replaces fileName only when complete, so a failure
// leaves no partial file. Raises TFileError (settings/FileError.h) naming the file, with the
// system's error number and message ("No space left on device", "File name too long").
void WriteImageFile(const QString& fileName, std::span<const std::uint8_t> data);

// Writes all of data to an open file descriptor, raising TFileError naming fileName.
void WriteAllBytes(int descriptor, std::span<const std::uint8_t> data, const QString& fileName);

std::span<const std::uint8_t> AsBytes(const QByteArray& data);

// Appends for the encoders' output callbacks, which must not throw through the C libraries:
// false when memory ran out.
bool AppendBytes(std::vector<std::uint8_t>& output, const std::uint8_t* bytes,
                 std::size_t count) noexcept;

// Raises std::runtime_error "Cannot <action> <format> image "<source>": <reason>"; an empty
// source is left out of the text.
[[noreturn]] void ThrowImageError(const char* action, const char* format, const QString& source,
                                  const QString& reason);

// Refuses a picture beyond kMaxDecodedSide or kMaxDecodedPixels before memory is taken for it.
void CheckDecodedSize(std::int64_t width, std::int64_t height, const char* format,
                      const QString& source);

}  // namespace vistrel
