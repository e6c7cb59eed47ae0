#pragma once

#include <QProcessEnvironment>

namespace vistrel {

// The variables the engine reads at start-up, given the process's own: Chromium makes no calls
// of its own (updates, metrics, first-run), its logging is quiet, a page's script heap is bounded, and the sandbox is off only
// for root (where Chromium refuses to start with it).
// Flags already in QTWEBENGINE_CHROMIUM_FLAGS come after the program's, so the user's win;
// logging rules likewise. Host names resolve as the system resolves them. The engine's children
// start from our own helper process unless the user names another.
QProcessEnvironment EngineEnvironment(const QProcessEnvironment& current, bool isRoot);

// Applies EngineEnvironment to this process, removes the temporary folders that runs now gone
// left behind, and sets a private runtime folder of this process (removed when it ends) when the
// session has none; call before the QApplication is made.
void PrepareEngineEnvironment();

}  // namespace vistrel
