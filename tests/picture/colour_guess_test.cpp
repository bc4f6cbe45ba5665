#include "picture/colour_guess.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "picture/picture_from_image.hpp"
#include "tests/picture/picture_fixtures.hpp"

namespace picture {
namespace {

// Broad bands in the given colours, so either depth has large even areas.
pc::RgbImage bands(std::initializer_list<pc::Rgb> colours) {
  pc::RgbImage image;
  image.width = 400;
  image.height = 300;
  const std::vector<pc::Rgb> list(colours);
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      const pc::Rgb c = list[static_cast<std::size_t>((x / 37 + y / 23) % list.size())];
      image.rgb.insert(image.rgb.end(), {c.r, c.g, c.b});
    }
  }
  return image;
}

TEST(ColourGuess, TellsTwoColourFromFourColourPictures) {
  ImageConversion two;
  two.dither = Dither::none;
  EXPECT_EQ(guess_colour_count(picture_from_image(bands({{0, 0, 0}, {255, 255, 255}}), two)), 2);
  two.dither = Dither::floyd;
  EXPECT_EQ(guess_colour_count(
                picture_from_image(bands({{0, 0, 0}, {90, 90, 90}, {255, 255, 255}}), two)),
            2);

  ImageConversion four;
  four.four_colours = true;
  four.colour = 0;
  four.palette = 0;
  four.dither = Dither::none;
  // Green and red are the values 1 and 2: stripes when read one bit a pixel.
  EXPECT_EQ(guess_colour_count(picture_from_image(
                bands({{0, 0xAA, 0}, {0xAA, 0, 0}, {0xAA, 0x55, 0}, {0, 0, 0}}), four)),
            4);
  EXPECT_EQ(guess_colour_count(PictureBytes{}), 2);
}

// One colour on a plain background, as a drawing has it.
pc::RgbImage disc(pc::Rgb colour, pc::Rgb background) {
  pc::RgbImage image = testing_support::solid_image(400, 300, background);
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      if (std::hypot(x - 200, y - 150) < 120) {
        const std::size_t at = (static_cast<std::size_t>(y) * 400 + x) * 3;
        image.rgb[at] = colour.r;
        image.rgb[at + 1] = colour.g;
        image.rgb[at + 2] = colour.b;
      }
    }
  }
  return image;
}

TEST(ColourGuess, FlatDrawingsOfOneColourAreFourColour) {
  // Value 2 alone or value 1 alone on the background: the same stripes in
  // every pair of bits, so only the size of the flat areas tells.
  ImageConversion four;
  four.four_colours = true;
  four.colour = 1;
  four.dither = Dither::none;
  EXPECT_EQ(guess_colour_count(picture_from_image(disc({0xAA, 0, 0}, {0, 0, 0xAA}), four)), 4);
  four.palette = 1;
  EXPECT_EQ(guess_colour_count(picture_from_image(disc({0, 0xAA, 0xAA}, {0, 0, 0xAA}), four)), 4);

  // Even greys dithered in two colours make fine patterns, not those areas.
  ImageConversion two;
  for (const std::uint8_t grey : {64, 85, 120, 128, 136, 170, 192}) {
    for (const Dither dither : {Dither::floyd, Dither::ordered}) {
      two.dither = dither;
      EXPECT_EQ(guess_colour_count(picture_from_image(disc({grey, grey, grey}, {0, 0, 0}), two)), 2)
          << "grey " << int(grey) << " dither " << static_cast<int>(dither);
    }
  }
}

// Soft rings in warm colours, for dithering.
pc::RgbImage rings() {
  pc::RgbImage image;
  image.width = 400;
  image.height = 300;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      const double v = 0.5 + 0.5 * std::sin(std::hypot(x - 200, y - 150) * 0.08);
      image.rgb.insert(image.rgb.end(),
                       {static_cast<std::uint8_t>(255 * v), static_cast<std::uint8_t>(200 * v),
                        static_cast<std::uint8_t>(120 * (1 - v))});
    }
  }
  return image;
}

TEST(ColourGuess, SeesThroughDithering) {
  const pc::RgbImage image = rings();
  for (const bool four : {false, true}) {
    for (const Dither dither : {Dither::floyd, Dither::ordered, Dither::none}) {
      ImageConversion conversion;
      conversion.four_colours = four;
      conversion.colour = four ? 0 : 15;
      conversion.dither = dither;
      EXPECT_EQ(guess_colour_count(picture_from_image(image, conversion)), four ? 4 : 2)
          << "dither " << static_cast<int>(dither);
    }
  }
}

}  // namespace
}  // namespace picture
