#pragma once

#include <QString>
#include <optional>

namespace vistrel {

// Creates the output folder with its parents when missing and proves it writable by creating a
// file in it. The error names the folder and the reason.
std::optional<QString> PrepareOutputFolder(const QString& folder);

}  // namespace vistrel
