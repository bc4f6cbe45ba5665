// The status-row clock and the tick delay.

#include <gtest/gtest.h>

#include <vector>

#include "kestra/terminal/terminal_clock.hpp"
#include "tests/kestra/app/station_fixture.hpp"

namespace {

using testing_support::Station;

// The time of day a station is built with, and the text the clock must make of it.
struct TimeCase {
  pc::TimeOfDay time;
  const char* text;
};

TEST(TerminalClock, TimeTextHasTwoDigitsEachWithLeadingZeros) {
  const std::vector<TimeCase> cases = {{{9, 5, 30, 50}, "09:05"},
                                       {{0, 0, 0, 0}, "00:00"},
                                       {{23, 59, 59, 99}, "23:59"},
                                       {{12, 40, 0, 0}, "12:40"}};
  for (const TimeCase& time : cases) {
    // Each case needs its own station because the time is given at construction; UpdateClock is
    // called directly, without Start.
    Station station(pc::Adapter::ega, time.time);
    station.probe.StatusClock().UpdateClock();
    EXPECT_EQ(station.probe.StatusClock().TimeText, time.text);
    EXPECT_EQ(station.probe.StatusClock().ClockHour, time.time.hour);
    EXPECT_EQ(station.probe.StatusClock().ClockMinute, time.time.minute);
  }
}

TEST(TerminalClock, StatusRowShowsTheTimeAndChangesWithTheMinute) {
  Station station(pc::Adapter::ega, {9, 5, 0, 0});
  station.Start();
  station.probe.ConversePass();
  // The text fills columns 74 to 80 with a blank at each end, so column 75 holds its first digit.
  EXPECT_EQ(station.TextAt(20, 74, 7), " 09:05 ");
  EXPECT_EQ(station.AttrAt(20, 75), station.probe.Screen().LoAttr());
  EXPECT_EQ(station.Cursor(), std::make_pair(18, 1));  // the receive window's cursor stays
  station.clock.set_time_of_day({9, 6, 0, 0});
  // The time of day is read again once the next tick has begun.
  station.clock.advance_us(55'000);
  // A PC tick lasts about 54,925 us, so 55,000 us crosses a tick boundary wherever in the tick the
  // clock stood.
  station.probe.ConversePass();
  EXPECT_EQ(station.TextAt(20, 74, 7), " 09:06 ");
  EXPECT_EQ(station.probe.ShownMinute(), 6);
}

class WaitTicks : public ::testing::Test {
 protected:
  // Puts the virtual clock into the middle of tick n.
  void GoToTick(std::uint64_t n) {
    const std::uint64_t start = station.clock.tick_start_us(n);
    const std::uint64_t next = station.clock.tick_start_us(n + 1);
    // Half a tick from either boundary, a wait begins with a partial tick.
    station.clock.advance_to_us(start + (next - start) / 2);
  }
  Station station;
};

TEST_F(WaitTicks, ZeroReturnsAtOnce) {
  GoToTick(100);
  // Microseconds also reveal a delay that stays within tick 100.
  const std::uint64_t before = station.clock.now_us();
  station.probe.StatusClock().WaitTicks(0);
  EXPECT_EQ(station.clock.now_us(), before);
}

TEST_F(WaitTicks, OneReturnsAtTheNextTick) {
  GoToTick(100);
  station.probe.StatusClock().WaitTicks(1);
  // Waits count tick boundaries: from mid-tick, one tick lasts only about half a tick.
  EXPECT_EQ(station.clock.tick_count(), 101u);
  EXPECT_LE(station.clock.now_us() - station.clock.tick_start_us(101), 1000u);
}

TEST_F(WaitTicks, AWaitAcrossTheWrapOfTheLow16BitsStillLastsItsTicks) {
  GoToTick(65534);
  EXPECT_EQ(station.clock.ticks(), 65534);
  station.probe.StatusClock().WaitTicks(5);
  // 65534 + 5 = 65539, whose low 16 bits are 65539 - 65536 = 3. Comparing the low bits with an end
  // value of 3 by size would end the wait at once, as 65534 is already larger.
  EXPECT_EQ(station.clock.tick_count(), 65539u);
  EXPECT_EQ(station.clock.ticks(), 3);
}

}  // namespace
