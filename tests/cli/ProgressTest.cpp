#include <gtest/gtest.h>

#include "cli/Progress.h"

namespace vistrel {
namespace {

TEST(ProgressTest, LineShowsCountsRateAndTimeLeft) {
  const struct {
    TProgressCounts Counts;
    const char* Line;
  } cases[] = {
      {{0, 50, 0, 0, 0, 0}, "0/50 good 0 failed 0 skipped 0 0.0/s ETA -:--:--"},
      {{12, 50, 9, 2, 1, 8000}, "12/50 good 9 failed 2 skipped 1 1.4/s ETA 0:00:27"},
      // Resumed: what was skipped or carried forward took no time and tells nothing of the pace.
      {{5, 10, 0, 0, 5, 1}, "5/10 good 0 failed 0 skipped 5 0.0/s ETA -:--:--"},
      {{50, 50, 48, 2, 0, 62000}, "50/50 good 48 failed 2 skipped 0 0.8/s ETA 0:00:00"},
      {{12, 50, 9, 2, 1, 8000, 4}, "12/50 good 9 failed 2 skipped 1 1.4/s ETA 0:00:27 lanes 4"},
      // A first entry at once: no division by zero, a rate from one millisecond.
      {{1, 3, 1, 0, 0, 0}, "1/3 good 1 failed 0 skipped 0 1000.0/s ETA 0:00:00"},
      {{1, 1000000, 0, 1, 0, 3600000}, "1/1000000 good 0 failed 1 skipped 0 0.0/s ETA 1193:02:47"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressLine(c.Counts), QLatin1String(c.Line));
  }
  EXPECT_EQ(LiveProgressLine({1, 2, 1, 0, 0, 1000}),
            QStringLiteral("\r1/2 good 1 failed 0 skipped 0 1.0/s ETA 0:00:01\x1b[K"));
}

TEST(ProgressTest, SummaryTellsAnInterruptedRun) {
  EXPECT_EQ(SummaryLine({50, 50, 44, 2, 4, 62000}, false),
            "50 entries: 44 good, 2 failed, 4 skipped in 0:01:02 (0.7/s)");
  EXPECT_EQ(SummaryLine({12, 50, 12, 0, 0, 6000}, true),
            "Interrupted after 12 of 50 entries: 12 good, 0 failed, 0 skipped in 0:00:06 (2.0/s)");
}

TEST(ProgressTest, FailuresAreListedTenAtMostThenCounted) {
  EXPECT_EQ(FailuresText({}), "");
  QList<TFailure> failures;
  for (int line = 1; line <= 13; ++line)
    failures.append({line, QStringLiteral("http://h/%1").arg(line), "Failed: 404"});
  const QStringList lines = FailuresText(failures).split('\n');
  ASSERT_EQ(lines.size(), 13);  // the heading, ten entries, the rest counted, the last line end
  EXPECT_EQ(lines[0], "Failed:");
  EXPECT_EQ(lines[1], "  line 1: http://h/1 (Failed: 404)");
  EXPECT_EQ(lines[10], "  line 10: http://h/10 (Failed: 404)");
  EXPECT_EQ(lines[11], "  and 3 more");
  EXPECT_EQ(FailuresText(failures.first(1)), "Failed:\n  line 1: http://h/1 (Failed: 404)\n");
}

}  // namespace
}  // namespace vistrel
