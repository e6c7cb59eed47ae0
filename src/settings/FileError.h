#pragma once

#include <QFileDevice>
#include <QStringView>

namespace vistrel {

// Raises std::runtime_error with "<what> "<file name>". <reason>", e.g.
// Cannot open file "/home/u/domains.txt". No such file or directory
[[noreturn]] void ThrowFileError(QStringView what, const QFileDevice& file);

}  // namespace vistrel
