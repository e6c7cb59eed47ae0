/*
 * Checks the timing rules of TMsgEvent on a fake wait system, so no real time passes. The tests
 * read and set its clock, queue wake-ups for it, and read back the slices and the pump flags it
 * was asked for. A wait runs as a loop of slices: after a wake-up it may end by a signal or the
 * time-out, and otherwise calls the check handler if its period has passed. Time-outs and checks
 * are therefore noticed at wake-ups, which is why many expected times lie past the round numbers.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "FakeWaitSystem.h"
#include "browser/MsgEvent.h"

namespace vistrel {
namespace {

using testing::FakeWaitSystem;

struct PeriodCase {
  quint32 period;
  quint32 timeout;
  // The period itself when it is between 1 and 500 ms, otherwise 500.
  quint32 expectedSlice;
  // Times of the handler calls, counted from the start of the wait.
  std::vector<qint64> expectedChecks;
};

void PrintTo(const PeriodCase& c, std::ostream* out) { *out << "period " << c.period; }

class MsgEventPeriod : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(MsgEventPeriod, SlicesAndCheckStateCalls) {
  const PeriodCase& c = GetParam();
  FakeWaitSystem system;
  TMsgEvent event(system);
  event.SetReCheckStateMilliseconds(c.period);
  const qint64 start = system.now;
  std::vector<qint64> checks;
  event.SetCheckStateEvent([&](TMsgEvent&) { checks.push_back(system.now - start); });

  EXPECT_EQ(event.MsgWaitFor(c.timeout), wrTimeout);

  for (quint32 slice : system.slices) EXPECT_EQ(slice, c.expectedSlice);
  EXPECT_EQ(checks, c.expectedChecks);
  EXPECT_EQ(event.WaitBeginTime(), start);
}

// With a period of 750 the slices stay at 500: the wake-up at 500 is too early, 1000 brings a
// call, 1500 is only 500 after it, and 2000 brings the next. The wake-up at 2500 is again too
// early, and 3000 is past the time-out of 2600.
INSTANTIATE_TEST_SUITE_P(
    Table, MsgEventPeriod,
    ::testing::Values(PeriodCase{0, 1500, 500, {}},                // no handler calls at all
                      PeriodCase{100, 350, 100, {100, 200, 300}},  // one call per slice
                      PeriodCase{750, 2600, 500, {1000, 2000}},    // first wake-up 750 ms on
                      PeriodCase{499, 1000, 499, {499, 998}},
                      PeriodCase{500, 1200, 500, {500, 1000}}));

// The time-out is looked at after a slice, so even a zero wait takes the full 500 ms when nothing
// wakes it.
TEST(MsgEvent, TimeoutZeroStillWaitsOneSlice) {
  FakeWaitSystem system;
  TMsgEvent event(system);
  const qint64 start = system.now;
  EXPECT_EQ(event.MsgWaitFor(0), wrTimeout);
  EXPECT_EQ(system.now - start, 500);
}

TEST(MsgEvent, AlreadySignalledReturnsWithoutCheckOrWake) {
  FakeWaitSystem system;
  // A start other than zero shows that the begin time is recorded even when the wait returns at
  // once.
  system.now = 42;
  TMsgEvent event(system);
  event.SetReCheckStateMilliseconds(100);
  int checks = 0;
  event.SetCheckStateEvent([&](TMsgEvent&) { ++checks; });
  event.SetEvent();

  EXPECT_EQ(event.MsgWaitFor(1000), wrSignaled);
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(system.slices.size(), 1u);
  EXPECT_EQ(event.WaitBeginTime(), 42);
  // Manual reset: the wait leaves it signalled.
  EXPECT_EQ(event.MsgWaitFor(1000), wrSignaled);
}

TEST(MsgEvent, AutoResetEventIsConsumedByTheWait) {
  FakeWaitSystem system;
  // Not manual reset, but signalled from the start: the first wait uses up the signal and the
  // second finds none.
  TMsgEvent event(false, true, system);
  EXPECT_EQ(event.MsgWaitFor(100), wrSignaled);
  EXPECT_EQ(event.MsgWaitFor(100), wrTimeout);
}

// At 100 ms both the time-out and the first check are due; the time-out is looked at first, so the
// handler is not called.
TEST(MsgEvent, TimeoutWinsOverADueCheck) {
  FakeWaitSystem system;
  TMsgEvent event(system);
  event.SetReCheckStateMilliseconds(100);
  int checks = 0;
  event.SetCheckStateEvent([&](TMsgEvent&) { ++checks; });
  EXPECT_EQ(event.MsgWaitFor(100), wrTimeout);
  EXPECT_EQ(checks, 0);
}

TEST(MsgEvent, HandlerThatSignalsEndsTheWaitOnTheNextPass) {
  FakeWaitSystem system;
  TMsgEvent event(system);
  event.SetReCheckStateMilliseconds(100);
  int checks = 0;
  event.SetCheckStateEvent([&](TMsgEvent& sender) {
    if (++checks == 3) sender.SetEvent();
  });
  const qint64 start = system.now;
  EXPECT_EQ(event.MsgWaitFor(INFINITE), wrSignaled);
  EXPECT_EQ(checks, 3);
  // Three checks at 100, 200 and 300 ms. The pass after the signal finds it without sleeping
  // another slice.
  EXPECT_EQ(system.now - start, 300);
}

TEST(MsgEvent, InfiniteNeverTimesOut) {
  FakeWaitSystem system;
  TMsgEvent event(system);
  event.SetReCheckStateMilliseconds(750);
  event.SetCheckStateEvent([&](TMsgEvent& sender) {
    // Lets about 2.8 hours pass on the fake clock before the handler signals, with the infinite
    // wait still running.
    if (system.now - sender.WaitBeginTime() > 10'000'000) sender.SetEvent();
  });
  EXPECT_EQ(event.MsgWaitFor(INFINITE), wrSignaled);
}

TEST(MsgEvent, InputWakeUpsDriveTheChecksBetweenSlices) {
  FakeWaitSystem system;
  TMsgEvent event(system);
  event.SetReCheckStateMilliseconds(100);
  const qint64 start = system.now;
  std::vector<qint64> checks;
  event.SetCheckStateEvent([&](TMsgEvent&) { checks.push_back(system.now - start); });
  // Events at 30, 60, 90, 120 ms; then whole slices.
  for (int i = 0; i < 4; ++i) system.wakes.push_back({30, TWaitSystem::wkInput});

  EXPECT_EQ(event.MsgWaitFor(300), wrTimeout);
  // The first call comes at the first wake-up at least 100 ms in; the next 100 ms after it.
  EXPECT_EQ(checks, (std::vector<qint64>{120, 220}));
  // The wake-up at 220 ms is below the time-out of 300, and the next slice ends at 320.
  EXPECT_EQ(system.now - start, 320);
}

TEST(MsgEvent, ReplacedHandlerTakesEffectAtTheNextCheck) {
  FakeWaitSystem system;
  TMsgEvent event(system);
  event.SetReCheckStateMilliseconds(100);
  int first = 0;
  int second = 0;
  event.SetCheckStateEvent([&](TMsgEvent& sender) {
    ++first;
    // The handler replaces itself while it is running. It is called at 100 ms, its successor at
    // 200 and 300, and at 400 the time-out of 350 ends the wait.
    sender.SetCheckStateEvent([&](TMsgEvent&) { ++second; });
  });
  EXPECT_EQ(event.MsgWaitFor(350), wrTimeout);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

TEST(MsgEvent, FailedSystemWaitIsAnErrorWithItsCode) {
  FakeWaitSystem system;
  system.errorCode = 6;
  // The failure comes at the first wake-up; the wait then stops at once and keeps the system's
  // code for LastError.
  system.wakes.push_back({0, TWaitSystem::wkFailed});
  TMsgEvent event(system);
  EXPECT_EQ(event.LastError(), 0u);
  EXPECT_EQ(event.MsgWaitFor(1000), wrError);
  EXPECT_EQ(event.LastError(), 6u);
}

// The wait does not swallow what a handler throws, so a caller must be ready for exceptions out of
// MsgWaitFor.
TEST(MsgEvent, HandlerExceptionReachesTheCaller) {
  FakeWaitSystem system;
  TMsgEvent event(system);
  event.SetReCheckStateMilliseconds(100);
  event.SetCheckStateEvent([](TMsgEvent&) { throw std::runtime_error("page gone"); });
  EXPECT_THROW(event.MsgWaitFor(1000), std::runtime_error);
}

TEST(MsgEvent, WaitFor2DoesNotPump) {
  FakeWaitSystem system;
  TMsgEvent event(system);
  EXPECT_EQ(event.WaitFor2(900), wrTimeout);
  // 900 ms take two slices of 500, both without dispatching events; MsgWaitFor on the same event
  // does dispatch them.
  EXPECT_EQ(system.pumped, (std::vector<bool>{false, false}));
  event.MsgWaitFor(0);
  EXPECT_TRUE(system.pumped.back());
}

// The order of the two times does not matter, so a clock that steps back does not give a negative
// time.
TEST(MsgEvent, ElapsedIsTheAbsoluteDifference) {
  EXPECT_EQ(MilliSecondsBetween(1000, 250), 750);
  EXPECT_EQ(MilliSecondsBetween(250, 1000), 750);
}

}  // namespace
}  // namespace vistrel
