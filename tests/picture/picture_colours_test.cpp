/*
 * Checks that the colour and palette bytes of a picture, the colour register they stand for and
 * the pixels finally drawn agree with each other. A crafted picture is rendered at both depths and
 * compared with a table of colours. The register value worked out from the two bytes is then
 * compared with the one pc::Video holds after the matching calls. The last test writes single
 * bytes into video memory and looks for them in the rendered page, which pins down the memory
 * layout of each mode.
 */
#include "picture/picture_colours.hpp"

#include <gtest/gtest.h>

#include "pc/video/video.hpp"
#include "tests/picture/picture_fixtures.hpp"

namespace picture {
namespace {

using testing_support::pixel;

// Splits 0xRRGGBB by shifting and letting the casts drop the higher bits: for 0xAA5500 the shift
// by 8 leaves 0xAA55, and the cast keeps 0x55 as green.
constexpr pc::Rgb rgb(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value)};
}

// Brown breaks the pattern of the dark colours: its green is 0x55, where a dark yellow would have
// 0xAA.
constexpr std::uint32_t black = 0x000000, blue = 0x0000AA, green = 0x00AA00, cyan = 0x00AAAA,
                        red = 0xAA0000, magenta = 0xAA00AA, brown = 0xAA5500, grey = 0xAAAAAA,
                        dark_grey = 0x555555, light_blue = 0x5555FF, light_green = 0x55FF55,
                        light_cyan = 0x55FFFF, light_red = 0xFF5555, light_magenta = 0xFF55FF,
                        yellow = 0xFFFF55, white = 0xFFFFFF;

// A picture whose first pixels hold every value, both ways of reading it:
// byte 0 is 00 01 10 11 in pairs, 0 0 0 1 1 0 1 1 in bits.
PictureBytes all_values(std::uint8_t colour, std::uint8_t palette) {
  PictureBytes picture{};
  picture[0] = 0x1B;
  // Both settings live inside the picture buffer itself, so the renderer needs only the buffer and
  // the depth.
  picture[colour_byte] = colour;
  picture[palette_byte] = palette;
  return picture;
}

TEST(PictureColours, ColourAndPaletteBytesGiveTheCgaColours) {
  struct Case {
    std::uint8_t colour, palette;
    std::uint32_t lit;      // two colours: lit pixels (unlit are black)
    std::uint32_t four[4];  // four colours: background, palette 1-3
  };
  // Worked row: colour 0xF3 keeps its low five bits, 0x13. The low four, 3, give cyan, and bit 4
  // brightens the palette; palette 2 has bit 0 clear, so the other three are light green, light
  // red and yellow. Colour 0x2F keeps 0x0F, so the background is white and the palette stays dark.
  const Case cases[] = {
      {0, 0, black, {black, green, red, brown}},
      {1, 1, blue, {blue, cyan, magenta, grey}},
      {2, 0, green, {green, green, red, brown}},
      {3, 1, cyan, {cyan, cyan, magenta, grey}},
      {4, 0, red, {red, green, red, brown}},
      {5, 1, magenta, {magenta, cyan, magenta, grey}},
      {6, 0, brown, {brown, green, red, brown}},
      {7, 1, grey, {grey, cyan, magenta, grey}},
      {8, 0, dark_grey, {dark_grey, green, red, brown}},
      {9, 1, light_blue, {light_blue, cyan, magenta, grey}},
      {10, 0, light_green, {light_green, green, red, brown}},
      {11, 1, light_cyan, {light_cyan, cyan, magenta, grey}},
      {12, 0, light_red, {light_red, green, red, brown}},
      {13, 1, light_magenta, {light_magenta, cyan, magenta, grey}},
      {14, 0, yellow, {yellow, green, red, brown}},
      {15, 1, white, {white, cyan, magenta, grey}},
      // Bit 4 reaches the register as the intensity of the three palette colours.
      {16, 0, black, {black, light_green, light_red, yellow}},
      {17, 1, blue, {blue, light_cyan, light_magenta, white}},
      {31, 0, white, {white, light_green, light_red, yellow}},
      // Bits above 4 are dropped by the BIOS; only bit 0 of the palette counts.
      {0x2F, 1, white, {white, cyan, magenta, grey}},
      {0xF3, 2, cyan, {cyan, light_green, light_red, yellow}},
      {0, 3, black, {black, cyan, magenta, grey}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "colour " << int(c.colour) << " palette " << int(c.palette));
    const PictureBytes picture = all_values(c.colour, c.palette);
    const pc::RgbImage two = render_picture(picture, false);
    ASSERT_EQ(two.width, 640);
    ASSERT_EQ(two.height, 200);
    // The bits of 0x1B read 0 0 0 1 1 0 1 1 from the left: pixels 0 and 5 are unlit, pixel 3 is
    // lit.
    EXPECT_EQ(pixel(two, 0, 0), rgb(black));
    EXPECT_EQ(pixel(two, 3, 0), rgb(c.lit));
    EXPECT_EQ(pixel(two, 5, 0), rgb(black));
    const pc::RgbImage four = render_picture(picture, true);
    ASSERT_EQ(four.width, 320);
    ASSERT_EQ(four.height, 200);
    // Pair number value in byte 0 holds exactly that value, so the column doubles as the expected
    // index.
    for (int value = 0; value < 4; ++value) {
      EXPECT_EQ(pixel(four, value, 0), rgb(c.four[value])) << "value " << value;
    }
  }
}

TEST(PictureColours, MatchTheRegisterTheVideoServiceSets) {
  // The viewer's two BIOS calls on a fresh mode, against the platform's video.
  for (const std::uint8_t mode : {pc::video_mode::cga320, pc::video_mode::cga640}) {
    // A step of 7 shares no factor with 32, so the 37 colours tried cover every combination of the
    // low five bits, with varying bits above them.
    for (int colour = 0; colour < 256; colour += 7) {
      for (std::uint8_t palette = 0; palette < 4; ++palette) {
        // A new Video each time keeps the register from carrying anything over from the previous
        // pair. The expected value takes no mode, so both modes must end up with the same
        // register.
        pc::Video video(pc::Adapter::cga);
        video.set_mode(mode);
        video.set_colour(0, static_cast<std::uint8_t>(colour));
        video.set_colour(1, palette);
        ASSERT_EQ(colour_select_for(static_cast<std::uint8_t>(colour), palette),
                  video.colour_select());
      }
    }
  }
}

TEST(PageRenderer, DrawsTheGraphicsPageOfTheCurrentMode) {
  pc::Video video(pc::Adapter::ega);
  EXPECT_EQ(pc::render_graphics_page(video).width, 0);  // text mode

  video.set_mode(pc::video_mode::cga320);
  video.set_colour(0, 1);
  video.set_colour(1, 0);
  // Odd lines start at 0x2000, apart from the even ones. The byte 0x10 is 00 01 00 00 in pairs, so
  // only pixel 1 has a value other than background.
  video.cga_page()[0x2000] = 0x10;  // line 1: pixel 0 background, pixel 1 value 1
  pc::RgbImage image = pc::render_graphics_page(video);
  ASSERT_EQ(image.width, 320);
  EXPECT_EQ(pixel(image, 0, 1), rgb(blue));
  EXPECT_EQ(pixel(image, 1, 1), rgb(green));

  video.set_mode(pc::video_mode::cga640);
  video.cga_page()[80 * 99 + 79] = 0x01;  // line 198, last pixel
  image = pc::render_graphics_page(video);
  ASSERT_EQ(image.width, 640);
  EXPECT_EQ(pixel(image, 639, 198), rgb(white));  // the mode set leaves lit pixels white
  EXPECT_EQ(pixel(image, 639, 199), rgb(black));

  video.set_mode(pc::video_mode::ega640);
  video.ega_page()[80 * 349 + 79] = 0x01;
  video.ega_page()[0] = 0x80;
  image = pc::render_graphics_page(video);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 350);
  EXPECT_EQ(pixel(image, 0, 0), rgb(white));
  EXPECT_EQ(pixel(image, 1, 0), rgb(black));
  EXPECT_EQ(pixel(image, 639, 349), rgb(white));
}

}  // namespace
}  // namespace picture
