#include "run/LaneController.h"

#include <algorithm>
#include <cmath>

namespace vistrel {
namespace {

// A stretch is judged once it lasted this long and ended kPagesPerLane pages per lane, or once
// it lasted the longest: a few pages are too few to tell one rate from another.
constexpr qint64 kWindowMs = 3000;
constexpr qint64 kLongestWindowMs = 20000;
constexpr int kPagesPerLane = 2;
// Below this share of the cores there is room for another lane; at or above the saturated
// share one is taken away. The band between keeps the count from swinging. On few cores a lane
// is a large share: pages that wait part of their time leave three lanes of two cores near
// three quarters busy, so the room for a fourth is counted up to the band.
constexpr double kHeadroom = 0.85;
constexpr double kSaturated = 0.95;
// Lanes added must raise the pages loaded per minute by at least this part of what as many
// average lanes bring; a lane taken away must not lower them by as much.
constexpr double kWorthwhilePart = 0.5;
// Lanes are added a quarter of the count at a time, so that a slow list reaches many soon, and
// taken away as fast while pages run into their time-outs.
constexpr int kAddedPart = 4;
// Memory: lanes are added only while the estimate stays below this share of the budget, and
// taken away as soon as the tree passes the higher one.
constexpr double kAddBelow = 0.8;
constexpr double kShedAbove = 0.9;
constexpr int kLongestBackOff = 8;

}  // namespace

TLaneController::TLaneController(int cores, qint64 memoryBudgetMb)
    : budgetMb_(std::max<qint64>(memoryBudgetMb, 1)), lanes_(std::clamp(cores, 1, kMaxLanes)) {}

int TLaneController::Feed(const TLoadSample& sample) {
  windowMs_ += std::max<qint64>(sample.IntervalMs, 0);
  cpuMs_ += std::clamp(sample.CpuShare, 0.0, 1.0) * static_cast<double>(sample.IntervalMs);
  pages_.Loaded += std::max(sample.Pages.Loaded, 0);
  pages_.OutOfTime += std::max(sample.Pages.OutOfTime, 0);
  megabytesPerLane_ = std::max(megabytesPerLane_, static_cast<double>(sample.MemoryMb) / lanes_);
  // Memory does not wait for the stretch to end.
  if (static_cast<double>(sample.MemoryMb) >= kShedAbove * static_cast<double>(budgetMb_)) {
    SetLanes(std::min(lanes_ - 1, LanesMemoryAllows()), TStep::None);
    holdWindows_ = backOff_;
    return lanes_;
  }
  if (windowMs_ >= kLongestWindowMs ||
      (windowMs_ >= kWindowMs && pages_.Loaded + pages_.OutOfTime >= kPagesPerLane * lanes_))
    Judge();
  return lanes_;
}

void TLaneController::Judge() {
  const double rate = static_cast<double>(pages_.Loaded) * 60000.0 / static_cast<double>(windowMs_);
  const double cpu = cpuMs_ / static_cast<double>(windowMs_);
  if (UndoneTrial(rate)) return;
  if (holdWindows_ > 0) {
    --holdWindows_;
    SetLanes(lanes_, TStep::None);
  } else if (pages_.OutOfTime > pages_.Loaded && lanes_ > 1) {
    Try(lanes_ - std::max(1, lanes_ / kAddedPart), rate);
  } else if (cpu >= kSaturated && lanes_ > 1) {
    Try(lanes_ - 1, rate);
  } else if (cpu < kHeadroom && lanes_ < LanesMemoryAllows()) {
    Try(std::min(lanes_ + std::max(1, lanes_ / kAddedPart), LanesMemoryAllows()), rate);
  } else {
    SetLanes(lanes_, TStep::None);
  }
}

// A lane added must raise the pages loaded per minute and a lane taken away must not lower
// them; a step that failed is undone and the next try waits longer.
bool TLaneController::UndoneTrial(double rate) {
  const double change = std::abs(lanes_ - lanesBefore_);
  const double worthwhile = rateBefore_ * kWorthwhilePart * change / lanesBefore_;
  const bool failed = (lastStep_ == TStep::Added &&
                       (rate <= rateBefore_ || rate < rateBefore_ + worthwhile)) ||
                      (lastStep_ == TStep::Removed && rate < rateBefore_ - worthwhile &&
                       lanesBefore_ <= LanesMemoryAllows());
  if (!failed) {
    if (lastStep_ != TStep::None) backOff_ = 1;
    return false;
  }
  SetLanes(lanesBefore_, TStep::None);
  backOff_ = std::min(backOff_ * 2, kLongestBackOff);
  holdWindows_ = backOff_;
  return true;
}

void TLaneController::Try(int lanes, double rate) {
  rateBefore_ = rate;
  lanesBefore_ = lanes_;
  SetLanes(lanes, lanes > lanes_ ? TStep::Added : TStep::Removed);
}

// Lanes whose estimated memory stays below the share of the budget lanes are added within.
int TLaneController::LanesMemoryAllows() const {
  if (megabytesPerLane_ <= 0) return kMaxLanes;
  const double lanes = kAddBelow * static_cast<double>(budgetMb_) / megabytesPerLane_;
  return std::clamp(static_cast<int>(std::floor(lanes)), 1, kMaxLanes);
}

// Every change of the count starts a new stretch, so that each is judged on its own pages.
void TLaneController::SetLanes(int lanes, TStep step) {
  lanes_ = std::clamp(lanes, 1, kMaxLanes);
  lastStep_ = step;
  windowMs_ = 0;
  cpuMs_ = 0;
  pages_ = {};
}

}  // namespace vistrel
