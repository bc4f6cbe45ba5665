/*
 * Checks that kestra::PopupWindow draws its boxes, narrows the console window to their inside and
 * puts everything back on closing. Each test works on a simulated machine through a shared
 * fixture, opens or closes pop-ups and compares cells, bounds and heap figures, or a whole
 * Picture, with what was there before. Pop-ups close in the reverse order of opening, so the
 * nested test pairs the first close with the last open. The last group runs into two limits, stack
 * depth and heap size, where the program must end.
 */
#include "kestra/screen/popup_window.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pc/machine/machine.hpp"
#include "pc/machine/program_exit.hpp"
#include "pc/video/text_dump.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The length matters to the expected top edge: 30 characters and a blank on each side leave 24 of
// the 56 inner cells for the double line, 11 before and 13 after.
const std::string Title30 = "Thirty characters of title ok!";

// What a pop-up must put back: the page, the toolkit's bounds, the console window
// and the console cursor.
struct Picture {
  Bytes page;
  int bounds_top, bounds_left, bounds_bottom, bounds_right;
  int window_left, window_top, window_right, window_bottom;
  int cursor_x, cursor_y;
  bool operator==(const Picture&) const = default;
};

class PopupWindowTest : public ::testing::Test {
 protected:
  // The heap size has to be known here because the machine is built from options in the member
  // initialisers; OutOfMemoryTest passes a small one. The dots give the whole page a known
  // content, so a pop-up's blanks and a stray write both stand out.
  explicit PopupWindowTest(std::size_t heap_bytes = pc::Heap::default_budget_bytes)
      : options(Options(heap_bytes)) {
    kit.ScreenInit();
    kit.FillBox({.row = 1, .column = 1}, {.row = 25, .column = 80}, '.', 0x07);
  }
  static pc::MachineOptions Options(std::size_t heap_bytes) {
    pc::MachineOptions o;
    o.heap_bytes = heap_bytes;
    return o;
  }
  Picture Take() {
    const auto page = machine.video.text_page();
    const auto bounds = popups.CurrentBounds();
    const pc::Console& c = machine.console;
    return {Bytes(page.begin(), page.end()),
            bounds.top,
            bounds.left,
            bounds.bottom,
            bounds.right,
            c.window_left(),
            c.window_top(),
            c.window_right(),
            c.window_bottom(),
            c.where_x(),
            c.where_y()};
  }
  std::string Text(int row, int col, int count) {
    return pc::text_at(machine.video, row, col, count);
  }

  // Members are built in this order and the later ones use the earlier: options before machine,
  // machine before kit, and all of these before popups. Reordering would hand over objects not yet
  // constructed.
  pc::VirtualClock clock;
  pc::MachineOptions options;
  pc::Machine machine{options, clock, nullptr};
  kestra::ScreenKit kit{machine.video, machine.console};
  int ports_closed = 0;
  kestra::PopupWindow popups{machine.console, machine.heap, kit, [this] { ++ports_closed; }};
};

std::string Repeat(char ch, int count) {
  return std::string(static_cast<std::size_t>(count), ch);
}

TEST_F(PopupWindowTest, FramedPopupDrawsBoxTitleAndSetsTheWindowInside) {
  popups.PopupOpen({.row = 4, .column = 12}, {.row = 12, .column = 69}, Title30, 0x1E);
  EXPECT_EQ(Text(4, 12, 58),
            "\xC9" + Repeat('\xCD', 11) + " " + Title30 + " " + Repeat('\xCD', 13) + "\xBB");
  for (int row = 5; row <= 11; ++row) {
    EXPECT_EQ(Text(row, 12, 58), "\xBA" + Repeat(' ', 56) + "\xBA") << "row " << row;
  }
  EXPECT_EQ(Text(12, 12, 58), "\xC8" + Repeat('\xCD', 56) + "\xBC");
  for (int row = 4; row <= 12; ++row) {
    for (int col = 12; col <= 69; ++col) {
      ASSERT_EQ(pc::attr_at(machine.video, row, col), 0x1E) << row << "," << col;
    }
  }
  // Nothing outside the box changes.
  EXPECT_EQ(Text(3, 11, 60), Repeat('.', 60));
  // Sixty cells from column 11 reach column 70, so the check includes one cell beyond each corner.
  EXPECT_EQ(Text(13, 11, 60), Repeat('.', 60));
  EXPECT_EQ(Text(4, 11, 1) + Text(4, 70, 1), "..");
  EXPECT_EQ(pc::attr_at(machine.video, 4, 70), 0x07);

  const Picture now = Take();
  // Bounds lie one cell inside the frame: rows 4 and 12 become 5 and 11, columns 12 and 69 become
  // 13 and 68.
  EXPECT_EQ(
      (std::vector<int>{now.bounds_top, now.bounds_left, now.bounds_bottom, now.bounds_right}),
      (std::vector<int>{5, 13, 11, 68}));
  EXPECT_EQ(
      (std::vector<int>{now.window_left, now.window_top, now.window_right, now.window_bottom}),
      (std::vector<int>{13, 5, 68, 11}));
  EXPECT_EQ(now.cursor_x, 1);
  EXPECT_EQ(now.cursor_y, 1);
  EXPECT_EQ(popups.Depth(), 1);
}

TEST_F(PopupWindowTest, TitlePlacementAndFrameAloneAlike) {
  const std::string long_title = Repeat('T', 70);
  struct Case {
    std::uint8_t left, right;
    std::string title;
    int top_edge_from;
    std::string top_edge;
  };
  // The expected columns fit a title starting at (left + right) / 2 - length / 2 in whole numbers.
  // For "odd" that is 40 - 1 = 39, so the piece with its line and blank begins at 37; for the
  // title cut to 60 it is 40 - 30 = 10, and the piece begins at 8.
  const std::vector<Case> cases = {
      {12, 69, "", 12, "\xC9" + Repeat('\xCD', 56) + "\xBB"},
      {12, 69, "odd", 37, "\xCD odd \xCD"},
      {1, 80, long_title, 8, "\xCD " + Repeat('T', 60) + " \xCD"},  // cut to 60
  };
  for (const Case& c : cases) {
    for (const bool frame_only : {false, true}) {
      SCOPED_TRACE(testing::Message() << "title of " << c.title.size() << ", "
                                      << (frame_only ? "DrawFrame" : "PopupOpen"));
      // The previous pass may have left a pop-up open; the stack is emptied before free_before is
      // read so that only this pass counts.
      popups.Reset();
      kit.FillBox({.row = 1, .column = 1}, {.row = 25, .column = 80}, '.', 0x07);
      const std::size_t free_before = machine.heap.total_free();
      if (frame_only) {
        popups.DrawFrame({.row = 4, .column = c.left}, {.row = 12, .column = c.right}, c.title,
                         0x1E);  // row, column order
        EXPECT_EQ(popups.Depth(), 0);
        EXPECT_EQ(machine.heap.total_free(), free_before);
      } else {
        popups.PopupOpen({.row = 4, .column = c.left}, {.row = 12, .column = c.right}, c.title,
                         0x1E);
      }
      EXPECT_EQ(Text(4, c.top_edge_from, static_cast<int>(c.top_edge.size())), c.top_edge);
      EXPECT_EQ(Text(12, c.left, 1), "\xC8");
      EXPECT_EQ(machine.console.window_left(), c.left + 1);
      EXPECT_EQ(machine.console.window_bottom(), 11);
    }
  }
}

TEST_F(PopupWindowTest, FullScreenPageClearsInTheConsoleAttributeAndCloses) {
  kit.WriteAtAttr({.row = 10, .column = 10}, "under the page", 0x4E, false);
  const Picture before = Take();
  // Set after the picture was taken, and not part of it. The page must come up in this attribute,
  // although PopupOpen is given 0.
  machine.console.set_text_attr(0x17);
  // Zero in all four coordinates asks for the whole screen without a frame: bounds and window
  // become the full 25 by 80.
  popups.PopupOpen({.row = 0, .column = 0}, {.row = 0, .column = 0}, "", 0);
  const auto page = machine.video.text_page();
  for (std::size_t i = 0; i < page.size(); i += 2) {
    ASSERT_EQ(page[i], ' ') << "cell " << i / 2;
    ASSERT_EQ(page[i + 1], 0x17) << "cell " << i / 2;
  }
  const Picture open = Take();
  EXPECT_EQ(
      (std::vector<int>{open.bounds_top, open.bounds_left, open.bounds_bottom, open.bounds_right,
                        open.window_left, open.window_top, open.window_right, open.window_bottom}),
      (std::vector<int>{1, 1, 25, 80, 1, 1, 80, 25}));
  popups.PopupClose();
  EXPECT_EQ(Take(), before);
  EXPECT_EQ(popups.Depth(), 0);
}

class NestedPopupTest : public PopupWindowTest {
 protected:
  // Collects the pictures each open found and the ones each close left, in order.
  void Run3(bool snow, std::vector<Picture>& at_open, std::vector<Picture>& after_close) {
    kit.SetSnowCheck(snow);
    machine.console.window({.row = 3, .column = 2}, {.row = 20, .column = 40});
    machine.console.go_to({.x = 5, .y = 6});
    machine.console.write("base");
    // Each picture is taken after the text is written and just before the next open, so it
    // includes the moved cursor; "base" takes x from 5 to 9.
    at_open.push_back(Take());
    popups.PopupOpen({.row = 5, .column = 10}, {.row = 15, .column = 50}, "A", 0x1E);
    machine.console.write("in A\r\nsecond line");
    at_open.push_back(Take());
    popups.PopupOpen({.row = 0, .column = 0}, {.row = 0, .column = 0}, "", 0);
    machine.console.write("in B");
    at_open.push_back(Take());
    popups.PopupOpen({.row = 8, .column = 20}, {.row = 18, .column = 60}, "C", 0x2F);
    machine.console.write("in C");
    // Lands outside the box of C, so closing C has to restore the whole page and not just the
    // rectangle it covered.
    kit.WriteAt({.row = 1, .column = 1}, "outside the box", false);
    for (int i = 0; i < 3; ++i) {
      popups.PopupClose();
      after_close.push_back(Take());
    }
  }
};

TEST_F(NestedPopupTest, EachCloseBringsBackWhatItsOpenFound) {
  std::vector<std::vector<Picture>> runs;
  for (const bool snow : {false, true}) {
    SCOPED_TRACE(snow ? "SnowCheck set" : "SnowCheck clear");
    // Both passes need the same page, stack and window to start from, because the runs are
    // compared with each other at the end.
    popups.Reset();
    machine.console.window(pc::screen_top_left, pc::screen_bottom_right);
    kit.FillBox({.row = 1, .column = 1}, {.row = 25, .column = 80}, '.', 0x07);
    std::vector<Picture> at_open, after_close;
    Run3(snow, at_open, after_close);
    EXPECT_EQ(after_close[0], at_open[2]);
    EXPECT_EQ(after_close[1], at_open[1]);
    // The base had no pop-up: its bounds are the whole screen, not the console
    // window the caller had set itself; the cursor comes back relative to them.
    Picture base = at_open[0];
    base.window_left = 1;
    base.window_top = 1;
    base.window_right = 80;
    base.window_bottom = 25;
    EXPECT_EQ(after_close[2], base);
    EXPECT_EQ(popups.Depth(), 0);
    at_open.insert(at_open.end(), after_close.begin(), after_close.end());
    runs.push_back(at_open);
  }
  EXPECT_TRUE(runs[0] == runs[1]) << "SnowCheck changed a picture";
}

// Unlike the last close of a nested run, which widens the window to the screen, a close at depth 0
// must leave the caller's own window and cursor alone.
TEST_F(PopupWindowTest, CloseWithNothingOpenChangesNothing) {
  machine.console.window({.row = 3, .column = 3}, {.row = 10, .column = 30});
  machine.console.go_to({.x = 4, .y = 5});
  const Picture before = Take();
  popups.PopupClose();
  EXPECT_EQ(Take(), before);
  EXPECT_EQ(popups.Depth(), 0);
}

TEST_F(PopupWindowTest, ScreenInitResetsTheStackAndFreesTheSavedPages) {
  const std::size_t free_at_start = machine.heap.total_free();
  popups.PopupOpen({.row = 5, .column = 5}, {.row = 10, .column = 20}, "one", 0x1E);
  popups.PopupOpen({.row = 6, .column = 6}, {.row = 11, .column = 21}, "two", 0x1E);
  EXPECT_LT(machine.heap.total_free(), free_at_start);
  // Called on kit, not on popups: the pop-up stack has to follow the reset of the screen kit it
  // was built with.
  kit.ScreenInit();
  EXPECT_EQ(popups.Depth(), 0);
  EXPECT_EQ(machine.heap.total_free(), free_at_start);
  const auto bounds = popups.CurrentBounds();
  EXPECT_EQ((std::vector<int>{bounds.top, bounds.left, bounds.bottom, bounds.right}),
            (std::vector<int>{1, 1, 25, 80}));
}

class OutOfMemoryTest : public PopupWindowTest, public ::testing::WithParamInterface<int> {
 protected:
  // The parameter is both the number of pop-ups that fit and the choice of limit. With 30 the
  // default heap suffices and the stack fills first; with 2 the heap has 8100 bytes, enough for
  // two saved pages of 4000 and not for a third.
  OutOfMemoryTest() : PopupWindowTest(GetParam() == 30 ? pc::Heap::default_budget_bytes : 8100) {}
};

TEST_P(OutOfMemoryTest, OpensUpToTheLimitThenEndsWithTheMessage) {
  const int fits = GetParam();
  for (int i = 1; i <= fits; ++i) {
    // The columns move right with i and end at 30 to 70, still on the screen. The casts are needed
    // because braces refuse to narrow an int.
    ASSERT_NO_THROW(popups.PopupOpen({.row = 1, .column = static_cast<std::uint8_t>(i)},
                                     {.row = 20, .column = static_cast<std::uint8_t>(i + 40)},
                                     "nested", 0x1E))
        << "pop-up " << i;
  }
  EXPECT_EQ(popups.Depth(), fits);
  const std::uint32_t bells = machine.video.bell_count();
  // Left empty if nothing is thrown, which keeps a missing exit apart from an exit with code 0.
  std::optional<int> exit_code;
  try {
    popups.PopupOpen({.row = 10, .column = 50}, {.row = 15, .column = 70}, "one too many", 0x1E);
  } catch (const pc::ProgramExit& exit) {
    exit_code = exit.code;
  }
  ASSERT_TRUE(exit_code.has_value());
  EXPECT_EQ(*exit_code, 0);
  EXPECT_EQ(ports_closed, 1);
  EXPECT_EQ(machine.video.bell_count() - bells, 3u);
  // The message's own line end scrolls it up from the bottom row.
  EXPECT_EQ(pc::row_text(machine.video, 24), " Out of Memory!!!" + Repeat(' ', 63));
  // The refused pop-up must not count as open, nor may its title have reached the screen.
  EXPECT_EQ(popups.Depth(), fits);
  EXPECT_EQ(pc::text_dump(machine.video).find("one too many"), std::string::npos);
}

std::string LimitName(const ::testing::TestParamInfo<int>& param_info) {
  return param_info.param == 30 ? "StackFull" : "HeapExhausted";
}

INSTANTIATE_TEST_SUITE_P(StackAndHeap, OutOfMemoryTest, ::testing::Values(30, 2), LimitName);

}  // namespace
