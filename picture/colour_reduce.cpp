/*
 * Maps each pixel of an RGB image to an index into a small colour set, in one of three ways.
 * reduce_colours picks the way: error diffusion runs as its own pass because a pixel depends on
 * those before it, while the ordered and plain ways judge a pixel from its own value and, for
 * ordered, its position. All three measure colours by the same weighted distance. Indices are
 * bytes, so a set can hold at most 256 colours.
 */
#include "picture/colour_reduce.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace picture {

namespace {

// Green counts most, blue least, roughly as the eye weighs them.
double weighted_square(double dr, double dg, double db) {
  // Squared and without a root, which is enough for comparing: a green error of 10 counts 400, a
  // blue one 200.
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

double distance(const std::array<double, 3>& value, pc::Rgb colour) {
  return weighted_square(value[0] - colour.r, value[1] - colour.g, value[2] - colour.b);
}

std::uint8_t nearest(const std::array<double, 3>& value, std::span<const pc::Rgb> colours) {
  std::size_t best = 0;
  double best_distance = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const double d = distance(value, colours[i]);
    // Strictly less, so among equally near colours the one with the lowest index wins.
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

std::array<double, 3> pixel_at(const pc::RgbImage& image, std::size_t index) {
  return {static_cast<double>(image.rgb[index * 3]), static_cast<double>(image.rgb[index * 3 + 1]),
          static_cast<double>(image.rgb[index * 3 + 2])};
}

// The usual 8 x 8 threshold map: every value 0-63 once, neighbours far apart.
constexpr std::array<std::array<std::uint8_t, 8>, 8> bayer = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

// Ordered dither over any set of colours: the value is taken as a mix of its
// nearest colour and the partner that brings the mix closest to it; the
// threshold map decides, pixel by pixel, which of the two shows. A colour of
// the set mixes with nothing and stays itself.
std::uint8_t ordered_choice(const std::array<double, 3>& value, std::span<const pc::Rgb> colours,
                            double threshold) {
  const std::uint8_t first = nearest(value, colours);
  const pc::Rgb a = colours[first];
  std::uint8_t partner = first;
  double partner_share = 0;
  double best_distance = distance(value, a);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const pc::Rgb b = colours[i];
    const double step[3] = {static_cast<double>(b.r - a.r), static_cast<double>(b.g - a.g),
                            static_cast<double>(b.b - a.b)};
    const double length = weighted_square(step[0], step[1], step[2]);
    // The colour itself and duplicates of it give no direction and would divide by zero below.
    if (length == 0) continue;
    // Projects the value onto the line from a to b under the same weights, giving the share of b
    // in the closest mix. As a is the nearest colour, the share does not pass one half.
    const double along = (3 * step[0] * (value[0] - a.r) + 4 * step[1] * (value[1] - a.g) +
                          2 * step[2] * (value[2] - a.b)) /
                         length;
    const double share = std::clamp(along, 0.0, 1.0);
    const std::array<double, 3> mix = {a.r + share * step[0], a.g + share * step[1],
                                       a.b + share * step[2]};
    const double d = weighted_square(value[0] - mix[0], value[1] - mix[1], value[2] - mix[2]);
    if (d < best_distance) {
      best_distance = d;
      partner = static_cast<std::uint8_t>(i);
      partner_share = share;
    }
  }
  // Grey 64 between black and white has a share of 64 / 255, about 0.25, so 16 of the 64 map
  // places show white.
  return partner_share > threshold ? partner : first;
}

std::vector<std::uint8_t> reduce_floyd(const pc::RgbImage& image,
                                       std::span<const pc::Rgb> colours) {
  const auto width = static_cast<std::size_t>(image.width);
  const auto height = static_cast<std::size_t>(image.height);
  std::vector<std::uint8_t> out(width * height);
  // Errors carried to this row and the next, one pixel of margin each side.
  std::vector<std::array<double, 3>> current(width + 2), next(width + 2);
  for (std::size_t y = 0; y < height; ++y) {
    // After the swap this holds the errors already spent on the row above, which must not count
    // again.
    std::fill(next.begin(), next.end(), std::array<double, 3>{0, 0, 0});
    for (std::size_t x = 0; x < width; ++x) {
      std::array<double, 3> value = pixel_at(image, y * width + x);
      // Pixel x has its errors at x + 1, because of the margin. The clamp keeps errors from piling
      // up where the set cannot reach a colour.
      for (int c = 0; c < 3; ++c) value[c] = std::clamp(value[c] + current[x + 1][c], 0.0, 255.0);
      const std::uint8_t index = nearest(value, colours);
      out[y * width + x] = index;
      const pc::Rgb chosen = colours[index];
      const double error[3] = {value[0] - chosen.r, value[1] - chosen.g, value[2] - chosen.b};
      for (int c = 0; c < 3; ++c) {
        // The shares add up to 16 / 16. With the offset of one, they go to the pixel on the right,
        // then below left, below and below right; what lands in the margin is dropped.
        current[x + 2][c] += error[c] * 7 / 16;
        next[x][c] += error[c] * 3 / 16;
        next[x + 1][c] += error[c] * 5 / 16;
        next[x + 2][c] += error[c] * 1 / 16;
      }
    }
    std::swap(current, next);
  }
  return out;
}

}  // namespace

std::optional<Dither> dither_named(std::string_view name) {
  if (name == "floyd") return Dither::floyd;
  if (name == "ordered") return Dither::ordered;
  if (name == "none") return Dither::none;
  return std::nullopt;
}

std::vector<std::uint8_t> reduce_colours(const pc::RgbImage& image,
                                         std::span<const pc::Rgb> colours, Dither dither) {
  // nearest would return 0 for an empty set, an index to no colour.
  if (colours.empty()) return {};
  if (dither == Dither::floyd) return reduce_floyd(image, colours);
  const auto width = static_cast<std::size_t>(image.width);
  const auto height = static_cast<std::size_t>(image.height);
  std::vector<std::uint8_t> out(width * height);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::array<double, 3> value = pixel_at(image, y * width + x);
      out[y * width + x] = dither == Dither::ordered
                               ? ordered_choice(value, colours, (bayer[y % 8][x % 8] + 0.5) / 64.0)
                               : nearest(value, colours);
    }
  }
  return out;
}

}  // namespace picture
