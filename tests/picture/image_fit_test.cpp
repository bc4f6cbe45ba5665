#include "picture/image_fit.hpp"

#include <gtest/gtest.h>

#include "tests/picture/picture_fixtures.hpp"

namespace picture {
namespace {

using testing_support::pixel;
using testing_support::solid_image;

constexpr pc::Rgb fill{0, 0, 170};
constexpr pc::Rgb paint{250, 250, 250};

// The image's extent in the fitted screen: its first and last line along
// the middle column, then its first and last column along its middle line.
struct Extent {
  int left, right, top, bottom;
  bool operator==(const Extent&) const = default;
};

Extent extent_of(const pc::RgbImage& image) {
  Extent e{-1, -1, -1, -1};
  for (int y = 0; y < image.height; ++y) {
    if (pixel(image, image.width / 2, y) == fill) continue;
    if (e.top < 0) e.top = y;
    e.bottom = y;
  }
  for (int x = 0; x < image.width && e.top >= 0; ++x) {
    if (pixel(image, x, (e.top + e.bottom) / 2) == fill) continue;
    if (e.left < 0) e.left = x;
    e.right = x;
  }
  return e;
}

TEST(ImageFit, KeepsTheShapeAsTheScreenShowsIt) {
  struct Case {
    int image_width, image_height, screen_width;
    Extent extent;
  };
  const Case cases[] = {
      {400, 300, 640, {0, 639, 0, 199}},   // 4:3 fills the screen
      {300, 300, 640, {80, 559, 0, 199}},  // square: three quarters of the width
      {800, 300, 640, {0, 639, 50, 149}},  // wide: half the height
      {300, 300, 320, {40, 279, 0, 199}},
      {64, 48, 320, {0, 319, 0, 199}},    // small images are scaled up
      {4000, 10, 640, {0, 639, 99, 99}},  // never thinner than a line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.image_width << " x " << c.image_height << " to " << c.screen_width);
    const pc::RgbImage fitted =
        fit_to_screen(solid_image(c.image_width, c.image_height, paint), c.screen_width, 200, fill);
    ASSERT_EQ(fitted.width, c.screen_width);
    ASSERT_EQ(fitted.height, 200);
    EXPECT_EQ(extent_of(fitted), c.extent);
  }
}

TEST(ImageFit, TakesScreenSizedImagesAsScreenPictures) {
  // Every line differs, so a shift or a blend of lines shows.
  pc::RgbImage native;
  native.width = 640;
  native.height = 200;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      const auto v = static_cast<std::uint8_t>((x + 3 * y) % 256);
      native.rgb.insert(native.rgb.end(), {v, static_cast<std::uint8_t>(y), 0});
    }
  }
  EXPECT_EQ(fit_to_screen(native, 640, 200, fill).rgb, native.rgb);

  pc::RgbImage doubled;
  doubled.width = 640;
  doubled.height = 400;
  for (int y = 0; y < 400; ++y) {
    const auto row = native.rgb.begin() + static_cast<std::ptrdiff_t>(y / 2) * 640 * 3;
    doubled.rgb.insert(doubled.rgb.end(), row, row + 640 * 3);
  }
  EXPECT_EQ(fit_to_screen(doubled, 640, 200, fill).rgb, native.rgb);

  // In four colours the export doubles both ways.
  const pc::RgbImage quarter = resample(doubled, 320, 200);
  EXPECT_EQ(fit_to_screen(doubled, 320, 200, fill).rgb, quarter.rgb);
  EXPECT_EQ(pixel(quarter, 10, 7), (pc::Rgb{42, 7, 0}));  // 41 and 42 on both lines
}

}  // namespace
}  // namespace picture
