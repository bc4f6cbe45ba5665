/*
 * Resizes a grey picture by mapping each output pixel to a block of whole source pixels and
 * writing the block's average.
 */
#include "wefax/grey_image.hpp"

#include <algorithm>

namespace wefax {

GreyImage ScaleGrey(const GreyImage& image, int width, int height) {
  GreyImage out{width, height,
                std::vector<std::uint8_t>(static_cast<std::size_t>(width) *
                                          static_cast<std::size_t>(height))};
  // An empty source gives an all-black picture of the size asked for; going on would divide by a
  // block area of zero.
  if (image.width <= 0 || image.height <= 0) return out;
  // Shrinking 10 to 4 gives 0-2, 2-5, 5-7 and 7-10, ends excluded, so neighbours meet without gap
  // or overlap.
  auto span_of = [](int i, int from_size, int to_size) {
    const int first = static_cast<int>(static_cast<long long>(i) * from_size / to_size);
    // When enlarging, both ends can round to the same pixel; first + 1 keeps one in the span, so 2
    // to 5 reads pixels 0, 0, 0, 1, 1.
    const int last =
        std::max(first + 1, static_cast<int>(static_cast<long long>(i + 1) * from_size / to_size));
    return std::pair{first, std::min(last, from_size)};
  };
  for (int y = 0; y < height; ++y) {
    const auto [y0, y1] = span_of(y, image.height, height);
    for (int x = 0; x < width; ++x) {
      const auto [x0, x1] = span_of(x, image.width, width);
      unsigned sum = 0;
      for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx)
          sum += image.pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(image.width) +
                              static_cast<std::size_t>(sx)];
      }
      // The integer division rounds down: 10 and 11 average to 10.
      out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(sum / static_cast<unsigned>((y1 - y0) * (x1 - x0)));
    }
  }
  return out;
}

}  // namespace wefax
