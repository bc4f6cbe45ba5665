#pragma once
// The graphics pages as a CGA or EGA shows them, as RGB pixels.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/rgb_image.hpp"
#include "pc/video/video.hpp"

namespace pc {

// The RGB image type is the image library's; the platform names it as its own.
using image::put_pixel;
using image::Rgb;
using image::RgbImage;

// The 16 colours of the PC.
const std::array<Rgb, 16>& pc_palette();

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
