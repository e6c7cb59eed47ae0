#pragma once

#include <QProcessEnvironment>

namespace vistrel {

// Whether Qt would find no display to show windows on: neither an X nor a Wayland display, and
// no platform chosen by the user.
bool NeedsOffscreenPlatform(const QProcessEnvironment& environment);

// Picks the offscreen platform when there is no display, so that the program runs instead of
// aborting; call before the QApplication is made.
void ChoosePlatform();

// The engine's start-up dump and the platform's per-window notices drown the program's own
// messages; they are dropped unless VISTREL_ENGINE_LOG is set to a non-empty value.
void SilenceEngineNoise();

// Tells the built-in engine's pages that their reader prefers reduced motion, so that carousels
// and the like do not start; the user's own engine flags are kept. Call before the engine starts.
void AskForReducedMotion();

// Tells the built-in engine's pages that their reader prefers a dark colour scheme, the same way.
void AskForDarkScheme();

// Keeps freed capture bitmaps in the heap, not handed back to the kernel and refaulted per page.
void KeepCaptureMemory();

}  // namespace vistrel
