#include "picture/colour_guess.hpp"

namespace picture {

int guess_colour_count(PictureView picture) {
  // Horizontal neighbours that are equal, read both ways, over all lines.
  long equal_bits = 0, equal_pairs = 0;
  for (int y = 0; y < picture_lines; ++y) {
    for (int x = 0; x + 1 < two_colour_width; ++x) {
      if (two_colour_pixel(picture, x, y) == two_colour_pixel(picture, x + 1, y)) ++equal_bits;
    }
    for (int x = 0; x + 1 < four_colour_width; ++x) {
      if (four_colour_pixel(picture, x, y) == four_colour_pixel(picture, x + 1, y)) ++equal_pairs;
    }
  }
  const double bit_rate =
      static_cast<double>(equal_bits) / ((two_colour_width - 1) * picture_lines);
  const double pair_rate =
      static_cast<double>(equal_pairs) / ((four_colour_width - 1) * picture_lines);
  return pair_rate > bit_rate ? 4 : 2;
}

}  // namespace picture
