#include "picture/colour_guess.hpp"

namespace picture {

namespace {

// The share of pixels equal to both their right and their lower neighbour,
// the picture read one way. A checkered dither counts as smooth in neither.
template <typename Pixel>
double smooth_share(int width, Pixel pixel) {
  long smooth = 0;
  for (int y = 0; y + 1 < picture_lines; ++y) {
    for (int x = 0; x + 1 < width; ++x) {
      const auto value = pixel(x, y);
      if (value == pixel(x + 1, y) && value == pixel(x, y + 1)) ++smooth;
    }
  }
  return static_cast<double>(smooth) / ((width - 1) * (picture_lines - 1));
}

}  // namespace

int guess_colour_count(PictureView picture) {
  const double as_two =
      smooth_share(two_colour_width, [&](int x, int y) { return two_colour_pixel(picture, x, y); });
  const double as_four = smooth_share(
      four_colour_width, [&](int x, int y) { return four_colour_pixel(picture, x, y); });
  return as_four > as_two ? 4 : 2;
}

}  // namespace picture
