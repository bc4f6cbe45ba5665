/*
 * Runs ViewerBios on a simulated keyboard and video card and compares what it reports with the
 * state of the card itself.
 */
#include "skyvane/viewer_bios.hpp"

#include <gtest/gtest.h>

#include "pc/keyboard/keyboard.hpp"
#include "pc/video/video.hpp"

namespace skyvane {
namespace {

TEST(ViewerBios, PlaceCursorReadsTheModeFirstWhenNoneWasRead) {
  pc::Video video(pc::Adapter::ega);
  pc::Keyboard keyboard;
  ViewerBios bios(keyboard, video);
  ASSERT_FALSE(bios.ModeRead());
  bios.PlaceCursor({.row = 22, .column = 0});
  EXPECT_TRUE(bios.ModeRead());
  EXPECT_EQ(bios.Columns(), 80);
  EXPECT_EQ(bios.ActivePage(), 0);
  EXPECT_EQ(video.cursor_row(), 22);
  EXPECT_EQ(video.cursor_column(), 0);
}

TEST(ViewerBios, ClearScreenSetsTheSameModeAgain) {
  pc::Video video(pc::Adapter::cga);
  pc::Keyboard keyboard;
  ViewerBios bios(keyboard, video);
  bios.SetVideoMode(pc::video_mode::text40);
  // Marks the page and moves the cursor, so the blank and row 0 expected below must come from
  // ClearScreen; 40 columns show it kept the mode.
  video.text_page()[0] = 'X';
  video.set_cursor({5, 5});
  bios.ClearScreen();
  EXPECT_EQ(video.mode(), pc::video_mode::text40);
  EXPECT_EQ(bios.Columns(), 40);
  EXPECT_EQ(video.text_page()[0], ' ');
  EXPECT_EQ(video.cursor_row(), 0);
}

}  // namespace
}  // namespace skyvane
