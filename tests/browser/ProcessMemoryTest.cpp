/*
 * Checks two process helpers on live processes: the resident memory reading must follow what this
 * process touches, and only a descendant of this process may be ended. A short-lived sleep serves
 * as the child.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <vector>

#include "page/ProcessMemory.h"

namespace vistrel {
namespace {

TEST(ProcessMemory, ResidentMemoryOfThisProcessGrowsWithWhatItTouches) {
  const qint64 before = ResidentKilobytes(getpid());
  ASSERT_GT(before, 0);
  std::vector<char> block(64 << 20, 1);               // filled, so every page is resident
  asm volatile("" : : "r"(block.data()) : "memory");  // and filled before the reading
  // 64 MiB are touched but only 60 MiB, 61440 kilobytes, are demanded, which leaves room for other
  // pages to be released between the readings.
  EXPECT_GE(ResidentKilobytes(getpid()), before + (60 << 10));
  EXPECT_EQ(ResidentKilobytes(0), -1);
  EXPECT_EQ(ResidentKilobytes(-5), -1);
}

TEST(ProcessMemory, OnlyOwnChildrenAreEnded) {
  EXPECT_FALSE(IsOwnDescendant(1));
  EXPECT_FALSE(IsOwnDescendant(getpid()));
  EXPECT_FALSE(IsOwnDescendant(getppid()));
  EXPECT_FALSE(EndOwnProcess(getppid()));

  QProcess child;
  child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(child.waitForStarted());
  EXPECT_TRUE(IsOwnDescendant(child.processId()));
  EXPECT_TRUE(EndOwnProcess(child.processId()));
  ASSERT_TRUE(child.waitForFinished(5000));
  // CrashExit shows that the child was ended by a signal and did not run out its 30 seconds.
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  EXPECT_FALSE(EndOwnProcess(child.processId())) << "gone, and reaped";
}

}  // namespace
}  // namespace vistrel
