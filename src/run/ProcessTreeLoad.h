#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QtGlobal>

#include "browser/ProcessMemory.h"
#include "run/LaneController.h"

namespace vistrel {

// Measures this process and every process below it (the engine's browser, renderers, GPU and
// network processes): the CPU they used since the last sample and their memory now. The CPU
// share is the machine's when others keep it busier than the tree does: headroom is what is
// left idle, whoever takes the rest.
class TProcessTreeLoad {
 public:
  TProcessTreeLoad();
  // What the tree did since the last call (since construction for the first), with the pages
  // that ended meanwhile.
  TLoadSample Sample(int pagesEnded);

  static int Cores();

 private:
  QElapsedTimer clock_;
  QHash<qint64, qint64> cpuMs_;  // the CPU time each process had at the last sample
  TMachineCpuTicks machine_;  // the machine's at the last sample
};

// The memory budget of a run given none: half of what the system could give at the start.
qint64 DefaultMemoryBudgetMb();

}  // namespace vistrel
