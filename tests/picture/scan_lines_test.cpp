/*
 * Checks how an RGB image becomes scan lines of 80 bytes, one bit a pixel, with a set bit for
 * light. Each test builds an image, converts it and looks at chosen bytes. Between them they cover
 * the scaling to 640 pixels, the threshold, the bit order, an empty image and the limit on height.
 */
#include "picture/scan_lines.hpp"

#include <gtest/gtest.h>

#include "tests/picture/picture_fixtures.hpp"

namespace picture {
namespace {

TEST(ScanLines, ScalesTo640WideAndSetsBitsForLightPixels) {
  // 320 x 100: top half light left of the middle, dark right of it; bottom half
  // just above and just below half brightness.
  pc::RgbImage image;
  image.width = 320;
  image.height = 100;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 320; ++x) {
      std::uint8_t v = 0;
      if (y < 50)
        v = x < 160 ? 255 : 0;
      else
        v = x < 160 ? 140 : 115;
      image.rgb.insert(image.rgb.end(), {v, v, v});
    }
  }
  const auto lines = scan_lines_from_image(image);
  ASSERT_EQ(lines.size(), 200u);
  for (const std::size_t y :
       {std::size_t{0}, std::size_t{99}, std::size_t{100}, std::size_t{199}}) {
    SCOPED_TRACE(y);
    for (std::size_t i = 0; i < 80; ++i) {
      // The middle is at pixel 320, which is byte 320 / 8 = 40, so no byte mixes light and dark.
      ASSERT_EQ(lines[y][i], i < 40 ? 0xFF : 0x00) << "byte " << i;
    }
  }
}

TEST(ScanLines, MarksTheLeftmostPixelInTheHighBit) {
  pc::RgbImage image = testing_support::solid_image(640, 3, {0, 0, 0});
  image.rgb[0] = image.rgb[1] = image.rgb[2] = 255;  // pixel (0, 0)
  const std::size_t last = (2 * 640 + 639) * 3;      // pixel (639, 2)
  image.rgb[last] = image.rgb[last + 1] = image.rgb[last + 2] = 255;
  const auto lines = scan_lines_from_image(image);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0][0], 0x80);
  // Pixel 639 is 79 * 8 + 7, the lowest bit of byte 79.
  EXPECT_EQ(lines[2][79], 0x01);
  EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), 0), 80);
  EXPECT_TRUE(scan_lines_from_image(pc::RgbImage{}).empty());
}

TEST(ScanLines, AVeryTallImageIsCutNotScaledIntoMemoryItCannotHave) {
  // 2 x 100000 would scale to 32 million lines of 640 pixels.
  pc::RgbImage image = testing_support::solid_image(2, 100000, {255, 255, 255});
  const auto lines = scan_lines_from_image(image);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(max_scan_lines));
  EXPECT_EQ(std::count(lines.back().begin(), lines.back().end(), 0xFF), 80);
}

}  // namespace
}  // namespace picture
