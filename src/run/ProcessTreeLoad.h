#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QtGlobal>

#include "run/LaneController.h"

namespace vistrel {

// Measures this process and every process below it (the engine's browser, renderers, GPU and
// network processes): the CPU they used since the last sample and their memory now. Other
// programs' use of the machine does not count: a lane that no longer pays is taken back by the
// controller's trials, whoever keeps the cores busy.
class TProcessTreeLoad {
 public:
  TProcessTreeLoad();
  // What the tree did since the last call (since construction for the first), with the pages
  // that ended meanwhile.
  TLoadSample Sample(TPagesEnded pages);

  static int Cores();

 private:
  QElapsedTimer clock_;
  QHash<qint64, qint64> cpuMs_;  // the CPU time each process had at the last sample
  int samples_ = 0;
  qint64 memoryMb_ = 0;  // as last read
};

// The memory budget of a run given none: half of what the system could give at the start.
qint64 DefaultMemoryBudgetMb();

}  // namespace vistrel
