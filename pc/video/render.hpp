#pragma once
// The graphics pages as a CGA or EGA shows them, as RGB pixels.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/video/video.hpp"

namespace pc {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The 16 colours of the PC.
const std::array<Rgb, 16>& pc_palette();

struct RgbImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

RgbImage render_cga_page(std::span<const std::uint8_t, 16384> page, bool four_colours,
                         std::uint8_t colour_select);
// A set bit shows white.
RgbImage render_ega_page(std::span<const std::uint8_t, 28000> page);
// By the video's current mode: 4 -> 320x200x4, 6 -> 640x200x2, 10h -> EGA;
// text modes -> an empty image.
RgbImage render_graphics_page(const Video& video);
// The four colours of mode 4 for a colour select register value.
std::array<Rgb, 4> cga_four_colours(std::uint8_t colour_select);

}  // namespace pc
