#pragma once
// The graphics pages as a CGA or EGA shows them, as RGB pixels.

#include <array>
#include <cstddef>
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

// Sets pixel (x, y), which must lie inside the image.
inline void put_pixel(RgbImage& image, int x, int y, Rgb colour) {
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                          static_cast<std::size_t>(x)) *
                         3;
  image.rgb[at] = colour.r;
  image.rgb[at + 1] = colour.g;
  image.rgb[at + 2] = colour.b;
}

RgbImage render_cga_page(std::span<const std::uint8_t, cga_page_bytes> page, bool four_colours,
                         std::uint8_t colour_select);
// A set bit shows white.
RgbImage render_ega_page(std::span<const std::uint8_t, ega_page_bytes> page);
// By the video's current mode: 4 -> 320x200x4, 6 -> 640x200x2, 10h -> EGA;
// text modes -> an empty image.
RgbImage render_graphics_page(const Video& video);
// The four colours of mode 4 for a colour select register value.
std::array<Rgb, 4> cga_four_colours(std::uint8_t colour_select);

}  // namespace pc
