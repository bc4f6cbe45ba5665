#pragma once
// A grey picture, 0 black to 255 white, rows top to bottom.

#include <cstdint>
#include <span>
#include <vector>

namespace wefax {

struct GreyImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;

  std::span<const std::uint8_t> row(int y) const {
    return std::span(pixels).subspan(static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                                     static_cast<std::size_t>(width));
  }
};

}  // namespace wefax

namespace wefax {

// Resized by averaging the covered source area (or repeating pixels when enlarging).
GreyImage ScaleGrey(const GreyImage& image, int width, int height);

}  // namespace wefax
