#pragma once

#include <QFileDevice>
#include <QString>
#include <QStringView>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vistrel {

// A file error that keeps the system's error number, so that the caller can tell a fault of one
// file (its name) from one of the folder or the disk.
class TFileError : public std::runtime_error {
 public:
  TFileError(const std::string& what, int systemError)
      : std::runtime_error(what), FSystemError(systemError) {}

  int SystemError() const { return FSystemError; }

 private:
  int FSystemError;
};

// Raises std::runtime_error with "<what> "<file name>". <reason>", e.g.
// Cannot open file "/home/u/domains.txt". No such file or directory
// Header-only, so every core library words its file errors alike without linking another.
[[noreturn]] inline void ThrowFileError(QStringView what, const QString& fileName,
                                        const QString& reason) {
  throw std::runtime_error(
      QStringLiteral("%1 \"%2\". %3").arg(what, fileName, reason).toStdString());
}

[[noreturn]] inline void ThrowFileError(QStringView what, const QFileDevice& file) {
  ThrowFileError(what, file.fileName(), file.errorString());
}

// The same with the system's own message for an errno value ("No space left on device"), as a
// TFileError.
[[noreturn]] inline void ThrowSystemFileError(QStringView what, const QString& fileName,
                                              int systemError) {
  throw TFileError(QStringLiteral("%1 \"%2\". %3")
                       .arg(what, fileName, QString::fromLocal8Bit(std::strerror(systemError)))
                       .toStdString(),
                   systemError);
}

}  // namespace vistrel
