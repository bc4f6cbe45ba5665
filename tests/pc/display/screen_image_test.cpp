/*
 * Checks how a Video's state becomes an RGB picture. The fixture loads the default font and holds
 * a Video; its text test writes character and attribute bytes, calls render_screen with a blink
 * phase and compares pixels with the font's rows and the palette. Graphics modes are compared with
 * render_graphics_page instead. The signature test renders nothing: it makes one change at a time
 * and requires screen_signature to differ.
 */
#include "pc/display/screen_image.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pc {
namespace {

class ScreenImage : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = PsfFont::load(PsfFont::default_path);
    // A fatal failure here makes GoogleTest skip the test body, so the tests can dereference font
    // without checking it.
    ASSERT_TRUE(loaded) << loaded.error();
    font.emplace(std::move(*loaded));
  }
  static Rgb pixel(const RgbImage& image, int x, int y) {
    // Rows are packed without padding, three bytes a pixel: in a 640-wide image x=24, y=32 starts
    // at (32 * 640 + 24) * 3 = 61512.
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
  }
  static bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
  void put(int row, int column, std::uint8_t ch, std::uint8_t attr) {
    video.text_page()[text_cell_offset(row, column)] = ch;
    video.text_page()[text_cell_offset(row, column) + 1] = attr;
  }
  // Whether the cell's pixels are the font's glyph in fg on bg.
  ::testing::AssertionResult cell_is(const RgbImage& image, int row, int column, std::uint8_t ch,
                                     Rgb fg, Rgb bg) {
    for (int y = 0; y < font->height(); ++y) {
      for (int x = 0; x < 8; ++x) {
        // Bit 7 is the leftmost pixel, so x=0 tests 0x80 and x=7 tests 0x01.
        const bool ink = (font->row(ch, y) & (0x80 >> x)) != 0;
        const Rgb got = pixel(image, column * 8 + x, row * font->height() + y);
        if (!same(got, ink ? fg : bg)) {
          return ::testing::AssertionFailure() << "pixel " << x << "," << y << " of the cell";
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  std::optional<PsfFont> font;
  Video video;
};

TEST_F(ScreenImage, FontHoldsThePcGlyphs) {
  EXPECT_EQ(font->height(), 16);
  int ink_a = 0;
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(font->row(0xDB, y), 0xFF) << "full block, row " << y;
    EXPECT_EQ(font->row(0x00, y), 0) << "byte 0 is blank";
    EXPECT_EQ(font->row(' ', y), 0);
    ink_a += font->row('A', y) != 0;
  }
  EXPECT_GT(ink_a, 5);
  // Lower half block: top half empty, bottom half full.
  EXPECT_EQ(font->row(0xDC, 2), 0);
  EXPECT_EQ(font->row(0xDC, 13), 0xFF);
  const auto missing = PsfFont::load("/nonexistent/font.psf.gz");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("/nonexistent/font.psf.gz"), std::string::npos);
}

TEST_F(ScreenImage, TextCellsInTheirColoursWithBlinkAndCursor) {
  const auto& p = pc_palette();
  // The low four bits pick the foreground and bits 4-6 the background: 0x1E is 14 on 1. 0x9E adds
  // bit 7, which makes the text blink and leaves the background at 1.
  put(2, 3, 'A', 0x1E);     // yellow on blue
  put(2, 4, 'B', 0x9E);     // blinking
  put(24, 79, 0xB1, 0x4F);  // white on red, last cell
  video.set_cursor({10, 20});
  const RgbImage on = render_screen(video, *font, true);
  ASSERT_EQ(on.width, 640);
  ASSERT_EQ(on.height, 400);
  EXPECT_TRUE(cell_is(on, 2, 3, 'A', p[14], p[1]));
  EXPECT_TRUE(cell_is(on, 2, 4, 'B', p[14], p[1]));
  EXPECT_TRUE(cell_is(on, 24, 79, 0xB1, p[15], p[4]));
  // The normal cursor: the bottom two of eight lines, in the cell's foreground.
  EXPECT_TRUE(same(pixel(on, 20 * 8 + 3, 10 * 16 + 13), p[7]));
  // Two of eight lines spread over 16 rows are rows 12 to 15: row 13 is lit, row 10 is still
  // background.
  EXPECT_TRUE(same(pixel(on, 20 * 8 + 3, 10 * 16 + 10), p[0]));

  const RgbImage off = render_screen(video, *font, false);
  EXPECT_TRUE(cell_is(off, 2, 3, 'A', p[14], p[1])) << "steady text does not blink";
  // Matching a space in the same colours shows that the off phase drops the glyph but keeps the
  // blue background.
  EXPECT_TRUE(cell_is(off, 2, 4, ' ', p[14], p[1])) << "blinking text is gone";
  EXPECT_TRUE(same(pixel(off, 20 * 8 + 3, 10 * 16 + 13), p[0])) << "cursor blinks";

  video.set_cursor_shape(0, 7);
  EXPECT_TRUE(same(pixel(render_screen(video, *font, true), 20 * 8 + 3, 10 * 16 + 1), p[7]))
      << "block cursor";
  video.set_cursor_shape(0x20, 0);
  EXPECT_TRUE(same(pixel(render_screen(video, *font, true), 20 * 8 + 3, 10 * 16 + 13), p[0]))
      << "hidden cursor";
}

TEST_F(ScreenImage, GraphicsPagesAsTheAdapterShowsThem) {
  for (const std::uint8_t mode : {video_mode::cga320, video_mode::cga640, video_mode::ega640}) {
    ASSERT_TRUE(video.set_mode(mode));
    // Both pages get the byte, so the loop needs no case for which memory a mode displays.
    video.cga_page()[0] = 0xC3;
    video.ega_page()[0] = 0xC3;
    const RgbImage expected = render_graphics_page(video);
    const RgbImage got = render_screen(video, *font, true);
    EXPECT_EQ(got.width, expected.width) << int(mode);
    EXPECT_EQ(got.height, expected.height) << int(mode);
    EXPECT_TRUE(got.rgb == expected.rgb) << int(mode);
  }
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// The window skips rendering while the signature stays the same: every change
// that shows must change it.
TEST(ScreenSignature, ChangesWithEverythingThatShows) {
  struct Case {
    const char* what;
    std::uint8_t mode;
    void (*change)(Video&);
    // False just for the blink phase case, whose change does nothing: there the phase passed to
    // screen_signature is the sole difference.
    bool blink_after = true;
  };
  // Some offsets sit at the far end of a page to catch a signature that stops short: 3999 is the
  // attribute of the last of 80 * 25 two-byte cells, and 16191 is 0x2000 + 99 * 80 + 79, the last
  // byte of the odd lines.
  const Case cases[] = {
      {"text character", video_mode::text80, [](Video& v) { v.text_page()[4] = 'x'; }},
      {"text attribute", video_mode::text80, [](Video& v) { v.text_page()[3999] = 0x1E; }},
      {"cursor position", video_mode::text80,
       [](Video& v) {
         v.set_cursor({3, 4});
       }},
      {"cursor shape", video_mode::text80, [](Video& v) { v.set_cursor_shape(0, 7); }},
      {"blink phase", video_mode::text80, [](Video&) {}, false},
      {"mode", video_mode::text80, [](Video& v) { v.set_mode(video_mode::cga640); }},
      {"CGA colour", video_mode::cga320, [](Video& v) { v.set_colour(0, 1); }},
      {"CGA palette", video_mode::cga320, [](Video& v) { v.set_colour(1, 0); }},
      {"CGA page", video_mode::cga640, [](Video& v) { v.cga_page()[16191] = 0xFF; }},
      {"EGA page", video_mode::ega640, [](Video& v) { v.ega_page()[27999] = 0xFF; }},
  };
  for (const Case& c : cases) {
    Video video(Adapter::ega);
    ASSERT_TRUE(video.set_mode(c.mode)) << c.what;
    const auto before = screen_signature(video, true);
    // A signature that varied from call to call would pass the check after the change whatever the
    // change did; this rules that out.
    EXPECT_TRUE(screen_signature(video, true) == before) << c.what << ": unchanged screen";
    c.change(video);
    EXPECT_TRUE(screen_signature(video, c.blink_after) != before) << c.what;
  }
}

}  // namespace
}  // namespace pc
