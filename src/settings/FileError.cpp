/*
 * Turns a failed file's name and its latest error text into an exception.
 */
#include "settings/FileError.h"

#include <stdexcept>

namespace vistrel {

void ThrowFileError(QStringView what, const QFileDevice& file) {
  throw std::runtime_error(
      QStringLiteral("%1 \"%2\". %3").arg(what, file.fileName(), file.errorString()).toStdString());
}

}  // namespace vistrel
