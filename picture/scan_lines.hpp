#pragma once
// An image as WEFAX scan lines: 80 bytes of one bit a pixel, the high bit
// leftmost, a set bit for a light pixel.

#include <array>
#include <cstdint>
#include <vector>

#include "pc/video/render.hpp"

namespace picture {

using ScanLine = std::array<std::uint8_t, 80>;

inline constexpr int max_scan_lines = 8000;  // a fax page is a few thousand lines

// Scaled to 640 wide (the height by the same factor, at least one line, at most
// max_scan_lines: a taller image is cut) and thresholded at half brightness.
std::vector<ScanLine> scan_lines_from_image(const pc::RgbImage& image);

}  // namespace picture
