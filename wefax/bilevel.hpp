#pragma once
// Grey chart lines as the TNC's WEFAX scan lines: 640 pixels of one bit (set:
// white, the leftmost pixel in the high bit of the first of 80 bytes), by a
// threshold at half brightness or by ordered dithering.

#include <array>
#include <cstdint>
#include <span>

namespace wefax {

inline constexpr int bilevel_width = 640;
using BitLine = std::array<std::uint8_t, bilevel_width / 8>;

// Any width is averaged (or repeated) to 640 pixels; `line` picks the dither row.
BitLine ToBitLine(std::span<const std::uint8_t> grey, bool dither, int line);

}  // namespace wefax
