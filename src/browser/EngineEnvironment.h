#pragma once

namespace vistrel {

// Sets the process environment the engine reads at start-up; call before the QApplication is
// made. Every host name but 127.0.0.1 and localhost resolves to nothing, Chromium makes no calls
// of its own (updates, metrics, first-run), its logging is quiet, the sandbox is off only for
// root (where Chromium refuses to start with it), and a private runtime folder is set when the
// session has none. A page's script heap is bounded. Flags already in QTWEBENGINE_CHROMIUM_FLAGS
// are kept, and win over ours.
void PrepareEngineEnvironment();

}  // namespace vistrel
