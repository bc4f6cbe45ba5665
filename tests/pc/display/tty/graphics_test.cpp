#include "pc/display/tty/graphics.hpp"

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
  const std::string first_cell = braille(0x2800 + 0x01 + 0x80);
  EXPECT_EQ(out.substr(0, 4), "\x1b[1H");
  EXPECT_NE(out.find("m" + first_cell + braille(0x2800)), std::string::npos);
  std::size_t cells = 0;
  for (std::size_t at = out.find("\xe2"); at != std::string::npos; at = out.find("\xe2", at + 1)) {
    ++cells;
  }
  EXPECT_EQ(cells, 2000u);
  EXPECT_NE(out.find("\x1b[25H"), std::string::npos);
}

TEST(TerminalGraphics, ADotLightsFromAQuarterOfItsPixels) {
  // 640 x 200: a dot is 4 x 2 pixels, so a one-pixel vertical line covers a quarter
  // of each dot it crosses and shows, while a lone pixel (an eighth) does not.
  Video video;
  ASSERT_TRUE(video.set_mode(video_mode::cga640));
  auto page = video.cga_page();
  page[0] = 0x80;       // line 0, pixel 0
  page[0x2000] = 0x80;  // line 1, pixel 0
  page[1] = 0x80;       // line 0, pixel 8: the next cell's first dot
  TtyTextRenderer colours({});
  const std::string out = braille_page(render_graphics_page(video), colours);
  EXPECT_NE(out.find(braille(0x2801) + braille(0x2800)), std::string::npos);
}

TEST(TerminalGraphics, HalfBlocksForTheLinuxConsole) {
  // 80 x 50 pixels: one pixel a half cell. Black is the page's background.
  RgbImage image;
  image.width = 80;
  image.height = 50;
  image.rgb.assign(80 * 50 * 3, 0);
  auto set = [&](int x, int y, int colour) {
    const Rgb c = pc_palette()[static_cast<std::size_t>(colour)];
    const std::size_t at = (static_cast<std::size_t>(y) * 80 + x) * 3;
    image.rgb[at] = c.r;
    image.rgb[at + 1] = c.g;
    image.rgb[at + 2] = c.b;
  };
  set(0, 0, 15);  // top half white
  set(1, 1, 15);  // bottom half white
  set(2, 0, 15);  // both white
  set(2, 1, 15);
  set(3, 0, 1);  // blue over red
  set(3, 1, 4);
  set(4, 0, 14);  // yellow over white: a background cannot be bright
  set(4, 1, 15);
  TtyTextRenderer colours({false, true});
  const std::string out = half_block_page(image, colours);
  auto cell = [&](int fg, int bg, std::uint8_t glyph) {
    return colours.sgr(CellColours{static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg),
                                   false, false}) +
           braille(cp437_to_unicode(glyph));
  };
  const std::string lower = braille(cp437_to_unicode(0xDC));
  const std::string expected_start = "\x1b[1H" + cell(15, 0, 0xDF) + lower + cell(15, 7, 0xDB) +
                                     cell(1, 4, 0xDF) + cell(14, 7, 0xDF) + cell(14, 0, ' ');
  EXPECT_EQ(out.substr(0, expected_start.size()), expected_start);
  EXPECT_NE(out.find("\x1b[25H"), std::string::npos);
  EXPECT_EQ(out.find("\xe2\xa0"), std::string::npos) << "no braille: the console has none";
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
  EXPECT_EQ(sixel_image(image, 1, 7),
            "\x1b[H\x1bP0;1;0q\"1;1;1;7#1;2;0;0;0#0;2;100;33;33#0~-#1@-\x1b\\");
  // Doubled lines: 14 rows, six red rows fill two bands, the black row the third.
  EXPECT_EQ(sixel_image(image, 2, 14),
            "\x1b[H\x1bP0;1;0q\"1;1;2;14#1;2;0;0;0#0;2;100;33;33#0~~-#0~~-#1BB-\x1b\\");
}

TEST(TerminalGraphics, SixelPageFitsAboveTheLastRowInFourByThree) {
  struct Case {
    int cell_width, cell_height;
    PixelSize size;
  };
  for (const Case c : {Case{6, 13, {416, 312}},    // xterm's default font: 24 rows of 13
                       Case{8, 16, {512, 384}},    //
                       Case{10, 20, {640, 480}},   //
                       Case{5, 30, {400, 300}},    // tall cells: the width decides
                       Case{0, 0, {512, 384}}}) {  // unknown: taken as 8 x 16
    const PixelSize size = sixel_page_size(c.cell_width, c.cell_height);
    EXPECT_EQ(size, c.size) << c.cell_width << "x" << c.cell_height << " gave " << size.width << "x"
                            << size.height;
    EXPECT_LE(size.height, (c.cell_height > 0 ? c.cell_height : 16) * 24);
  }
}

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
    last_seen = keys.find("m=0") != std::string::npos;
    EXPECT_LE(end - semicolon - 1, 4096u);
    payload += out.substr(semicolon + 1, end - semicolon - 1);
    ++chunks;
  }
  EXPECT_TRUE(last_seen);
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

// A later frame of a character page writes only the cells that look different,
// each placed by a cursor move unless it follows the last one written.
TEST(TerminalGraphics, ALaterFrameWritesOnlyTheCellsThatChanged) {
  TtyTextRenderer colours({});
  GlyphCell empty;
  empty.glyph = 0x2800;
  const GlyphPage shown(static_cast<std::size_t>(text_rows * text_columns), empty);
  EXPECT_EQ(glyph_page_update(shown, shown, colours), "");

  GlyphPage page = shown;
  // An empty cell in another foreground looks the same.
  page[5].colours.foreground = 14;
  EXPECT_EQ(glyph_page_update(page, shown, colours), "");

  GlyphCell dots = empty;
  dots.glyph = 0x28FF;
  dots.blank = false;
  dots.colours.foreground = 15;
  page[3 * text_columns + 10] = dots;
  page[3 * text_columns + 11] = dots;
  page[7 * text_columns] = dots;
  const std::string out = glyph_page_update(page, shown, colours);
  const std::string glyph = braille(0x28FF);
  EXPECT_EQ(out, "\x1b[4;11H" + colours.sgr(dots.colours) + glyph + glyph + "\x1b[8;1H" + glyph);

  // No page shown yet: all of it.
  const std::string whole = glyph_page_update(page, {}, colours);
  EXPECT_NE(whole.find("\x1b[25H"), std::string::npos);
  EXPECT_GT(whole.size(), 2000u);
}

// Frame after frame the cells are those of the whole page worked out afresh: as
// a picture comes in row by row, when its most common colour (the background)
// changes, and when the page changes size.
TEST(TerminalGraphics, BrailleFramesGiveTheCellsOfTheWholePage) {
  const auto paint = [](RgbImage& image, int y0, int y1, Rgb colour) {
    for (int y = y0; y < y1; ++y) {
      for (int x = (y * 7) % 5; x < image.width; x += 1 + (x + y) % 3)
        put_pixel(image, x, y, colour);
    }
  };
  const auto same = [](const GlyphPage& a, const GlyphPage& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].glyph != b[i].glyph || !(a[i].colours == b[i].colours) || a[i].blank != b[i].blank)
        return false;
    }
    return true;
  };
  BrailleFrames frames;
  RgbImage image{320, 200, std::vector<std::uint8_t>(320 * 200 * 3, 0)};
  EXPECT_TRUE(same(frames.cells(image), braille_cells(image)));
  // Coming in eight lines a frame; past the middle red is the most common colour.
  for (int y = 0; y < 200; y += 8) {
    paint(image, y, y + 8, Rgb{255, 85, 85});
    ASSERT_TRUE(same(frames.cells(image), braille_cells(image))) << "line " << y;
  }
  paint(image, 3, 4, Rgb{85, 255, 255});  // one line changes inside a row of cells
  EXPECT_TRUE(same(frames.cells(image), braille_cells(image)));
  RgbImage wide{640, 200, std::vector<std::uint8_t>(640 * 200 * 3, 0)};
  paint(wide, 100, 120, Rgb{255, 255, 255});
  EXPECT_TRUE(same(frames.cells(wide), braille_cells(wide)));
  EXPECT_TRUE(frames.cells(RgbImage{}).empty());
}

}  // namespace
}  // namespace pc
