// The memory budget of the pictures of a run: who goes at once, who waits, and in what order.
#include <gtest/gtest.h>

#include <QStringList>

#include "run/CaptureBudget.h"

namespace vistrel {
namespace {

class CaptureBudgetTest : public ::testing::Test {
 protected:
  // Asks for holder's bytes; the grant is noted as "holder".
  void Ask(int holder, qint64 bytes) {
    const auto grant = [this, holder] { granted << QString::number(holder); };
    if (budget.Ask(holder, bytes, grant)) grant();
  }

  TCaptureBudget budget{1000};
  QStringList granted;
};

TEST_F(CaptureBudgetTest, WhatFitsGoesAtOnceAndTheRestWaitsInTurn) {
  Ask(1, 600);
  Ask(2, 300);
  Ask(3, 500);  // 1400 would pass the budget
  Ask(4, 50);   // would fit, but comes after 3: a large picture is never passed over
  EXPECT_EQ(granted, (QStringList{"1", "2"}));
  EXPECT_EQ(budget.Held(), 900);

  budget.GiveBack(1);
  EXPECT_EQ(granted, (QStringList{"1", "2", "3", "4"}));
  EXPECT_EQ(budget.Held(), 850);
}

TEST_F(CaptureBudgetTest, APictureLargerThanTheBudgetGoesAlone) {
  Ask(1, 5000);
  Ask(2, 10);
  EXPECT_EQ(granted, QStringList{"1"});
  budget.GiveBack(1);
  EXPECT_EQ(granted, (QStringList{"1", "2"}));
  // Alone again: granted at once, beside nothing.
  budget.GiveBack(2);
  Ask(3, 5000);
  EXPECT_EQ(granted.last(), "3");
}

TEST_F(CaptureBudgetTest, AHolderThatGrowsCountsOnceAndGivesBackAll) {
  Ask(1, 200);
  Ask(1, 700);  // the same page grown: 700 in all, not 900
  EXPECT_EQ(budget.Held(), 700);
  Ask(2, 400);  // 1100: waits
  Ask(1, 100);  // within its share: at once, though 2 waits
  EXPECT_EQ(budget.Held(), 700);
  EXPECT_EQ(granted, (QStringList{"1", "1", "1"}));
  // A holder that is dropped while it waits is never granted.
  Ask(3, 100);
  budget.GiveBack(2);
  budget.GiveBack(1);
  EXPECT_EQ(granted, (QStringList{"1", "1", "1", "3"}));
  EXPECT_EQ(budget.Held(), 100);
}

// Pages under way hold their first size, then ask to grow to more than the others leave.
TEST_F(CaptureBudgetTest, PagesThatAllWaitToGrowGoOneAtATime) {
  for (int holder = 1; holder <= 3; ++holder) Ask(holder, 100);
  Ask(1, 900);
  Ask(2, 900);
  EXPECT_EQ(granted, (QStringList{"1", "2", "3"}));  // 3 may still give back
  Ask(3, 900);
  EXPECT_EQ(granted, (QStringList{"1", "2", "3", "1"}));
  EXPECT_EQ(budget.Held(), 1100);
  budget.GiveBack(1);
  EXPECT_EQ(granted.last(), "2");
  budget.GiveBack(2);
  EXPECT_EQ(granted.last(), "3");
  EXPECT_EQ(budget.Held(), 900);
}

}  // namespace
}  // namespace vistrel
