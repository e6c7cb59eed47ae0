#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vistrel {

// What "vistrel -h", "--help" or "--version" prints on standard output before any window, or
// display, is needed; nothing for every other command line, which opens the window. The argument
// after -config is a path and never an answer.
std::optional<QString> WindowCommandLineAnswer(const QStringList& arguments);

// Whether the command line asks for a run as soon as the window is up (-start).
bool StartsRun(const QStringList& arguments);

// What the program says on standard error when there is no display and nothing to run: a window
// no one can see would wait for ever.
QString NoDisplayText();

}  // namespace vistrel
