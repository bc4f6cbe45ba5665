/*
 * Checks the emulated display adapter: the modes each adapter accepts, what a mode set resets, how
 * the cursor and colour calls limit their arguments, and what the ROM and status reads return.
 * Tests poke bytes straight into the page memory and look at them through the text dump helpers.
 * Those helpers count rows and columns from 1, while set_cursor and text_cell_offset count from 0.
 * Each test builds its own Video, so no state passes between them.
 */
#include "pc/video/video.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "pc/video/text_dump.hpp"

namespace pc {
namespace {

TEST(Video, StartsInTheTextModeOfItsAdapter) {
  EXPECT_EQ(Video(Adapter::ega).mode(), video_mode::text80);
  EXPECT_EQ(Video(Adapter::cga).mode(), video_mode::text80);
  const Video mono(Adapter::mono);
  EXPECT_EQ(mono.mode(), video_mode::mono80);
  EXPECT_EQ(mono.text_segment(), 0xB000);
  EXPECT_EQ(Video(Adapter::cga).text_segment(), 0xB800);
  // Trailing blanks are cut from each row but its newline stays, so an empty screen is 25 bare
  // newlines.
  EXPECT_EQ(text_dump(mono), std::string(25, '\n'));
  EXPECT_EQ(attr_at(mono, 25, 80), 0x07);
}

TEST(Video, SetsOnlyTheModesItsAdapterCanShow) {
  struct Case {
    Adapter adapter;
    std::uint8_t mode;
    bool supported;
  };
  const Case cases[] = {
      {Adapter::cga, video_mode::text80, true},   {Adapter::cga, video_mode::cga320, true},
      {Adapter::cga, video_mode::cga640, true},   {Adapter::cga, video_mode::ega640, false},
      {Adapter::cga, video_mode::mono80, false},  {Adapter::ega, video_mode::ega640, true},
      {Adapter::ega, video_mode::cga320, true},   {Adapter::ega, 0x0D, false},
      {Adapter::mono, video_mode::mono80, true},  {Adapter::mono, video_mode::text80, false},
      {Adapter::mono, video_mode::cga640, false},
  };
  for (const Case& c : cases) {
    Video video(c.adapter);
    const std::uint8_t before = video.mode();
    EXPECT_EQ(video.set_mode(c.mode), c.supported) << int(c.adapter) << " mode " << int(c.mode);
    // A refused mode must leave the current one alone: a mono adapter asked for text80 stays in
    // mono80.
    EXPECT_EQ(video.mode(), c.supported ? c.mode : before);
  }
}

TEST(Video, AModeSetClearsTheScreenHomesTheCursorAndResetsItsShape) {
  Video video(Adapter::ega);
  // The page, cursor and shape are all changed first, so the checks below can't pass on start-up
  // values. The mode set next is the one already in force, and it must still reset everything.
  video.text_page()[0] = 'A';
  video.set_cursor({10, 10});
  video.set_cursor_shape(0x20, 0);
  EXPECT_TRUE(video.cursor_shape().hidden());
  ASSERT_TRUE(video.set_mode(video_mode::text80));
  EXPECT_EQ(text_at(video, 1, 1, 1), " ");
  EXPECT_EQ(video.cursor_row(), 0);
  EXPECT_EQ(video.cursor_column(), 0);
  EXPECT_EQ(video.cursor_shape(), (CursorShape{6, 7}));

  ASSERT_TRUE(video.set_mode(video_mode::cga640));
  EXPECT_FALSE(video.is_text_mode());
  EXPECT_TRUE(std::all_of(video.cga_page().begin(), video.cga_page().end(),
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(video.colour_select(), 0x0F);  // white lit pixels
  // Written while cga640 is current, so the zero read below proves that entering ega640 clears its
  // page.
  video.ega_page()[5] = 0xFF;
  ASSERT_TRUE(video.set_mode(video_mode::ega640));
  EXPECT_EQ(video.ega_page()[5], 0);
  EXPECT_EQ(video.columns(), 80);
  ASSERT_TRUE(video.set_mode(video_mode::cga320));
  // Graphics modes count columns in characters 8 pixels wide: 320 / 8 is 40.
  EXPECT_EQ(video.columns(), 40);
  EXPECT_EQ(video.colour_select(), 0x30);  // palette 1
}

TEST(Video, TheMonoTextPageIsItsOwnMemory) {
  Video video(Adapter::mono);
  video.text_page()[0] = 'M';
  EXPECT_EQ(video.cga_page()[0], 0);
}

TEST(Video, ClampsTheCursorToTheScreen) {
  Video video;
  // The row comes first: 30 is cut to 24 and -4 raised to 0.
  video.set_cursor({30, -4});
  EXPECT_EQ(video.cursor_row(), 24);
  EXPECT_EQ(video.cursor_column(), 0);
  video.set_cursor({-1, 200});
  EXPECT_EQ(video.cursor_row(), 0);
  EXPECT_EQ(video.cursor_column(), 79);
}

TEST(Video, ColourServiceSetsBackgroundOrPaletteBits) {
  Video video(Adapter::cga);
  video.set_mode(video_mode::cga320);  // 0x30
  // Service 0 replaces the low five bits and keeps the palette bit: 0x30 with 0x1F gives 0x3F.
  // Service 1 with 0 then clears only bit 5, which leaves 0x1F.
  video.set_colour(0, 0x1F);
  EXPECT_EQ(video.colour_select(), 0x3F);
  video.set_colour(1, 0);
  EXPECT_EQ(video.colour_select(), 0x1F);
  video.set_colour(0, 0xE2);  // only bits 0-4 count
  EXPECT_EQ(video.colour_select(), 0x02);
  video.set_colour(7, 0xFF);  // no such service
  EXPECT_EQ(video.colour_select(), 0x02);
}

TEST(Video, OnlyAnEgaHasTheVideoRomSignature) {
  const Video ega(Adapter::ega);
  EXPECT_EQ(ega.rom_byte(0), 0x55);
  EXPECT_EQ(ega.rom_byte(1), 0xAA);
  EXPECT_EQ(ega.rom_byte(0x1E), 'I');
  EXPECT_EQ(ega.rom_byte(0x1F), 'B');
  EXPECT_EQ(ega.rom_byte(0x20), 'M');
  for (const Adapter other : {Adapter::cga, Adapter::mono}) {
    const Video video(other);
    // Both marks must be absent here, or a program probing for them would take this adapter for an
    // EGA.
    EXPECT_NE(video.rom_byte(0), 0x55);
    EXPECT_NE(video.rom_byte(0x1E), 'I');
  }
}

TEST(Video, TheStatusRegisterAlternatesSoRetraceWaitsEnd) {
  Video video;
  const std::uint8_t first = video.read_status_register();
  const std::uint8_t second = video.read_status_register();
  // Bits 0 and 3 both flip from one read to the next, so a loop polling for either level of either
  // bit soon sees it.
  EXPECT_NE(first & 0x01, second & 0x01);
  EXPECT_NE(first & 0x08, second & 0x08);
}

TEST(TextDump, ShowsRowsCellsAndAttributes) {
  Video video;
  auto page = video.text_page();
  page[text_cell_offset(0, 0)] = 'H';
  page[text_cell_offset(0, 1)] = 'i';
  page[text_cell_offset(24, 79)] = 'Z';
  // A cell is two bytes, the character and then its attribute.
  page[text_cell_offset(24, 79) + 1] = 0x4E;
  page[text_cell_offset(2, 3)] = 0;  // NUL shows as a blank
  EXPECT_EQ(text_at(video, 1, 1, 3), "Hi ");
  // Five cells are asked for from column 79, but only 79 and 80 exist.
  EXPECT_EQ(text_at(video, 25, 79, 5), " Z");  // cut at the end of the page
  EXPECT_EQ(attr_at(video, 25, 80), 0x4E);
  // These pairs step just outside rows 1-25 and columns 1-80. The answer 0 differs from the 0x07
  // of a blank cell, so it can't be mistaken for one.
  for (const auto& [row, column] : {std::pair{0, 1}, {26, 1}, {1, 0}, {25, 81}, {-1, -1}}) {
    EXPECT_EQ(attr_at(video, row, column), 0) << row << "," << column;  // never past the page
  }
  const std::string dump = text_dump(video);
  EXPECT_EQ(dump.substr(0, 3), "Hi\n");
  // Leading blanks are kept: the last row is 79 blanks and the Z.
  EXPECT_EQ(dump.substr(dump.size() - 3), " Z\n");
}

}  // namespace
}  // namespace pc
