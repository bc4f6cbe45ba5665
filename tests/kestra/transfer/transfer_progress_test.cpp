/*
 * Feeds made-up byte counts and millisecond times to the progress counter, so rates and texts come
 * out exact without a real clock.
 */
#include "kestra/transfer/transfer_progress.hpp"

#include <gtest/gtest.h>

namespace kestra {
namespace {

TEST(TransferProgress, TheRateFollowsTheLastSecondsAndGivesTheTimeLeft) {
  TransferProgress progress;
  progress.Start(100'000, 0, 0);
  EXPECT_EQ(progress.Line(), "0 of 100000 bytes  0%");
  // 100 bytes a second for 30 s, then 1000 a second for 5 s.
  for (std::uint64_t s = 1; s <= 30; ++s) progress.Update(s * 100, s * 1000);
  ASSERT_TRUE(progress.Rate());
  EXPECT_DOUBLE_EQ(*progress.Rate(), 100.0);
  for (std::uint64_t s = 31; s <= 35; ++s) progress.Update(3000 + (s - 30) * 1000, s * 1000);
  // The window of 10 s holds 5 s at 100 and 5 s at 1000.
  EXPECT_DOUBLE_EQ(*progress.Rate(), 550.0);
  EXPECT_EQ(progress.Done(), 8000u);
  EXPECT_EQ(progress.SecondsLeft(), 167u);  // 92000 / 550
  EXPECT_EQ(progress.Line(), "8000 of 100000 bytes  8%  550 B/s  2:47 left");
}

TEST(TransferProgress, TheSummaryCountsOnlyWhatThisRunCarried) {
  TransferProgress progress;
  progress.Start(10'000, 4'000, 2'000);
  EXPECT_EQ(progress.Percent(), 40);
  progress.Update(10'000, 62'000);
  // From 2 s to 62 s is one minute, and 6000 / 60 = 100; the 4000 bytes present at the start stay
  // out of the rate.
  EXPECT_EQ(progress.Summary(62'000), "6000 bytes in 1:00, 100 bytes/s (4000 were here)");
  TransferProgress empty;
  empty.Start(0, 0, 5'000);
  // An empty transfer counts as complete, and its summary leaves the rate out because no time has
  // passed.
  EXPECT_EQ(empty.Percent(), 100);
  EXPECT_EQ(empty.Summary(5'000), "0 bytes in 0:00");
}

TEST(TransferProgress, ClockTextGrowsHoursWhenNeeded) {
  EXPECT_EQ(ClockText(7), "0:07");
  EXPECT_EQ(ClockText(870), "14:30");
  EXPECT_EQ(ClockText(3723), "1:02:03");
}

}  // namespace
}  // namespace kestra
