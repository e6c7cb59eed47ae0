#pragma once

#include <QtGlobal>

namespace vistrel {

// The pages whose load ended within a stretch of time; those that failed at once (a server's
// error, an unknown name) are not counted.
struct TPagesEnded {
  int Loaded = 0;
  int OutOfTime = 0;  // ended by their time-out, or given up as not responding
};

// What the run's whole process tree did over one stretch of time.
struct TLoadSample {
  qint64 IntervalMs = 0;
  double CpuShare = 0;  // CPU time of the tree over the interval, as a share of every core: 0..1
  qint64 MemoryMb = 0;  // proportional set size of the tree at the end of the interval
  TPagesEnded Pages;
};

// How many pages a run loads at once when the user leaves it to the run. It starts from the
// number of cores and climbs while the CPU has headroom and the lanes added raise the pages
// loaded per minute (far-away or slow sites keep the CPU idle while they answer); it takes a
// lane away when the CPU is saturated, or when more pages run out of time than load, and the
// pages loaded per minute hold without it; it undoes a step that did not pay, and sheds lanes as
// soon as memory nears the budget. Only loaded pages count: a page that runs into its time-out
// ends on the clock, so lanes of pages starved into their time-outs would seem to pay. Pages
// that fail at once (a list of dead sites) say nothing of the machine and take no lane away.
// The count stays within 1..kMaxLanes and, from what a lane has been seen to take, within the
// memory budget.
class TLaneController {
 public:
  static constexpr int kMaxLanes = 32;

  TLaneController(int cores, qint64 memoryBudgetMb);

  int Lanes() const { return lanes_; }
  // Takes the next sample; returns the lanes to run from now on.
  int Feed(const TLoadSample& sample);

 private:
  enum class TStep { None, Added, Removed };

  void Judge();
  bool UndoneTrial(double rate);
  void Try(int lanes, double rate);
  int LanesMemoryAllows() const;
  void SetLanes(int lanes, TStep step);

  const qint64 budgetMb_;
  int lanes_;
  // The stretch judged next: it ends once long enough and each lane has ended two pages.
  qint64 windowMs_ = 0;
  double cpuMs_ = 0;  // CPU share times milliseconds, summed
  TPagesEnded pages_;
  double megabytesPerLane_ = 0;   // the most a lane has been seen to take, the run's share in it
  TStep lastStep_ = TStep::None;  // a step on trial: judged by the stretch after it
  int lanesBefore_ = 1;           // the lanes and their pages per minute before that step
  double rateBefore_ = 0;
  int holdWindows_ = 0;  // stretches to wait before the next step
  int backOff_ = 1;      // grows each time a step is undone
};

}  // namespace vistrel
