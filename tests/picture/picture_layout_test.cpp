/*
 * Pins down where pixels lie in the 16384-byte picture buffer and how the buffer is turned into a
 * continuous stream of lines and back. Even lines start at offset 0 and odd lines at 0x2000, 80
 * bytes each, while the stream has them in order from top to bottom. The expected offsets are
 * written out by hand, so they do not lean on the functions under test.
 */
#include "picture/picture_layout.hpp"

#include <gtest/gtest.h>

#include "picture/picture_stream.hpp"

namespace picture {
namespace {

TEST(PictureLayout, PixelsLandInTheInterleavedBanks) {
  struct Case {
    int x, y;
    std::size_t offset;
    std::uint8_t two_colour_mask;   // the bit of a lit pixel
    std::uint8_t four_colour_mask;  // the pair of a pixel of value 3
  };
  const Case cases[] = {
      {0, 0, 0, 0x80, 0xC0},
      {0, 1, 0x2000, 0x80, 0xC0},
      {0, 2, 80, 0x80, 0xC0},
      {639, 199, 0x2000 + 80 * 99 + 79, 0x01, 0},
      {319, 199, 0x2000 + 80 * 99 + 79, 0, 0x03},
      {9, 3, 0x2000 + 80 + 1, 0x40, 0},
      {5, 3, 0x2000 + 80 + 1, 0, 0x30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
    if (c.two_colour_mask != 0) {
      PictureBytes picture{};
      set_two_colour_pixel(picture, c.x, c.y, true);
      EXPECT_EQ(picture[c.offset], c.two_colour_mask);
      EXPECT_EQ(std::count(picture.begin(), picture.end(), 0), 16383);
      EXPECT_TRUE(two_colour_pixel(picture, c.x, c.y));
      set_two_colour_pixel(picture, c.x, c.y, false);
      EXPECT_EQ(picture[c.offset], 0);
    }
    if (c.four_colour_mask != 0) {
      PictureBytes picture{};
      picture.fill(0xFF);
      set_four_colour_pixel(picture, c.x, c.y, 1);
      // Starting from 0xFF shows that the setter clears the old pair first. For mask 0x30 the
      // result is 0xCF | 0x10 = 0xDF; merely setting bits would leave 0xFF.
      EXPECT_EQ(picture[c.offset], static_cast<std::uint8_t>(0xFF & ~c.four_colour_mask) |
                                       (c.four_colour_mask & 0x55));
      EXPECT_EQ(four_colour_pixel(picture, c.x, c.y), 1);
      EXPECT_EQ(std::count(picture.begin(), picture.end(), 0xFF), 16383);
    }
  }
}

TEST(PictureLayout, OffPicturePixelsAreNeitherReadNorWritten) {
  PictureBytes picture{};
  set_two_colour_pixel(picture, 640, 0, true);
  set_two_colour_pixel(picture, 0, 200, true);
  set_four_colour_pixel(picture, 320, 0, 3);
  set_four_colour_pixel(picture, -1, 5, 3);
  EXPECT_EQ(std::count(picture.begin(), picture.end(), 0), 16384);
  picture.fill(0xFF);
  EXPECT_FALSE(two_colour_pixel(picture, 0, -1));
  EXPECT_EQ(four_colour_pixel(picture, 0, 200), 0);
}

TEST(PictureStream, CarriesTheLinesTopToBottomThenColourAndPalette) {
  PictureBytes picture{};
  for (int y = 0; y < 200; ++y) {
    for (std::size_t i = 0; i < 80; ++i) {
      picture[line_offset(y) + i] = static_cast<std::uint8_t>((y + i) % 0xE0);  // never 0xEE
    }
  }
  picture[8000] = 7;
  picture[8001] = 1;
  picture[8100] = 0xEE;  // the gaps are not part of the stream
  picture[16300] = 0xEE;

  const PictureStream stream = picture_stream(picture);
  EXPECT_EQ(stream[0], 0);
  EXPECT_EQ(stream[80], 1);       // line 1 from the second bank
  EXPECT_EQ(stream[160 + 5], 7);  // line 2, byte 5
  EXPECT_EQ(stream[15999], (199 + 79) % 0xE0);
  EXPECT_EQ(stream[16000], 7);
  EXPECT_EQ(stream[16001], 1);
  EXPECT_EQ(std::count(stream.begin(), stream.end(), 0xEE), 0);
  EXPECT_EQ(stream_to_buffer_offset(80), 0x2000u);
  EXPECT_EQ(stream_to_buffer_offset(160), 80u);

  PictureBytes back{};
  back.fill(0x11);
  place_picture_stream(stream, back);
  for (std::size_t i = 0; i < picture_bytes; ++i) {
    // Each bank holds 100 lines of 80 bytes. The first ends at 8000, followed by colour and
    // palette; the second ends at 8192 + 8000 = 16192. The bytes between and after must keep their
    // 0x11.
    const bool gap = (i > 8001 && i < 8192) || i >= 16192;
    ASSERT_EQ(back[i], gap ? 0x11 : picture[i]) << "byte " << i;
  }
}

}  // namespace
}  // namespace picture
