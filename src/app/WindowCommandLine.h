#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vistrel {

// What "vistrel -h", "--help" or "--version" prints on standard output before any window, or
// display, is needed; nothing for every other command line, which opens the window. The argument
// after -config is a path and never an answer.
std::optional<QString> WindowCommandLineAnswer(const QStringList& arguments);

}  // namespace vistrel
