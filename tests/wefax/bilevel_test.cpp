// Grey lines to the TNC's one-bit scan lines: averaged to 640 pixels, then a
// threshold or ordered dithering.

#include "wefax/bilevel.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

int lit(const wefax::BitLine& bits) {
  int n = 0;
  for (const std::uint8_t byte : bits) n += std::popcount(byte);
  return n;
}

TEST(Bilevel, ThresholdAndDitherOverGreyLevels) {
  struct Case {
    std::uint8_t level;
    int threshold_lit;     // of 640
    int dither_lit_of_16;  // over a 4 x 4 tile
  };
  for (const Case c : {Case{0, 0, 0}, Case{255, 640, 16}, Case{127, 0, 8}, Case{128, 640, 8},
                       Case{64, 0, 4}, Case{192, 640, 12}}) {
    SCOPED_TRACE(int{c.level});
    const std::vector<std::uint8_t> grey(1809, c.level);
    EXPECT_EQ(lit(wefax::ToBitLine(grey, false, 0)), c.threshold_lit);
    int dithered = 0;
    for (int line = 0; line < 4; ++line) dithered += lit(wefax::ToBitLine(grey, true, line));
    EXPECT_EQ(dithered, c.dither_lit_of_16 * (640 * 4 / 16));
  }
}

TEST(Bilevel, LeftmostPixelIsTheHighBitAndWidthsAreAveraged) {
  // White in the first 1/640 of a 1809-pixel line only: at most its covering pixel.
  std::vector<std::uint8_t> grey(1809, 0);
  for (int x = 0; x < 3; ++x) grey[static_cast<std::size_t>(x)] = 255;
  wefax::BitLine bits = wefax::ToBitLine(grey, false, 0);
  EXPECT_EQ(bits[0], 0x80);
  EXPECT_EQ(lit(bits), 1);
  // A narrower line is widened: pixel 319 of 320 covers the last two.
  std::vector<std::uint8_t> narrow(320, 0);
  narrow[319] = 255;
  bits = wefax::ToBitLine(narrow, false, 0);
  EXPECT_EQ(bits[79], 0x03);
  EXPECT_EQ(lit(bits), 2);
}

}  // namespace
