#include "chromium/RendererMemoryWatch.h"

#include <utility>

#include "page/ProcessMemory.h"
#include "chromium/ChromiumProtocol.h"

namespace vistrel {

namespace {

// A renderer can grow by over a gigabyte a second; a tenth of that is what it may overshoot.
constexpr int kMemoryWatchMs = 100;
// A renderer's end reported this soon after it was ended for its memory was that end.
constexpr qint64 kMemoryEndReportedWithinMs = 3000;

}  // namespace

TRendererMemoryWatch::TRendererMemoryWatch(std::function<qint64()> browserPid)
    : browserPid_(std::move(browserPid)) {
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Check(); });
  timer_.start(kMemoryWatchMs);
}

void TRendererMemoryWatch::Check() {
  const qint64 browser = browserPid_();
  if (limitMb_ <= 0 || browser <= 0) return;
  for (const qint64 pid : DescendantsOf(browser)) {
    if (IsRendererProcess(pid) && EndOverMemoryLimit(pid, limitMb_)) endedForMemory_.start();
  }
}

QString TRendererMemoryWatch::CrashReason(const QString& status) {
  if (endedForMemory_.isValid() && endedForMemory_.elapsed() < kMemoryEndReportedWithinMs) {
    endedForMemory_.invalidate();
    return QStringLiteral("memory limit");
  }
  return CrashText(status);
}

}  // namespace vistrel
