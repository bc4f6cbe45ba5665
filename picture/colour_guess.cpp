#include "picture/colour_guess.hpp"

#include <cmath>

namespace picture {

namespace {

// Blocks of 16 x 8 bits are judged on their own, so that each sees only the
// few colours that meet there.
constexpr int block_bits = 16;
constexpr int block_lines = 8;
// The share of all pair entropy by which the straddling pairs must exceed the
// aligned ones for the aligned pairs to count as pixels; found on a set of
// drawn and dithered test pictures, erring towards two colours.
constexpr double four_colour_margin = 0.03;

double entropy(const int (&counts)[4]) {
  const double total = counts[0] + counts[1] + counts[2] + counts[3];
  double bits = 0;
  for (const int count : counts) {
    if (count > 0) bits -= count / total * std::log2(count / total);
  }
  return bits;
}

}  // namespace

int guess_colour_count(PictureView picture) {
  const auto bit = [&](int x, int y) { return two_colour_pixel(picture, x, y) ? 1 : 0; };
  double gain = 0, total = 0;
  for (int top = 0; top < picture_lines; top += block_lines) {
    for (int left = 0; left < two_colour_width; left += block_bits) {
      int aligned[4] = {0, 0, 0, 0}, straddling[4] = {0, 0, 0, 0};
      for (int y = top; y < top + block_lines; ++y) {
        for (int x = left; x < left + block_bits; x += 2) {
          ++aligned[bit(x, y) * 2 + bit(x + 1, y)];
          if (x + 2 < two_colour_width) ++straddling[bit(x + 1, y) * 2 + bit(x + 2, y)];
        }
      }
      gain += entropy(straddling) - entropy(aligned);
      total += entropy(straddling) + entropy(aligned);
    }
  }
  return total > 0 && gain / total > four_colour_margin ? 4 : 2;
}

}  // namespace picture
