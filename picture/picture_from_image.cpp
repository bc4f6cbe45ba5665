/*
 * Converts an image in three steps: fit it to the mode's pixel grid, reduce it to the mode's
 * colours, then pack the resulting indices into the buffer. The two branches differ in width,
 * colour table and pixel setter.
 */
#include "picture/picture_from_image.hpp"

#include "picture/image_fit.hpp"
#include "picture/picture_colours.hpp"

namespace picture {

PictureBytes picture_from_image(const pc::RgbImage& image, const ImageConversion& conversion) {
  PictureBytes picture{};
  if (conversion.four_colours) {
    const auto colours = four_colours(conversion.colour, conversion.palette);
    // Margins are filled with entry 0, the background.
    const pc::RgbImage fitted = fit_to_screen(image, four_colour_width, picture_lines, colours[0]);
    const auto indices = reduce_colours(fitted, colours, conversion.dither);
    for (int y = 0; y < picture_lines; ++y) {
      for (int x = 0; x < four_colour_width; ++x) {
        set_four_colour_pixel(picture, x, y,
                              indices[static_cast<std::size_t>(y) * four_colour_width + x]);
      }
    }
  } else {
    const auto colours = two_colours(conversion.colour);
    const pc::RgbImage fitted = fit_to_screen(image, two_colour_width, picture_lines, colours[0]);
    const auto indices = reduce_colours(fitted, colours, conversion.dither);
    for (int y = 0; y < picture_lines; ++y) {
      for (int x = 0; x < two_colour_width; ++x) {
        // Index 0 is black and index 1 the lit colour, so non-zero means lit.
        set_two_colour_pixel(picture, x, y,
                             indices[static_cast<std::size_t>(y) * two_colour_width + x] != 0);
      }
    }
  }
  // The even lines end at byte 7999 (100 x 80 bytes), so these two bytes overwrite no pixels.
  picture[colour_byte] = conversion.colour;
  picture[palette_byte] = conversion.palette;
  return picture;
}

}  // namespace picture
