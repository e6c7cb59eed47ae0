/*
 * Checks an output folder before use: nullopt means it is ready, a string is the error message.
 */
#include "run/OutputFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

namespace vistrel {

std::optional<QString> PrepareOutputFolder(const QString& folder) {
  const auto error = [&](QStringView what, const QString& reason) {
    return QStringLiteral("%1 \"%2\". %3").arg(what, folder, reason);
  };
  std::error_code failure;
  std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), failure);
  // The returned bool would not do: it is also false when the folder already exists.
  if (failure)
    return error(u"Cannot create output folder", QString::fromStdString(failure.message()));
  // Gets a unique name, so it overwrites nothing, and is deleted on return.
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".vistrel-probe-XXXXXX")));
  if (!probe.open()) return error(u"Cannot write into output folder", probe.errorString());
  return std::nullopt;
}

}  // namespace vistrel
