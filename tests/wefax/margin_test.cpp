// The line start from a chart's margin: the middle of the widest light stretch
// of the lines' average, round the line's end and back.

#include "wefax/margin.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// 100 places along a line, dark but for light stretches [from, to) (to past 100
// wraps round), and a narrower light stretch elsewhere that must not win.
std::vector<double> Profile(int from, int to) {
  std::vector<double> profile(100, 0.3);
  for (int i = from; i < to; ++i) profile[static_cast<std::size_t>(i % 100)] = 0.95;
  for (int i = 0; i < 100; ++i) {
    if (i >= 40 && i < 44 && (i < from || i >= to)) profile[static_cast<std::size_t>(i)] = 0.95;
  }
  return profile;
}

TEST(MarginMiddle, IsTheMiddleOfTheWidestLightStretch) {
  struct Case {
    int from, to;
    double middle;
  };
  for (const Case c : {Case{60, 80, 0.70}, Case{90, 110, 0.0}, Case{95, 105, 0.0},
                       Case{0, 30, 0.15}, Case{85, 101, 0.93}}) {
    SCOPED_TRACE(c.from);
    const auto got = wefax::MarginMiddle(Profile(c.from, c.to), 1.0);
    ASSERT_TRUE(got);
    EXPECT_NEAR(*got, c.middle, 0.006);
  }
}

TEST(MarginMiddle, AnEvenProfileTellsNothing) {
  EXPECT_FALSE(wefax::MarginMiddle(std::vector<double>(100, 0.8), 1.0));
  EXPECT_FALSE(wefax::MarginMiddle(std::vector<double>(100, 200.0), 255.0));
  EXPECT_FALSE(wefax::MarginMiddle({}, 1.0));
}

}  // namespace
