/*
 * Reduces a grey line to 640 one-bit pixels by averaging, then comparing with a fixed or dithered
 * threshold.
 */
#include "wefax/bilevel.hpp"

#include <algorithm>

namespace wefax {

namespace {

// 4 x 4 Bayer thresholds.
constexpr std::array<std::array<int, 4>, 4> bayer = {{
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
}};

}  // namespace

BitLine ToBitLine(std::span<const std::uint8_t> grey, bool dither, int line) {
  BitLine bits{};
  if (grey.empty()) return bits;
  const std::size_t width = grey.size();
  for (int x = 0; x < bilevel_width; ++x) {
    // The grey pixels that cover output pixel x, at least one.
    const std::size_t from = static_cast<std::size_t>(x) * width / bilevel_width;
    // At width 320, pixels 0 and 1 both take grey pixel 0; at 1280, pixel 1 averages 2 and 3.
    const std::size_t to =
        std::max(from + 1, static_cast<std::size_t>(x + 1) * width / bilevel_width);
    unsigned sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += grey[i];
    const unsigned level = sum / static_cast<unsigned>(to - from);
    // Dither thresholds run from 1 * 255 / 32 = 7 to 31 * 255 / 32 = 247, so black stays black and
    // white stays white.
    const unsigned threshold =
        dither
            ? static_cast<unsigned>(
                  (bayer[static_cast<std::size_t>(line & 3)][static_cast<std::size_t>(x & 3)] * 2 +
                   1) *
                  255 / 32)
            : 128;
    if (level >= threshold)
      bits[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
  return bits;
}

}  // namespace wefax
