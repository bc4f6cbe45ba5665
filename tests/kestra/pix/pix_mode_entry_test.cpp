#include <gtest/gtest.h>

#include <string>

#include "tests/kestra/pix/pix_fixture.hpp"

namespace {

using PixModeEntryTest = testing_support::PixTest;

// Ctrl-A from the terminal: pix mode on the whole screen, the terminal page
// back afterwards, one carriage return to the TNC, the scan count kept.
TEST_F(PixModeEntryTest, CtrlAVisitsKeepTheScanCountAndRestoreTheTerminal) {
  line->receive("terminal text\r");
  station.Settle();
  const std::string terminal = station.Page();
  When("Current scan count is 0", {pc::key::page_up, pc::key::esc});
  station.Key(pc::keystroke_for_char(1));
  EXPECT_EQ(station.Page(), terminal);
  EXPECT_EQ(line->written, "\r");

  When("Current scan count is 1", {pc::key::esc});
  station.Key(pc::keystroke_for_char(1));
  EXPECT_TRUE(Seen("Current scan count is 1\nWaiting incomming."));
  EXPECT_EQ(station.Page(), terminal);
  EXPECT_EQ(line->written, "\r\r");
}

// Pix mode's console is the whole screen, cleared: nothing of the terminal page
// stays around its two opening lines.
TEST_F(PixModeEntryTest, CtrlAClearsTheWholeScreenForPixMode) {
  line->receive("terminal text\r");
  station.Settle();
  When("Waiting incomming.", {pc::key::esc});
  station.Key(pc::keystroke_for_char(1));
  bool whole_screen = false;
  for (const std::string& page : seen_pages) {
    const std::string opening = "Current scan count is 0\nWaiting incomming.\n";
    if (page.rfind(opening, 0) != 0) continue;
    whole_screen = page.find_first_not_of(" \n", opening.size()) == std::string::npos;
  }
  EXPECT_TRUE(whole_screen);
}

TEST_F(PixModeEntryTest, LeavingIsOnlyFromTextDisplay) {
  // Esc during a scan does nothing; F10 returns to text, then Esc leaves.
  When("Current scan count is", {pc::key::f1});
  WhenReady([this] { return graphics.InGraphics(); }, {pc::key::esc, pc::key::alt_key('x')});
  WhenReady([this] { return graphics.InGraphics(); }, {pc::key::f10});
  When("Waiting incomming.", {pc::key::esc});
  station.Key(pc::keystroke_for_char(1));
  EXPECT_TRUE(script.empty());
  EXPECT_EQ(line->written, "\x03\r");
  EXPECT_EQ(station.machine.video.mode(), pc::video_mode::text80);
}

}  // namespace
