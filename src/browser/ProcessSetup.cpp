/*
 * Prepares process-wide settings: environment variables read by Qt and its web engine at their
 * start, the Qt message handler, and malloc's thresholds. The message filter drops known start-up
 * lines and hands the rest to the handler that was there before it.
 */
#include "browser/ProcessSetup.h"

#include <malloc.h>

#include <QtGlobal>
#include <cstdio>

namespace vistrel {

namespace {

QtMessageHandler qtHandler = nullptr;

// What the engine says at every start (sandbox, graphics) and the offscreen platform for every
// window it cannot resize the way a desktop would.
bool IsEngineNoise(const QMessageLogContext& context, const QString& message) {
  static const QLatin1String kNoise[] = {QLatin1String("This plugin does not support"),
                                         QLatin1String("Sandboxing disabled by user"),
                                         QLatin1String("WebEngineContext used before"),
                                         QLatin1String("No suitable graphics backend found")};
  // A message without a category is judged by its text alone.
  const QLatin1String category(context.category != nullptr ? context.category : "");
  if (category.startsWith(QLatin1String("qt.webenginecontext"))) return true;
  for (const QLatin1String& noise : kNoise)
    if (message.startsWith(noise)) return true;
  return false;
}

void FilterEngineNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Fatal messages pass even when they match, since the program ends after them and the reason
  // would be lost.
  if (type != QtFatalMsg && IsEngineNoise(context, message)) return;
  if (qtHandler != nullptr) {
    qtHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
  }
}

}  // namespace

// A variable that is set but empty counts as not set.
bool NeedsOffscreenPlatform(const QProcessEnvironment& environment) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (!environment.value(QLatin1String(name)).isEmpty()) return false;
  return true;
}

void ChoosePlatform() {
  if (NeedsOffscreenPlatform(QProcessEnvironment::systemEnvironment()))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Call at most once: a second call would get FilterEngineNoise back as the previous handler, and
// it would then call itself without end.
void SilenceEngineNoise() {
  if (!qEnvironmentVariableIsEmpty("VISTREL_ENGINE_LOG")) return;
  qtHandler = qInstallMessageHandler(FilterEngineNoise);
}

namespace {

// Adds flag to the engine's flags, after the user's own.
void AddEngineFlag(const QByteArray& flag) {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  // Repeated calls add a flag once; with "--a" already there, the dark scheme gives "--a
  // --force-dark-mode".
  if (flags.contains(flag)) return;
  if (!flags.isEmpty()) flags += ' ';
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + flag);
}

}  // namespace

void AskForReducedMotion() { AddEngineFlag(QByteArrayLiteral("--force-prefers-reduced-motion")); }

void AskForDarkScheme() { AddEngineFlag(QByteArrayLiteral("--force-dark-mode")); }

// Blocks below 32 MiB come from the heap instead of a mapping of their own that is unmapped when
// freed, and the top of the heap is trimmed only when more than 256 MiB there is free.
void KeepCaptureMemory() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace vistrel
