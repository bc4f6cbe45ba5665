/*
 * Checks how an RGB image becomes one palette index a pixel, row by row, under each dither. Small
 * images built in memory go through reduce_colours; the indices are compared exactly where the
 * answer is fixed, and as a share of lit pixels where dithering mixes two colours. The order of
 * the colour set passed in decides what each index means.
 */
#include "picture/colour_reduce.hpp"

#include <gtest/gtest.h>

#include "pc/video/render.hpp"
#include "tests/picture/picture_fixtures.hpp"

namespace picture {
namespace {

constexpr Dither all_dithers[] = {Dither::floyd, Dither::ordered, Dither::none};

TEST(ColourReduce, NamesTheThreeDithers) {
  EXPECT_EQ(dither_named("floyd"), Dither::floyd);
  EXPECT_EQ(dither_named("ordered"), Dither::ordered);
  EXPECT_EQ(dither_named("none"), Dither::none);
  // Names match exactly, case included; an unknown one gives no value, not a default dither.
  EXPECT_EQ(dither_named("Floyd"), std::nullopt);
  EXPECT_EQ(dither_named(""), std::nullopt);
}

TEST(ColourReduce, KeepsPixelsThatAreAlreadyColoursOfTheSet) {
  const std::array<pc::Rgb, 4> colours = pc::cga_four_colours(0x21);  // blue, cyan, magenta, grey
  pc::RgbImage image;
  image.width = 32;
  image.height = 8;
  std::vector<std::uint8_t> expected;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 32; ++x) {
      const auto index = static_cast<std::uint8_t>((x / 3 + y) % 4);
      expected.push_back(index);
      image.rgb.insert(image.rgb.end(), {colours[index].r, colours[index].g, colours[index].b});
    }
  }
  for (const Dither dither : all_dithers) {
    // An exact match leaves no error to spread, and the ordered pattern must not push a pixel over
    // to another colour either.
    EXPECT_EQ(reduce_colours(image, colours, dither), expected) << static_cast<int>(dither);
  }
}

TEST(ColourReduce, GreyBecomesAMixOnlyWhenDithered) {
  const std::array<pc::Rgb, 2> black_white = {pc::Rgb{0, 0, 0}, pc::Rgb{255, 255, 255}};
  const pc::RgbImage grey = testing_support::solid_image(32, 32, {100, 100, 100});
  struct Case {
    Dither dither;
    double lit_low, lit_high;  // share of white pixels
  };
  // Grey 100 lies 100 from black and 155 from white, so without dither no pixel may be lit.
  const Case cases[] = {
      {Dither::none, 0.0, 0.0},
      {Dither::floyd, 0.36, 0.42},  // 100 / 255 is 0.39
      {Dither::ordered, 0.30, 0.50},
  };
  for (const Case& c : cases) {
    const auto indices = reduce_colours(grey, black_white, c.dither);
    ASSERT_EQ(indices.size(), 32u * 32u);
    const double lit = static_cast<double>(std::count(indices.begin(), indices.end(), 1)) /
                       static_cast<double>(indices.size());
    EXPECT_GE(lit, c.lit_low) << static_cast<int>(c.dither);
    EXPECT_LE(lit, c.lit_high) << static_cast<int>(c.dither);
    // Indices 0 and 1 together must account for all 1024 pixels, which rules out an index beyond
    // the set.
    EXPECT_EQ(std::count(indices.begin(), indices.end(), 0) +
                  std::count(indices.begin(), indices.end(), 1),
              32 * 32);
  }
}

TEST(ColourReduce, TakesTheNearestColourWithoutDither) {
  const std::array<pc::Rgb, 4> colours = pc::cga_four_colours(0x00);  // black, green, red, brown
  pc::RgbImage image;
  image.width = 4;
  image.height = 1;
  image.rgb = {10, 10, 10, 20, 190, 30, 200, 20, 10, 180, 90, 20};
  EXPECT_EQ(reduce_colours(image, colours, Dither::none), (std::vector<std::uint8_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace picture
