#pragma once
// RGB pixels and images: what the front-ends draw, the image files hold and
// the picture converter reads.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace image {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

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

}  // namespace image
