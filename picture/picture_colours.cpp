/*
 * Turns the colour and palette numbers a picture carries, or ones passed in, into CGA colours. The
 * four-colour table and the rendered page both go through colour_select_for, so conversion and
 * display agree.
 */
#include "picture/picture_colours.hpp"

namespace picture {

std::uint8_t colour_select_of(PictureView picture) {
  return colour_select_for(picture[colour_byte], picture[palette_byte]);
}

pc::Rgb two_colour_lit(std::uint8_t colour) {
  // The mask keeps the index within 0-15: 0x1F lights colour 15.
  return pc::pc_palette()[colour & 0x0F];
}

std::array<pc::Rgb, 2> two_colours(std::uint8_t colour) {
  return {pc::pc_palette()[0], two_colour_lit(colour)};
}

std::array<pc::Rgb, 4> four_colours(std::uint8_t colour, std::uint8_t palette) {
  return pc::cga_four_colours(colour_select_for(colour, palette));
}

pc::RgbImage render_picture(PictureView picture, bool four_colours) {
  return pc::render_cga_page(picture, four_colours, colour_select_of(picture));
}

}  // namespace picture
