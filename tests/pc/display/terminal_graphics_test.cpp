/*
 * Checks three ways of showing a graphics page in a terminal: braille characters, sixel and the
 * kitty image protocol. Braille and sixel output is compared with patterns worked out by hand from
 * a few pixels. The kitty output is taken apart again, its chunks joined, decoded and unpacked,
 * and must give back the same pixels.
 */
#include "pc/display/terminal_graphics.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "pc/display/cp437.hpp"

namespace pc {
namespace {

std::string braille(char32_t cp) {
  std::string s;
  append_utf8(s, cp);
  return s;
}

TEST(TerminalGraphics, BrailleDotsCoverTheWholePage) {
  Video video;
  ASSERT_TRUE(video.set_mode(video_mode::cga640));
  video.set_colour(0, 15);
  // 640 x 200: a dot is 4 x 2 pixels. Light the top left dot of cell 1,1 and the
  // bottom right dot (lines 6 and 7 are odd and even: both banks).
  auto page = video.cga_page();
  page[0] = 0xF0;                // line 0, pixels 0-3
  page[0x2000] = 0xF0;           // line 1
  page[3 * 80] = 0x0F;           // line 6, pixels 4-7
  page[0x2000 + 3 * 80] = 0x0F;  // line 7
  TtyTextRenderer colours({});
  const std::string out = braille_page(render_graphics_page(video), colours);
  // In the braille block, bit 01h is the top left dot and bit 80h the bottom right one.
  const std::string first_cell = braille(0x2800 + 0x01 + 0x80);
  EXPECT_EQ(out.substr(0, 4), "\x1b[1H");
  EXPECT_NE(out.find("m" + first_cell + braille(0x2800)), std::string::npos);
  std::size_t cells = 0;
  // Braille characters begin with the byte E2h in UTF-8, so counting it counts the cells: 80 x 25
  // = 2000.
  for (std::size_t at = out.find("\xe2"); at != std::string::npos; at = out.find("\xe2", at + 1)) {
    ++cells;
  }
  EXPECT_EQ(cells, 2000u);
  EXPECT_NE(out.find("\x1b[25H"), std::string::npos);
}

TEST(TerminalGraphics, SixelBandsAndColours) {
  RgbImage image;
  image.width = 1;
  image.height = 7;
  for (int y = 0; y < 7; ++y) {
    if (y < 6) {
      image.rgb.insert(image.rgb.end(), {0xFF, 0x55, 0x55});
    } else {
      image.rgb.insert(image.rgb.end(), {0, 0, 0});
    }
  }
  // A sixel character is 63 plus one bit for each of six rows, the top row lowest. Six red rows
  // give 63 + 63, a tilde, and the single black row gives 63 + 1, an at sign. Colours are
  // percentages, so 55h becomes 33. When doubled, the two black rows give 63 + 3, a B.
  EXPECT_EQ(sixel_image(image, 1, 1),
            "\x1b[H\x1bP0;1;0q\"1;1;1;7#1;2;0;0;0#0;2;100;33;33#0~-#1@-\x1b\\");
  // Doubled lines: 14 rows, six red rows fill two bands, the black row the third.
  EXPECT_EQ(sixel_image(image, 2, 2),
            "\x1b[H\x1bP0;1;0q\"1;1;2;14#1;2;0;0;0#0;2;100;33;33#0~~-#0~~-#1BB-\x1b\\");
}

// Padding is skipped and leftover bits are dropped. "QQ==" collects 12 bits with the value 1040;
// 1040 >> 4 is 65, an A, and the last 4 bits are not used.
std::string decode_base64(const std::string& in) {
  std::string out;
  int bits = 0, value = 0;
  for (const char c : in) {
    int v = 0;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      continue;
    value = value << 6 | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(value >> bits & 0xFF);
    }
  }
  return out;
}

TEST(TerminalGraphics, KittyImageCarriesThePixelsInChunks) {
  RgbImage image;
  image.width = 320;
  image.height = 200;
  image.rgb.resize(320 * 200 * 3);
  std::uint32_t seed = 1;
  for (auto& b : image.rgb) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<std::uint8_t>(seed >> 16);  // noise: does not compress to one chunk
  }
  const std::string out = kitty_image(image);
  ASSERT_EQ(out.rfind("\x1b[H\x1b_Ga=T,f=24,o=z,i=1,", 0), 0u);
  EXPECT_NE(out.find("s=320,v=200"), std::string::npos);
  std::string payload;
  int chunks = 0;
  bool last_seen = false;
  for (std::size_t at = out.find("\x1b_G"); at != std::string::npos;
       at = out.find("\x1b_G", at + 1)) {
    const std::size_t semicolon = out.find(';', at);
    const std::size_t end = out.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    const std::string keys = out.substr(at + 3, semicolon - at - 3);
    EXPECT_FALSE(last_seen) << "a chunk after m=0";
    // Only the last chunk carries m=0, so any chunk found after it is an error.
    last_seen = keys.find("m=0") != std::string::npos;
    EXPECT_LE(end - semicolon - 1, 4096u);
    // The pieces are joined before decoding because together they hold one compressed stream.
    payload += out.substr(semicolon + 1, end - semicolon - 1);
    ++chunks;
  }
  EXPECT_TRUE(last_seen);
  // With a single chunk, the splitting would not have been tested.
  EXPECT_GT(chunks, 1);
  const std::string packed = decode_base64(payload);
  std::vector<std::uint8_t> pixels(image.rgb.size());
  uLongf size = static_cast<uLongf>(pixels.size());
  ASSERT_EQ(uncompress(pixels.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                       static_cast<uLong>(packed.size())),
            Z_OK);
  EXPECT_EQ(size, image.rgb.size());
  EXPECT_TRUE(pixels == image.rgb);
}

}  // namespace
}  // namespace pc
