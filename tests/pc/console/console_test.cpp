/*
 * Drives a text console over an emulated CGA screen, a queued keyboard and a virtual clock. Tests
 * write through the console and then read characters, attributes and the hardware cursor back from
 * the video memory. Many first fill the screen with dots, so that a cell changed outside the
 * window shows up. Console windows and text_at count rows and columns from 1, while the hardware
 * cursor counts from 0. Keys are queued before a read, since no idle hook is there to supply them
 * later.
 */
#include "pc/console/console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/clock/clock.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/video/text_dump.hpp"
#include "pc/video/video.hpp"

namespace pc {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  // Marks every cell so that a write in the wrong place shows.
  void fill_screen(char ch, std::uint8_t attr) {
    // A cell is two bytes, the character and then its attribute, hence the step of 2.
    auto page = video.text_page();
    for (std::size_t i = 0; i < page.size(); i += 2) {
      page[i] = static_cast<std::uint8_t>(ch);
      page[i + 1] = attr;
    }
  }
  // Queues the keys without running the console, so a test must call this before the read that
  // consumes them.
  void type(std::string_view text) {
    for (const char ch : text) keyboard.push(keystroke_for_char(static_cast<std::uint8_t>(ch)));
  }
  // The adapter memory past the 4000 bytes of the text page.
  std::vector<std::uint8_t> beyond_text_page() const {
    // Returns a copy, so a snapshot taken before some writes can be compared with the memory after
    // them.
    const auto memory = video.cga_page();
    return {memory.begin() + text_page_bytes, memory.end()};
  }

  VirtualClock clock;
  Video video{Adapter::cga};
  Keyboard keyboard;
  // Declared last because it is built from the three members above, which must exist before it and
  // outlive it.
  Console console{video, keyboard, clock};
};

TEST_F(ConsoleTest, WritesInTheWindowInItsAttributeAndMovesTheHardwareCursor) {
  fill_screen('.', 0x07);
  console.window({3, 11}, {6, 30});
  console.set_text_attr(0x1E);
  console.write("Hello");
  EXPECT_EQ(text_at(video, 3, 10, 7), ".Hello.");
  EXPECT_EQ(attr_at(video, 3, 11), 0x1E);
  EXPECT_EQ(attr_at(video, 3, 16), 0x07);
  // Five characters from column 1 leave the cursor at window column 6. On the screen that is
  // column 11 + 5 = 16, which the hardware cursor counts as 15.
  EXPECT_EQ(console.where_x(), 6);
  EXPECT_EQ(console.where_y(), 1);
  EXPECT_EQ(video.cursor_row(), 2);
  EXPECT_EQ(video.cursor_column(), 15);
}

TEST_F(ConsoleTest, WrapsAtTheRightEdgeAndScrollsOnlyTheWindow) {
  fill_screen('.', 0x07);
  console.window({3, 11}, {5, 20});  // 10 columns, 3 rows
  console.set_text_attr(0x20);
  console.write("AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDD");
  // Row C filled the bottom row and wrapped: the window scrolled once, D starts the new row.
  EXPECT_EQ(text_at(video, 3, 10, 12), ".BBBBBBBBBB.");
  EXPECT_EQ(text_at(video, 4, 10, 12), ".CCCCCCCCCC.");
  EXPECT_EQ(text_at(video, 5, 10, 12), ".DD        .");
  EXPECT_EQ(attr_at(video, 5, 20), 0x20);  // the new row is blank in the text attribute
  // Rows 2 and 6 touch the window from above and below; a scroll of the whole screen would have
  // moved their dots.
  EXPECT_EQ(text_at(video, 2, 11, 10), "..........");
  EXPECT_EQ(text_at(video, 6, 11, 10), "..........");
  EXPECT_EQ(console.where_x(), 3);
  EXPECT_EQ(console.where_y(), 3);
}

// The 80th character already moves the cursor to row 2, column 1. The line end of write_line then
// goes on to row 3, so row 2 stays blank.
TEST_F(ConsoleTest, AFullRowWrapsAtOnceSoALineEndAfterItLeavesAnEmptyRow) {
  console.window({1, 1}, {25, 80});
  console.write_line(std::string(80, 'x'));
  console.write("next");
  EXPECT_EQ(row_text(video, 1), std::string(80, 'x'));
  EXPECT_EQ(text_at(video, 2, 1, 4), "    ");
  EXPECT_EQ(text_at(video, 3, 1, 4), "next");
}

TEST_F(ConsoleTest, InterpretsControlCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::string row1, row2;
    int x, y;
    std::uint32_t bells;
  };
  // The last three values are the cursor column, the cursor row and the bells rung. For the two
  // backspaces: "abc" leaves the cursor at column 4, they take it back to 2, X replaces the b and
  // the cursor ends at 3.
  const Case cases[] = {
      {"carriage return", "abc\rX", "Xbc", "   ", 2, 1, 0},
      {"line feed keeps the column", "abc\nX", "abc", "   X", 5, 2, 0},
      {"line end", "abc\r\nX", "abc", "X", 2, 2, 0},
      {"backspace moves left without erasing", "abc\b\bX", "aXc", "", 3, 1, 0},
      {"backspace stops at column 1", "a\b\b\bX", "X", "", 2, 1, 0},
      {"bell writes nothing", "a\ab", "ab", "", 3, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting the mode clears what the previous case wrote.
    video.set_mode(video_mode::text80);
    console.window({1, 1}, {25, 80});
    // The count belongs to the video, which all cases share, so each case compares the difference.
    const std::uint32_t bells_before = video.bell_count();
    console.write(c.text);
    EXPECT_EQ(text_at(video, 1, 1, static_cast<int>(c.row1.size())), c.row1);
    EXPECT_EQ(text_at(video, 2, 1, static_cast<int>(c.row2.size())), c.row2);
    EXPECT_EQ(console.where_x(), c.x);
    EXPECT_EQ(console.where_y(), c.y);
    EXPECT_EQ(video.bell_count() - bells_before, c.bells);
  }
}

// The line end after the last "line" scrolls once more. The text therefore ends in row 17, and row
// 18, the window's bottom row, is blank with the cursor in it.
TEST_F(ConsoleTest, LineFeedAtTheBottomScrollsWithoutWritingOutsideTheWindow) {
  fill_screen('.', 0x07);
  console.window({1, 1}, {18, 80});
  for (int i = 0; i < 30; ++i) console.write("line\r\n");
  EXPECT_EQ(text_at(video, 17, 1, 4), "line");
  EXPECT_EQ(text_at(video, 18, 1, 4), "    ");
  EXPECT_EQ(row_text(video, 19), std::string(80, '.'));
  EXPECT_EQ(console.where_y(), 18);
}

TEST_F(ConsoleTest, IgnoresAWindowOutsideTheScreenOrWithCrossedCorners) {
  struct Case {
    int left, top, right, bottom;
  };
  const Case bad[] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25},   {1, 1, 80, 26},
                      {10, 5, 9, 6},  {10, 6, 20, 5}, {-5, -5, -1, -1}, {81, 26, 90, 30}};
  for (const Case& c : bad) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << "," << c.bottom);
    // A valid window is set before each bad one, so a refused call must leave exactly these
    // corners behind.
    console.window({5, 5}, {10, 10});
    // Corners are passed row first, while the table lists them column first.
    console.window({c.top, c.left}, {c.bottom, c.right});
    EXPECT_EQ(console.window_left(), 5);
    EXPECT_EQ(console.window_top(), 5);
    EXPECT_EQ(console.window_right(), 10);
    EXPECT_EQ(console.window_bottom(), 10);
  }
  console.window({25, 80}, {25, 80});  // one cell is a window
  EXPECT_EQ(console.window_left(), 80);
  EXPECT_EQ(video.cursor_row(), 24);
  EXPECT_EQ(video.cursor_column(), 79);
}

// Positions are passed column first, unlike window corners. The window has 20 columns and 4 rows,
// so {20, 4} is its last cell: screen row 6 and column 30, or 5 and 29 counted from 0. The refused
// positions include 0 and one past the end in both directions.
TEST_F(ConsoleTest, GoToIsWindowRelativeAndIgnoresPositionsOutside) {
  console.window({3, 11}, {6, 30});
  console.go_to({20, 4});
  EXPECT_EQ(video.cursor_row(), 5);
  EXPECT_EQ(video.cursor_column(), 29);
  for (const auto& [x, y] : {std::pair{0, 1}, {1, 0}, {21, 1}, {1, 5}, {-3, 2}}) {
    console.go_to({x, y});
    EXPECT_EQ(console.where_x(), 20);
    EXPECT_EQ(console.where_y(), 4);
  }
}

TEST_F(ConsoleTest, FollowsTheHardwareCursorThatOtherCodeMoves) {
  console.window({1, 1}, {25, 80});
  video.set_cursor({9, 39});  // as a direct writer leaves it
  console.write("ab");
  EXPECT_EQ(text_at(video, 10, 40, 2), "ab");
  console.window({3, 11}, {6, 30});
  video.set_cursor({19, 0});  // outside the window
  // The position is worked out from the hardware cursor and is not clamped: column 0 - 10 + 1 = -9
  // and row 19 - 2 + 1 = 18.
  EXPECT_EQ(console.where_x(), -9);
  EXPECT_EQ(console.where_y(), 18);
  fill_screen('.', 0x07);
  console.write("Z");  // taken inside the window: nothing lands outside it
  // The write clamps the position to the nearest cell of the window, here the first column of its
  // bottom row.
  EXPECT_EQ(text_at(video, 6, 11, 1), "Z");
  EXPECT_EQ(text_at(video, 20, 1, 3), "...");
}

TEST_F(ConsoleTest, ClearsTheWindowAndToTheEndOfTheLineOnly) {
  fill_screen('.', 0x07);
  console.window({3, 11}, {5, 20});
  console.set_text_attr(0x4F);
  console.go_to({4, 2});
  console.clear_to_end_of_line();
  // Window column 4 is screen column 14, so columns 14 to 20 are blanked and the dot in column 21,
  // past the edge, stays.
  EXPECT_EQ(text_at(video, 4, 10, 12), "....       .");
  EXPECT_EQ(attr_at(video, 4, 14), 0x4F);
  EXPECT_EQ(console.where_x(), 4);  // the cursor stays
  console.clear_window();
  for (int row = 3; row <= 5; ++row) EXPECT_EQ(text_at(video, row, 10, 12), ".          .");
  EXPECT_EQ(text_at(video, 2, 11, 10), "..........");
  EXPECT_EQ(text_at(video, 6, 11, 10), "..........");
  EXPECT_EQ(attr_at(video, 5, 20), 0x4F);
  EXPECT_EQ(console.where_x(), 1);
  EXPECT_EQ(console.where_y(), 1);
}

// The foreground is in bits 0-3, the background in bits 4-6 and blink in bit 7. Adding 16 to a
// text colour sets blink and a colour without it clears blink, which is why the last step goes
// from F4h to 72h. A background of 15 is cut to 7.
TEST_F(ConsoleTest, TextColourAndBackgroundChangeTheirBitsOnly) {
  console.set_text_attr(0x00);
  console.text_color(14);
  EXPECT_EQ(console.text_attr(), 0x0E);
  console.text_background(1);
  EXPECT_EQ(console.text_attr(), 0x1E);
  console.text_color(16 + 4);  // with blink
  EXPECT_EQ(console.text_attr(), 0x94);
  console.text_background(15);  // only 0-7 exist
  EXPECT_EQ(console.text_attr(), 0xF4);
  console.text_color(2);
  EXPECT_EQ(console.text_attr(), 0x72);
}

TEST_F(ConsoleTest, ExtremeWindowsAndPositionsNeverWriteOutsideTheTextPage) {
  // Text and CGA graphics share this memory, so a write that runs past the 4000 bytes of 80 x 25
  // cells would alter the snapshot.
  const auto before = beyond_text_page();
  console.window({25, 80}, {25, 80});
  console.write(std::string(500, 'q'));
  console.window({1, 1}, {25, 80});
  video.set_cursor({100, 100});
  console.write("\b\b\r\n\n" + std::string(3000, 'w'));
  console.window({20, 70}, {25, 80});
  console.go_to({50, 50});
  console.clear_to_end_of_line();
  console.clear_window();
  EXPECT_EQ(beyond_text_page(), before);
}

TEST_F(ConsoleTest, ReadLineEditsWithBackspaceAndEchoes) {
  console.window({1, 1}, {25, 80});
  console.write("Mask : ");
  // The two backspaces take back the x and then the b, leaving "a" for "cd" to follow.
  type("abx\b\bcd");
  keyboard.push(key::f1);  // extended keys are not part of a line
  keyboard.push(key::enter);
  EXPECT_EQ(console.read_line(80), "acd");
  EXPECT_EQ(text_at(video, 1, 1, 11), "Mask : acd ");
  EXPECT_EQ(console.where_x(), 1);
  EXPECT_EQ(console.where_y(), 2);
}

// With a limit of 3, "abcdef" keeps "abc". The backspace then removes the c rather than one of the
// dropped keys, which makes room for Z. The blank in column 4 shows that the dropped keys were not
// echoed either.
TEST_F(ConsoleTest, ReadLineKeepsAtMostMaxLengthAndIgnoresBackspaceAtTheStart) {
  console.window({1, 1}, {25, 80});
  keyboard.push(key::backspace);
  type("abcdef");
  keyboard.push(key::backspace);
  type("Z");
  keyboard.push(key::enter);
  EXPECT_EQ(console.read_line(3), "abZ");
  EXPECT_EQ(text_at(video, 1, 1, 4), "abZ ");
}

TEST_F(ConsoleTest, ReadLineEndsWhenNoKeyCanArrive) {
  type("ab");
  EXPECT_EQ(console.read_line(10), "ab");  // no idle hook: the keyboard answers 0
}

TEST_F(ConsoleTest, AnExtendedKeyReadsAsZeroThenItsScanCode) {
  keyboard.push(key::f1);
  keyboard.push(keystroke_for_char('a'));
  EXPECT_TRUE(console.key_pressed());
  // A caller that reads 0 has to read once more, or the scan code will be taken for the next key.
  EXPECT_EQ(console.read_key(), 0);
  EXPECT_TRUE(console.key_pressed());  // the scan code is still to come
  EXPECT_EQ(console.read_key(), 0x3B);
  EXPECT_EQ(console.read_key(), 'a');
  EXPECT_FALSE(console.key_pressed());
}

// The delay moves the virtual clock by 50 ms, so the test itself does not wait.
TEST_F(ConsoleTest, DelayRunsOnTheClock) {
  console.delay_ms(50);
  EXPECT_EQ(clock.now_us(), 50'000u);
}

}  // namespace
}  // namespace pc
