/*
 * Runs the picture viewer that Alt-D opens and checks what it leaves behind. The colour and
 * palette live in two bytes of the picture buffer; the viewer's keys change those bytes, and the
 * adapter's colour select must follow them. Keys are either queued before the command runs or
 * scripted, to be played whenever the viewer waits with an empty keyboard. On leaving, the page,
 * the display mode and the scan position must be as they were before the viewer opened.
 */
#include <gtest/gtest.h>

#include <vector>

#include "picture/picture_colours.hpp"
#include "tests/kestra/pix/pix_fixture.hpp"

namespace {

using PictureViewerTest = testing_support::PixTest;

TEST_F(PictureViewerTest, ColourAndPaletteStepsAndWhatTheAdapterIsGiven) {
  struct Case {
    const char* name;
    std::uint8_t colour, palette;
    std::vector<std::uint16_t> keys;  // Esc is pressed after them
    std::uint8_t colour_after, palette_after;
  };
  const auto up = pc::key::up, down = pc::key::down, left = pc::key::left, right = pc::key::right;
  // Up adds 1 and keeps the low four bits: 20 becomes 21, and 21 modulo 16 is 5. Down wraps only
  // at 0, so 20 becomes 19 and stays above 15.
  const Case cases[] = {
      {"Down from 0 gives 15", 0, 0, {down}, 15, 0},
      {"Up from 15 gives 0", 15, 0, {up}, 0, 0},
      {"H and P act as Up and Down", 3, 0, testing_support::Keystrokes("HHP"), 4, 0},
      {"Left and Right both toggle", 0, 0, {left, right, left}, 0, 1},
      {"K and M toggle too", 0, 1, testing_support::Keystrokes("KMK"), 0, 0},
      {"Up brings a large colour into 0-15", 20, 0, {up}, 5, 0},
      {"Down only subtracts 1", 20, 0, {down}, 19, 0},
      {"an odd palette becomes 0 or 1 at the first toggle", 3, 7, {right}, 3, 0},
      {"no key keeps the stored bytes as they were", 200, 9, {}, 200, 9},
  };
  Press(pc::key::f1);  // a scan shows in two colours
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    graphics.GraphicsFourColour();
    // The fill covers the colour and palette bytes too, so it has to come before the two stores.
    FillBuffer(0x1B);
    graphics.PixBuffer()[picture::colour_byte] = c.colour;
    graphics.PixBuffer()[picture::palette_byte] = c.palette;
    station.machine.keyboard.push(pc::key::alt_key('d'));
    for (const auto key : c.keys) station.machine.keyboard.push(key);
    station.machine.keyboard.push(pc::key::esc);
    pix.PixKeyCommand();
    // An empty queue shows that the viewer took every key up to and including Esc.
    EXPECT_EQ(station.machine.keyboard.size(), 0u);
    EXPECT_EQ(graphics.PixBuffer()[picture::colour_byte], c.colour_after);
    EXPECT_EQ(graphics.PixBuffer()[picture::palette_byte], c.palette_after);
    // The adapter keeps what was applied last, masked to what the CGA has.
    EXPECT_EQ(station.machine.video.colour_select(),
              picture::colour_select_for(c.colour_after, c.palette_after));
  }
}

TEST_F(PictureViewerTest, DuringAScanTheViewerGivesThePageBackInItsNewColours) {
  Press(pc::key::function_key(1, false, false, true));  // Alt-F1: four colours
  Feed(std::string(200, '\x5A'));
  const auto page = Page();
  FillBuffer(0xE4);
  graphics.PixBuffer()[picture::colour_byte] = 1;
  graphics.PixBuffer()[picture::palette_byte] = 0;
  // The second step is played only at a wait after Up and Right have been taken. They turn colour
  // 1 into 2 and palette 0 into 1.
  When("", {pc::key::up, pc::key::right});
  When("", {pc::key::esc});
  Press(pc::key::alt_key('d'));
  EXPECT_EQ(Page(), page);
  EXPECT_EQ(station.machine.video.colour_select(), picture::colour_select_for(2, 1));
  EXPECT_EQ(graphics.PixDisplayMode, kestra::PixDisplay::four_colour);
  // The scan goes on where it was.
  Feed("\x11");
  // Byte 200 follows two full lines of 80 and 40 bytes of the third. The third line starts at
  // offset 80 in the even bank, so the byte lands at 80 + 40 = 120.
  EXPECT_EQ(station.machine.video.cga_page()[120], 0x11);
}

TEST_F(PictureViewerTest, FromTextTheDepthPromptTakesOnly2Or4AndTheTextComesBack) {
  Feed("line of text");
  const auto page = Page();
  const auto cursor =
      std::pair(station.machine.video.cursor_row(), station.machine.video.cursor_column());
  // Alt-M's scan code is the code of '2': it must not answer the prompt.
  When(" 2 Color or 4 Color :",
       {pc::key::alt_key('m'), pc::keystroke_for_char('x'), pc::keystroke_for_char('4')});
  FillBuffer(0x1B);
  station.machine.keyboard.push(pc::key::alt_key('d'));
  // The viewer's key: look at the picture then leave.
  When("", {pc::key::esc});
  pix.PixKeyCommand();
  EXPECT_TRUE(Seen(" 2 Color or 4 Color :"));
  // Modes are noted only at waits for a key and repeats are dropped: text at the prompt, then
  // 320-wide graphics in the viewer, as the answer 4 asked.
  EXPECT_EQ(seen_modes,
            (std::vector<std::uint8_t>{pc::video_mode::text80, pc::video_mode::cga320}));
  EXPECT_EQ(graphics.PixDisplayMode, kestra::PixDisplay::text);
  EXPECT_EQ(Page(), page);
  EXPECT_EQ(std::pair(station.machine.video.cursor_row(), station.machine.video.cursor_column()),
            cursor);
  EXPECT_EQ(station.machine.video.mode(), pc::video_mode::text80);
}

}  // namespace
