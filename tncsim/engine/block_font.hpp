#pragma once
// A 5 x 7 dot font of capital letters, digits, blank and '-', for drawing
// lettering into the test chart.

#include <array>
#include <cstdint>

namespace tncsim {

inline constexpr int glyph_width = 5;
inline constexpr int glyph_height = 7;

// One row a byte, bit 4 the leftmost dot. A character the font lacks is blank.
std::array<std::uint8_t, glyph_height> glyph_rows(char c);

}  // namespace tncsim
