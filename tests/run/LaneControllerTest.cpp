// The lane controller over scripted machines: each gives the sample a second of running a given
// number of lanes would produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "run/LaneController.h"

namespace vistrel {
namespace {

using TMachine = std::function<TLoadSample(int lanes, int second)>;

// Pages that wait on far-away servers: each lane ends a page every 4 s and takes little CPU,
// so pages per minute grow with every lane.
TLoadSample LatencyBound(int lanes, int second) {
  const int pages = (lanes * (second + 1)) / 4 - (lanes * second) / 4;
  return {1000, 0.02 * lanes, 150 + 60 * qint64{lanes}, pages};
}

// Two cores that pages keep busy: past two lanes the pages per minute stay put and the CPU is
// full.
TLoadSample CpuBound(int lanes, int) {
  return {1000, std::min(1.0, 0.5 * lanes), 150 + 60 * qint64{lanes}, std::min(lanes, 2) * 2};
}

// Pages of a near server: each needs 0.75 s of one of two cores and waits 0.75 s besides (its
// requests, the quiet network), so lanes pay until about four keep both cores busy.
TLoadSample HalfWaiting(int lanes, int second) {
  const double perSecond = std::min(lanes / 1.5, 2 / 0.75);
  const int pages =
      static_cast<int>(perSecond * (second + 1)) - static_cast<int>(perSecond * second);
  return {1000, perSecond * 0.75 / 2, 150 + 60 * qint64{lanes}, pages};
}

// A server that answers so many pages a second whatever the lanes: the CPU idles, but lanes
// beyond the first bring nothing.
TLoadSample ServerBound(int lanes, int) {
  return {1000, 0.05 * lanes, 150 + 60 * qint64{lanes}, 2};
}

// Pages that wait on far-away servers until other programs take the cores, five minutes in:
// then a page gets so little CPU that past four lanes every one runs into its 10 s time-out,
// and up to four lanes load as many pages as one.
TLoadSample StarvedAfterFiveMinutes(int lanes, int second) {
  if (second < 300) return LatencyBound(lanes, second);
  const bool starved = lanes > 4;
  const double perSecond = starved ? lanes / 10.0 : 0.4;
  const int pages =
      static_cast<int>(perSecond * (second + 1)) - static_cast<int>(perSecond * second);
  TLoadSample sample{1000, 0.25, 150 + 60 * qint64{lanes}, {}};
  (starved ? sample.Pages.OutOfTime : sample.Pages.Loaded) = pages;
  return sample;
}

struct TRun {
  int first = 0;
  int last = 0;
  int most = 0;
  int fewest = TLaneController::kMaxLanes;
  qint64 mostMemoryMb = 0;
  std::vector<int> lanes;  // per second

  // The share of the seconds from `from` on that ran `count` lanes.
  double ShareAt(int count, std::size_t from = 0) const {
    const auto at =
        std::count(lanes.begin() + static_cast<std::ptrdiff_t>(from), lanes.end(), count);
    return static_cast<double>(at) / static_cast<double>(lanes.size() - from);
  }
  double ShareAtMost(int count, std::size_t from) const {
    const auto at = std::count_if(lanes.begin() + static_cast<std::ptrdiff_t>(from), lanes.end(),
                                  [count](int lanes) { return lanes <= count; });
    return static_cast<double>(at) / static_cast<double>(lanes.size() - from);
  }
};

TRun Drive(TLaneController& controller, const TMachine& machine, int seconds) {
  TRun run;
  run.first = controller.Lanes();
  for (int second = 0; second < seconds; ++second) {
    const TLoadSample sample = machine(controller.Lanes(), second);
    run.mostMemoryMb = std::max(run.mostMemoryMb, sample.MemoryMb);
    const int lanes = controller.Feed(sample);
    run.most = std::max(run.most, lanes);
    run.fewest = std::min(run.fewest, lanes);
    run.lanes.push_back(lanes);
  }
  run.last = controller.Lanes();
  return run;
}

TEST(LaneController, StartsFromTheCoresWithinOneToTheMost) {
  const struct {
    int cores;
    int lanes;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {8, 8}, {64, TLaneController::kMaxLanes}};
  for (const auto& c : cases) {
    EXPECT_EQ(TLaneController(c.cores, 100000).Lanes(), c.lanes) << c.cores << " cores";
  }
}

TEST(LaneController, AddsLanesWhilePagesWaitOnTheNetwork) {
  TLaneController controller(2, 100000);
  const TRun run = Drive(controller, LatencyBound, 600);
  EXPECT_EQ(run.last, TLaneController::kMaxLanes);
  EXPECT_EQ(run.most, TLaneController::kMaxLanes);
}

TEST(LaneController, ShedsLanesOnASaturatedCpu) {
  TLaneController controller(8, 100000);
  const TRun run = Drive(controller, CpuBound, 600);
  EXPECT_GE(run.fewest, 1);
  // Down to the two lanes that keep both cores busy: one alone halves the pages per minute.
  EXPECT_GT(run.ShareAt(2, 300), 0.75);
}

TEST(LaneController, FillsTheCoresWithPagesThatWaitPartOfTheirTime) {
  TLaneController controller(2, 100000);
  const TRun run = Drive(controller, HalfWaiting, 600);
  EXPECT_GT(run.ShareAt(4, 120), 0.75);
  EXPECT_LE(run.most, 5);
}

TEST(LaneController, TakesBackALaneThatBroughtNothing) {
  TLaneController controller(2, 100000);
  const TRun run = Drive(controller, ServerBound, 600);
  EXPECT_LE(run.most, 3);
  EXPECT_GT(run.ShareAt(2), 0.75);
}

// Pages ended by their time-out are no pages per minute: lanes that only add time-outs go.
TEST(LaneController, ShedsLanesWhosePagesRunIntoTheirTimeOut) {
  TLaneController controller(2, 100000);
  const TRun run = Drive(controller, StarvedAfterFiveMinutes, 900);
  EXPECT_GE(run.lanes[299], 8);
  EXPECT_LE(run.last, 5);
  EXPECT_GT(run.ShareAtMost(4, 600), 0.75);
}

TEST(LaneController, ShedsLanesNearTheMemoryBudget) {
  // 16 lanes of 60 MB on a budget of 1000 MB.
  TLaneController controller(16, 1000);
  const TRun run = Drive(controller, LatencyBound, 60);
  EXPECT_LT(run.last, 16);
  EXPECT_LE(150 + 60 * run.last, 1000);
}

TEST(LaneController, NeverGoesAboveTheBudgetOrTheMostLanes) {
  for (const qint64 budgetMb : {100, 400, 700, 1500, 3000, 100000}) {
    TLaneController controller(2, budgetMb);
    const TRun run = Drive(controller, LatencyBound, 900);
    EXPECT_LE(run.most, TLaneController::kMaxLanes) << budgetMb << " MB";
    EXPECT_GE(run.fewest, 1) << budgetMb << " MB";
    // One lane is the least a run can have, whatever it takes.
    if (budgetMb >= 150 + 60 * 2) {
      EXPECT_LE(run.mostMemoryMb, budgetMb) << budgetMb << " MB";
    }
  }
}

}  // namespace
}  // namespace vistrel
