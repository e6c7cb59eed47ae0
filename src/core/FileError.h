#pragma once

#include <QFileDevice>
#include <QString>
#include <QStringView>
#include <stdexcept>

namespace vistrel {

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

}  // namespace vistrel
