/*
 * Checks pix mode's keys one at a time: what each sends to the TNC, what it does to the screen,
 * the picture buffer and the scan count, and whether it leaves the mode. Press queues one key and
 * runs one key command, while Feed delivers received bytes through the mode's loop. The tests then
 * read the results from the line's record, the video page and the mode's state. The last two tests
 * hold CTS down and script the operator's answers, since the key command then waits for them
 * before it returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/kestra/pix/pix_fixture.hpp"

namespace {

using kestra::PixDisplay;
using PixKeys = testing_support::PixTest;

// Every key of pix mode in text and in graphics display: what reaches the TNC,
// whether the screen changed, whether the picture buffer took the page, the
// display afterwards, and the scan count (3 before each key).
TEST_F(PixKeys, EachKeyActsOnlyInTheDisplaysWhereItApplies) {
  // The sent text is compared whole, so an empty one means that the key put nothing on the line.
  // The two flags with defaults come last so that most rows can leave them out.
  struct Case {
    const char* name;
    std::uint16_t key;
    bool graphics;
    std::string sent;
    bool screen_changes;
    bool buffer_takes_page;
    PixDisplay after;
    int scan_count;
    bool leaves = false;
    bool snow_toggles = false;
  };
  const PixDisplay text = PixDisplay::text;
  const PixDisplay two = PixDisplay::two_colour;
  // Several keys differ by display: PgUp takes the count from 3 to 4 in both, but prints it only
  // in text, where a line cannot spoil a picture. Esc and Alt-X leave from text and do nothing in
  // graphics.
  const Case cases[] = {
      {"F8 text", pc::key::function_key(8), false, "", false, false, text, 3},
      {"F8 graphics", pc::key::function_key(8), true, "", false, true, two, 3},
      {"F10 text", pc::key::f10, false, "\x03", false, false, text, 3},
      {"F10 graphics", pc::key::f10, true, "\x03", true, false, text, 3},
      {"PgUp text", pc::key::page_up, false, "", true, false, text, 4},
      {"PgUp graphics", pc::key::page_up, true, "", false, false, two, 4},
      {"PgDn text", pc::key::page_down, false, "", true, false, text, 2},
      {"PgDn graphics", pc::key::page_down, true, "", false, false, two, 2},
      {"Alt-C text", pc::key::alt_key('c'), false, "", true, false, text, 3},
      {"Alt-C graphics", pc::key::alt_key('c'), true, "", false, false, two, 3},
      {"F5 text", pc::key::function_key(5), false, "", true, false, text, 3, false, true},
      {"F5 graphics", pc::key::function_key(5), true, "", false, false, two, 3},
      {"F2 text", pc::key::f2, false, "", true, false, text, 3},
      {"Alt-L graphics", pc::key::alt_key('l'), true, "", false, false, two, 3},
      {"Alt-T graphics", pc::key::alt_key('t'), true, "", false, false, two, 3},
      {"Esc text", pc::key::esc, false, "", false, false, text, 3, true},
      {"Esc graphics", pc::key::esc, true, "", false, false, two, 3},
      {"Alt-X text", pc::key::alt_key('x'), false, "", false, false, text, 3, true},
      {"Alt-X graphics", pc::key::alt_key('x'), true, "", false, false, two, 3},
      {"a letter in text", pc::keystroke_for_char('a'), false, "a", true, false, text, 3},
      {"a letter in graphics", pc::keystroke_for_char('a'), true, "", false, false, two, 3},
      {"an unused key", pc::key::function_key(3), false, "", false, false, text, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pix.OpenPixScreen();
    // The Esc and Alt-X rows set this flag, and it would carry over into the rows after them.
    pix.State().leave = false;
    pix.State().ScanCount = 3;
    if (c.graphics) {
      Press(pc::key::f1);
      // Three nonzero bytes give the page some content, so a key that clears or replaces it is
      // seen to change it.
      Feed("\xAA\x55\xF0");
    }
    // No page here is all 0x77, so the buffer can equal the page afterwards only if the key copied
    // it.
    FillBuffer(0x77);
    // This must come after F1 and the feed, so that the record holds only what the tested key
    // sends.
    line->written.clear();
    const bool snow = program.Screen().SnowCheck();
    const auto page = Page();

    Press(c.key);

    EXPECT_EQ(line->written, c.sent);
    EXPECT_EQ(Page() != page, c.screen_changes);
    EXPECT_EQ(Buffer() == Page(), c.buffer_takes_page);
    EXPECT_EQ(graphics.PixDisplayMode, c.after);
    EXPECT_EQ(pix.State().ScanCount, c.scan_count);
    EXPECT_EQ(pix.State().leave, c.leaves);
    EXPECT_EQ(program.Screen().SnowCheck() != snow, c.snow_toggles);
    // Each row starts from text display. The 0x03 that F10 sends here is wiped when the next row
    // clears the record.
    if (graphics.InGraphics()) Press(pc::key::f10);
  }
}

TEST_F(PixKeys, TextDisplayLinesForTheScanCountAndTheHeap) {
  EXPECT_EQ(pc::row_text(station.machine.video, 1).substr(0, 23), "Current scan count is 0");
  EXPECT_EQ(pc::row_text(station.machine.video, 2).substr(0, 18), "Waiting incomming.");
  // Each press prints a line, also the tenth, which finds the count already at its limit of 9. The
  // ten lines fill rows 3 to 12, below the two opening lines, so F5 writes on row 13 and F2 on row
  // 14.
  for (int i = 0; i < 10; ++i) Press(pc::key::page_up);
  EXPECT_EQ(pix.State().ScanCount, 9);
  EXPECT_EQ(pc::row_text(station.machine.video, 12).substr(0, 24), "Current Scan Count is 9 ");
  Press(pc::key::function_key(5));
  EXPECT_EQ(pc::row_text(station.machine.video, 13).substr(0, 18), "Snow check is TRUE");
  Press(pc::key::f2);
  // The expected text is built from the heap after the key was pressed, so it matches only while
  // nothing allocates from that heap in between.
  const std::string heap = std::to_string(station.machine.heap.total_free()) +
                           " bytes available. Largest block is " +
                           std::to_string(station.machine.heap.largest_block());
  EXPECT_EQ(pc::row_text(station.machine.video, 14).substr(0, heap.size()), heap);
}

TEST_F(PixKeys, TypedAndReceivedCharactersOnTheTextConsole) {
  Feed("WX\rYZ\nQ");
  EXPECT_EQ(pc::row_text(station.machine.video, 3).substr(0, 3), "WX ");
  EXPECT_EQ(pc::row_text(station.machine.video, 4).substr(0, 3), "YZ ");   // CR: a line end too
  // LF moves down without going back to column 1: YZ ends in column 2, so Q lands in column 3 of
  // the next row.
  EXPECT_EQ(pc::row_text(station.machine.video, 5).substr(0, 4), "  Q ");  // LF as it comes
  Press(pc::keystroke_for_char('k'));
  Press(pc::key::backspace);
  EXPECT_EQ(line->written, "k\b");
  EXPECT_EQ(pc::row_text(station.machine.video, 5).substr(0, 5), "  Q  ");
  // The k stood in the fourth cell and backspace blanked it. The cursor is back on that cell,
  // which reads as 3 because this column counts from 0.
  EXPECT_EQ(station.machine.video.cursor_column(), 3);
}

TEST_F(PixKeys, PauseSwallowsTheWholeNextKey) {
  // Both keys are queued before a single key command, which Press cannot do: the pause has to find
  // F1 waiting.
  station.machine.keyboard.push(pc::key::alt_key('p'));
  station.machine.keyboard.push(pc::key::f1);  // F1's scan code must not reach the TNC
  pix.PixKeyCommand();
  EXPECT_FALSE(station.machine.console.key_pressed());
  EXPECT_EQ(graphics.PixDisplayMode, PixDisplay::text);
  EXPECT_EQ(line->written, "");
}

}  // namespace

namespace {

// A TNC that holds CTS down for good (switched off, unplugged) must not hold pix
// mode: a key brings the operator's prompt, and N gives the wait up.
TEST_F(PixKeys, AWaitForCtsEndsAtTheOperatorsAnswer) {
  line->cts = false;
  When("", {pc::keystroke_for_char('x')});
  When("Continue Y/N :", {pc::keystroke_for_char('n')});
  Press(pc::keystroke_for_char('a'));
  // The letter is on the line although CTS never rose and the operator answered N; the answer
  // shows in OperatorContinue instead.
  EXPECT_EQ(line->written, "a");
  EXPECT_FALSE(program.Typing().OperatorContinue());
  // An empty script proves that the prompt did appear and was answered.
  EXPECT_TRUE(script.empty());
}

TEST_F(PixKeys, F10InGraphicsGoesBackToTextBeforeItWaitsForCts) {
  line->cts = false;
  Press(pc::key::f1);
  When("", {pc::keystroke_for_char('x')});
  // The fixture reads a graphics page as empty text, so this step can be played only once the
  // display is back in text.
  When("Continue Y/N :", {pc::keystroke_for_char('n')});
  Press(pc::key::f10);
  EXPECT_EQ(line->written, "\x03");
  EXPECT_EQ(graphics.PixDisplayMode, PixDisplay::text);
  EXPECT_TRUE(script.empty());
}

}  // namespace
