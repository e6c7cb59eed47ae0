#include "run/ProcessTreeLoad.h"

#include <unistd.h>

#include <QThread>
#include <algorithm>

#include "page/ProcessMemory.h"

namespace vistrel {
namespace {

// What is left for the rest of the machine; also the budget when the system does not say.
constexpr qint64 kBudgetShare = 2;
constexpr qint64 kBudgetWhenUnknownMb = 1024;
// Reading the proportional set size walks every page table of the tree, which costs a page's
// drawing time when done every second; memory grows slowly, so it is read every few samples.
constexpr int kSamplesPerMemoryRead = 5;

}  // namespace

TProcessTreeLoad::TProcessTreeLoad() {
  clock_.start();
  Sample({});
}

int TProcessTreeLoad::Cores() { return std::max(QThread::idealThreadCount(), 1); }

TLoadSample TProcessTreeLoad::Sample(TPagesEnded pages) {
  TLoadSample sample;
  sample.Pages = pages;
  sample.IntervalMs = clock_.restart();
  QList<qint64> tree = DescendantsOf(getpid());
  tree << getpid();
  QHash<qint64, qint64> cpuMs;
  qint64 usedMs = 0;
  qint64 kilobytes = 0;
  // The first sample after the start reads it, then every few.
  const bool readMemory = samples_++ % kSamplesPerMemoryRead == 1;
  for (const qint64 pid : tree) {
    const qint64 cpu = CpuMilliseconds(pid);
    if (cpu < 0) continue;
    cpuMs.insert(pid, cpu);
    // A process new since the last sample used all its time within the interval.
    usedMs += std::max<qint64>(cpu - cpuMs_.value(pid, 0), 0);
    if (readMemory) kilobytes += std::max<qint64>(ProportionalKilobytes(pid), 0);
  }
  cpuMs_ = std::move(cpuMs);
  if (readMemory) memoryMb_ = kilobytes / 1024;
  sample.MemoryMb = memoryMb_;
  if (sample.IntervalMs > 0)
    sample.CpuShare =
        static_cast<double>(usedMs) / static_cast<double>(sample.IntervalMs * Cores());
  return sample;
}

qint64 DefaultMemoryBudgetMb() {
  const qint64 available = AvailableMemoryMb();
  return available > 0 ? available / kBudgetShare : kBudgetWhenUnknownMb;
}

}  // namespace vistrel
