/*
 * Scales an image to the fax width and packs it into one-bit lines by brightness, cutting an
 * overlong image before scaling.
 */
#include "picture/scan_lines.hpp"

#include <algorithm>
#include <cmath>

#include "picture/image_fit.hpp"

namespace picture {

std::vector<ScanLine> scan_lines_from_image(const pc::RgbImage& image) {
  if (image.width <= 0 || image.height <= 0) return {};
  constexpr int width = 640;
  const double full_height = static_cast<double>(image.height) * width / image.width;
  if (full_height > max_scan_lines) {
    // A very tall, narrow image would scale to more lines than memory holds: keep its top.
    pc::RgbImage top = image;
    // An image 10 wide and 200 high would give 12800 lines; cut to 125 rows it gives exactly 8000.
    // Rounding down keeps the second call under the limit, so it does not recurse again.
    top.height =
        std::max(1, static_cast<int>(static_cast<double>(max_scan_lines) * image.width / width));
    // Rows are stored top first, so shortening the vector drops the bottom ones.
    top.rgb.resize(static_cast<std::size_t>(top.width) * top.height * 3);
    return scan_lines_from_image(top);
  }
  const int height = std::max(1, static_cast<int>(std::lround(full_height)));
  const pc::RgbImage scaled = resample(image, width, height);
  std::vector<ScanLine> lines(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    ScanLine& line = lines[static_cast<std::size_t>(y)];
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = scaled.rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
      // Integer luma weights adding up to 1000: pure green gives 149 and is light, pure red gives
      // 76 and is dark.
      const int brightness = (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
      if (brightness >= 128)
        line[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return lines;
}

}  // namespace picture
