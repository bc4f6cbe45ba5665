/*
 * Scales RGB images by averaging areas and places them on a screen of a given size. resample does
 * the work in two passes, with weights that box_taps computes once per axis. fit_to_screen
 * stretches the image over the whole screen when it already has that size or is 640 x 400;
 * otherwise it keeps the image's shape, taking its pixels as square, and centres the result on the
 * fill colour.
 */
#include "picture/image_fit.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace picture {

namespace {

// The width the PNG export gives a picture with doubled lines.
constexpr int doubled_width = 640;
constexpr int doubled_height = 400;

// Box-filter weights: for each target sample, the source samples it covers
// and how much of each.
struct Tap {
  int source;
  double weight;
};

// From 3 samples to 2 the step is 1.5: target 0 takes source 0 with weight 2/3 and source 1 with
// 1/3. When enlarging, a target that lies inside one source sample just copies it.
std::vector<std::vector<Tap>> box_taps(int source_size, int target_size) {
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(target_size));
  const double step = static_cast<double>(source_size) / target_size;
  for (int i = 0; i < target_size; ++i) {
    const double from = i * step, to = (i + 1) * step;
    auto& list = taps[static_cast<std::size_t>(i)];
    for (int s = static_cast<int>(std::floor(from)); s < source_size && s < to; ++s) {
      const double overlap = std::min<double>(s + 1, to) - std::max<double>(s, from);
      // Leaves out slivers that come only from rounding; the weights of a target sum to about 1.
      if (overlap > 1e-9) list.push_back({s, overlap / step});
    }
  }
  return taps;
}

void fill_image(pc::RgbImage& image, pc::Rgb colour) {
  for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
    image.rgb[i] = colour.r;
    image.rgb[i + 1] = colour.g;
    image.rgb[i + 2] = colour.b;
  }
}

}  // namespace

pc::RgbImage resample(const pc::RgbImage& image, int width, int height) {
  pc::RgbImage out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  // Comes before box_taps, which divides by the target size; a source without pixels gives black.
  if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) return out;

  const auto columns = box_taps(image.width, width);
  const auto rows = box_taps(image.height, height);
  // Across first, into doubles, then down.
  std::vector<double> across(static_cast<std::size_t>(image.height) *
                             static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* source = image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3;
    double* target = across.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      for (const Tap& tap : columns[static_cast<std::size_t>(x)]) {
        for (int c = 0; c < 3; ++c) target[x * 3 + c] += tap.weight * source[tap.source * 3 + c];
      }
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double sum[3] = {0, 0, 0};
      for (const Tap& tap : rows[static_cast<std::size_t>(y)]) {
        const double* source =
            across.data() + (static_cast<std::size_t>(tap.source) * width + x) * 3;
        for (int c = 0; c < 3; ++c) sum[c] += tap.weight * source[c];
      }
      for (int c = 0; c < 3; ++c) {
        // Rounded only here, once, as the first pass keeps fractions.
        out.rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
            static_cast<std::uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
      }
    }
  }
  return out;
}

pc::RgbImage fit_to_screen(const pc::RgbImage& image, int width, int height, pc::Rgb fill) {
  if ((image.width == width && image.height == height) ||
      (image.width == doubled_width && image.height == doubled_height)) {
    // Bringing 640 x 400 to 640 x 200 averages each pair of lines into one, so doubled lines come
    // back as they were.
    return resample(image, width, height);
  }
  pc::RgbImage out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  fill_image(out, fill);
  if (image.width <= 0 || image.height <= 0) return out;

  // The screen is shown 4 wide to 3 high; scale the image to fit that shape,
  // then count the result in screen pixels.
  const double scale = std::min(4.0 / image.width, 3.0 / image.height);
  // A 400 x 400 image on 320 x 200 has scale 0.0075 and becomes 240 x 200. The lower limit of 1
  // keeps a very narrow image from vanishing.
  const int fitted_width =
      std::clamp(static_cast<int>(std::lround(image.width * scale / 4.0 * width)), 1, width);
  const int fitted_height =
      std::clamp(static_cast<int>(std::lround(image.height * scale / 3.0 * height)), 1, height);
  const pc::RgbImage fitted = resample(image, fitted_width, fitted_height);
  // An odd remainder leaves the extra column or line at the right or bottom.
  const int left = (width - fitted_width) / 2, top = (height - fitted_height) / 2;
  for (int y = 0; y < fitted_height; ++y) {
    std::copy_n(fitted.rgb.begin() + static_cast<std::ptrdiff_t>(y) * fitted_width * 3,
                fitted_width * 3,
                out.rgb.begin() + (static_cast<std::ptrdiff_t>(y + top) * width + left) * 3);
  }
  return out;
}

}  // namespace picture
