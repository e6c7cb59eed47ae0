#include <gtest/gtest.h>

#include "cli/Progress.h"

namespace vistrel {
namespace {

TEST(ProgressTest, LineShowsCountsRateAndTimeLeft) {
  const struct {
    TProgressCounts Counts;
    const char* Line;
  } cases[] = {
      {{0, 50, 0, 0, 0}, "0/50 good 0 failed 0 0.0/s ETA -:--:--"},
      {{12, 50, 10, 2, 8000}, "12/50 good 10 failed 2 1.5/s ETA 0:00:25"},
      {{12, 50, 10, 2, 8000, 4}, "12/50 good 10 failed 2 1.5/s ETA 0:00:25 lanes 4"},
      {{50, 50, 48, 2, 62000}, "50/50 good 48 failed 2 0.8/s ETA 0:00:00"},
      // A first entry at once: no division by zero, a rate from one millisecond.
      {{1, 3, 1, 0, 0}, "1/3 good 1 failed 0 1000.0/s ETA 0:00:00"},
      {{1, 1000000, 0, 1, 3600000}, "1/1000000 good 0 failed 1 0.0/s ETA 1193:02:47"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressLine(c.Counts), QLatin1String(c.Line));
  }
  EXPECT_EQ(LiveProgressLine({1, 2, 1, 0, 1000}),
            QStringLiteral("\r1/2 good 1 failed 0 1.0/s ETA 0:00:01\x1b[K"));
}

TEST(ProgressTest, SummaryTellsAnInterruptedRun) {
  EXPECT_EQ(SummaryLine({50, 50, 48, 2, 62000}, false),
            "50 entries: 48 good, 2 failed in 0:01:02 (0.8/s)");
  EXPECT_EQ(SummaryLine({12, 50, 12, 0, 6000}, true),
            "Interrupted after 12 of 50 entries: 12 good, 0 failed in 0:00:06 (2.0/s)");
}

}  // namespace
}  // namespace vistrel
