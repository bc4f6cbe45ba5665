#pragma once
// How a picture's colour and palette numbers colour it on the CGA.

#include <array>
#include <cstdint>

#include "pc/video/render.hpp"
#include "picture/picture_layout.hpp"

namespace picture {

// The colour select register after the viewer's two BIOS colour calls: BH 0
// with the colour number (the BIOS keeps its low 5 bits, so bit 4 is the
// intensity of the four-colour palette), then BH 1 with the palette number
// (its bit 0 picks the palette).
constexpr std::uint8_t colour_select_for(std::uint8_t colour, std::uint8_t palette) {
  return static_cast<std::uint8_t>((colour & 0x1F) | ((palette & 0x01) << 5));
}
std::uint8_t colour_select_of(PictureView picture);

// The colour of lit pixels in two colours.
pc::Rgb two_colour_lit(std::uint8_t colour);
// Unlit black, then the lit colour.
std::array<pc::Rgb, 2> two_colours(std::uint8_t colour);
// Background, then palette colours 1-3.
std::array<pc::Rgb, 4> four_colours(std::uint8_t colour, std::uint8_t palette);

// The picture as the CGA shows it: 640 x 200 or 320 x 200.
pc::RgbImage render_picture(PictureView picture, bool four_colours);

}  // namespace picture
