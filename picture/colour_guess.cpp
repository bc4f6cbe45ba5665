#include "picture/colour_guess.hpp"

#include <cmath>
#include <cstdint>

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
// Flat areas of the colour 1 or 2 read as one-pixel vertical stripes in two
// colours, of one phase across the area. Dithers make such stripes only in
// small patches of either phase, so an area counts from 8 x 8 pixels on;
// drawings and dithered photos in two colours stay below 0.3% of the picture
// in such squares, flat four-colour drawings above 6%.
constexpr int flat_square = 8;
constexpr double four_colour_flat_share = 0.02;

double entropy(const int (&counts)[4]) {
  const double total = counts[0] + counts[1] + counts[2] + counts[3];
  double bits = 0;
  for (const int count : counts) {
    if (count > 0) bits -= count / total * std::log2(count / total);
  }
  return bits;
}

bool flat_square_at(PictureView picture, int left, int top, std::uint8_t value) {
  for (int y = top; y < top + flat_square; ++y) {
    for (int x = left; x < left + flat_square; ++x) {
      if (four_colour_pixel(picture, x, y) != value) return false;
    }
  }
  return true;
}

// The share of the places of an 8 x 8 square that are all 1 or all 2.
double flat_stripe_share(PictureView picture) {
  int squares = 0, places = 0;
  for (int top = 0; top + flat_square <= picture_lines; ++top) {
    for (int left = 0; left + flat_square <= four_colour_width; ++left) {
      ++places;
      const std::uint8_t value = four_colour_pixel(picture, left, top);
      if ((value == 1 || value == 2) && flat_square_at(picture, left, top, value)) ++squares;
    }
  }
  return static_cast<double>(squares) / places;
}

}  // namespace

int guess_colour_count(PictureView picture) {
  if (flat_stripe_share(picture) > four_colour_flat_share) return 4;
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
