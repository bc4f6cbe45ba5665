/*
 * Checks the tick arithmetic and calendar of VirtualClock, the plausible ranges of RealClock, and
 * the wake-up descriptor of Waker. Virtual time moves only on request, so those tests can step to
 * either side of a boundary and expect exact values, while the real clock is held only to limits.
 * The Waker tests use poll to see whether a notification is pending.
 */
#include "pc/clock/clock.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>

#include "pc/clock/waker.hpp"

namespace pc {
namespace {

TEST(Clock, TicksComeAtThePcTimerRate) {
  VirtualClock clock;
  EXPECT_EQ(clock.tick_count(), 0u);
  EXPECT_EQ(clock.tick_start_us(1), 54'926u);  // 65536 / 1193182 s, rounded up
  clock.advance_to_us(54'925);
  EXPECT_EQ(clock.tick_count(), 0u);
  clock.advance_to_us(54'926);
  EXPECT_EQ(clock.tick_count(), 1u);
  clock.advance_to_us(1'000'000);
  EXPECT_EQ(clock.tick_count(), 18u);
  clock.advance_to_us(3'600'000'000ULL);
  // 3600 * 1193182 / 65536 is 65543.4, cut to 65543; less 65536 that leaves the 7 expected below.
  EXPECT_EQ(clock.tick_count(), 65'543u);  // an hour
  EXPECT_EQ(clock.ticks(), 7u);            // the BIOS count's low 16 bits wrap
}

TEST(Clock, TickStartIsTheFirstMicrosecondOfTheTick) {
  VirtualClock clock;
  // The list rises because the clock cannot go back. It covers the step past 65535, where the
  // 16-bit count wraps, and 1573040, the BIOS count of a full day.
  for (std::uint64_t tick : {1ULL, 2ULL, 17ULL, 18ULL, 1000ULL, 65'536ULL, 1'573'040ULL}) {
    const std::uint64_t start = clock.tick_start_us(tick);
    // One microsecond earlier must still be the old tick; a start rounded down would fail here or
    // on the next check.
    clock.advance_to_us(start - 1);
    EXPECT_EQ(clock.tick_count(), tick - 1) << tick;
    clock.advance_to_us(start);
    EXPECT_EQ(clock.tick_count(), tick) << tick;
  }
}

TEST(Clock, VirtualTimeMovesOnlyForwardAndOnlyWhenAsked) {
  VirtualClock clock;
  EXPECT_TRUE(clock.is_virtual());
  clock.delay_ms(91);
  EXPECT_EQ(clock.now_us(), 91'000u);
  clock.sleep_us(5);
  EXPECT_EQ(clock.now_us(), 91'005u);
  clock.advance_to_us(10);  // never backwards
  EXPECT_EQ(clock.now_us(), 91'005u);
}

TEST(Clock, VirtualTimeOfDayFollowsTimeAndWrapsAtMidnight) {
  VirtualClock clock({23, 59, 59, 50});
  const TimeOfDay start = clock.time_of_day();
  EXPECT_EQ(start.hour, 23);
  EXPECT_EQ(start.hundredths, 50);
  // 59.50 s plus 0.60 s passes midnight by 0.10 s, hence 10 hundredths.
  clock.advance_us(600'000);
  const TimeOfDay after = clock.time_of_day();
  EXPECT_EQ(after.hour, 0);
  EXPECT_EQ(after.minute, 0);
  EXPECT_EQ(after.second, 0);
  EXPECT_EQ(after.hundredths, 10);
  clock.set_time_of_day({9, 5, 0, 0});
  clock.advance_us(61'000'000);
  const TimeOfDay set = clock.time_of_day();
  EXPECT_EQ(set.hour, 9);
  EXPECT_EQ(set.minute, 6);
  EXPECT_EQ(set.second, 1);
}

TEST(Clock, VirtualDateTurnsWithEachMidnightAcrossMonthAndYear) {
  VirtualClock clock({23, 59, 59, 0}, {2026, 12, 31});
  const LocalTime before = clock.local_time();
  EXPECT_EQ(before.date.year, 2026);
  EXPECT_EQ(before.date.day, 31);
  clock.advance_us(1'000'000);
  const LocalTime after = clock.local_time();
  EXPECT_EQ(after.date.year, 2027);
  EXPECT_EQ(after.date.month, 1);
  EXPECT_EQ(after.date.day, 1);
  EXPECT_EQ(after.time.hour, 0);
  // From 1 January, 31 + 28 = 59 days lead to 1 March; in a leap year it would be 29 February.
  clock.advance_us(59ULL * 86'400'000'000ULL);  // 2027 is no leap year
  EXPECT_EQ(clock.local_time().date.month, 3);
  EXPECT_EQ(clock.local_time().date.day, 1);
}

TEST(Clock, RealClockStartsNearZeroAndIsMonotonic) {
  RealClock clock;
  EXPECT_FALSE(clock.is_virtual());
  const std::uint64_t first = clock.now_us();
  EXPECT_LT(first, 10'000'000u);
  EXPECT_GE(clock.now_us(), first);
  const TimeOfDay now = clock.time_of_day();
  EXPECT_LT(now.hour, 24);
  EXPECT_LT(now.hundredths, 100);
  const LocalTime local = clock.local_time();
  EXPECT_GE(local.date.year, 2020);
  EXPECT_GE(local.date.month, 1);
  EXPECT_LE(local.date.month, 12);
  EXPECT_GE(local.date.day, 1);
  EXPECT_LE(local.date.day, 31);
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  // A timeout of 0 makes poll report the present state and return at once.
  return ::poll(&p, 1, 0) == 1;
}

TEST(Waker, NotifyMakesItsFdReadableUntilDrained) {
  Waker waker;
  EXPECT_FALSE(readable(waker.fd()));
  waker.notify();
  waker.notify();
  EXPECT_TRUE(readable(waker.fd()));
  // A single drain has to clear both notifications.
  waker.drain();
  EXPECT_FALSE(readable(waker.fd()));
  waker.drain();  // nothing pending: must not block
}

TEST(Waker, NotifyFromAnotherThreadWakesAPollAndCallsTheHook) {
  Waker waker;
  // The counter is atomic because the hook may run on the notifying thread.
  std::atomic<int> hooked{0};
  waker.set_hook([&] { ++hooked; });
  std::thread notifier([&] { waker.notify(); });
  pollfd p{waker.fd(), POLLIN, 0};
  // The 5 s limit turns a lost wake-up into a failure instead of a hang.
  EXPECT_EQ(::poll(&p, 1, 5000), 1);
  // The poll may return before the hook has run, so the thread is joined before the count is read.
  notifier.join();
  EXPECT_EQ(hooked.load(), 1);
}

}  // namespace
}  // namespace pc
