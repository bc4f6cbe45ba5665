/*
 * Tests kestra::ScreenKit on a simulated machine: its writes and fills, its copies between screen
 * and buffer, and the attributes and cursor shapes it picks per video mode. The ScreenKitTest
 * fixture calls ScreenInit first; its tests then compare the text page with expected cells or an
 * earlier copy, and some also check the memory behind the page for writes that run over. Copies
 * must give the same bytes with SnowCheck set and clear. The ScreenKitModes tests build a machine
 * per case, because the adapter belongs to the options a machine is built from.
 */
#include "kestra/screen/screen_kit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/machine/machine.hpp"
#include "pc/video/text_dump.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

class ScreenKitTest : public ::testing::Test {
 protected:
  ScreenKitTest() { kit.ScreenInit(); }

  Bytes Page() {
    const auto page = machine.video.text_page();
    return Bytes(page.begin(), page.end());
  }
  // Colour memory after the text page: a write past the page end lands here.
  Bytes BeyondPage() {
    const auto memory = machine.video.cga_page();
    return Bytes(memory.begin() + pc::text_page_bytes, memory.end());
  }
  void FillPagePattern() {
    auto page = machine.video.text_page();
    // The step of 7 shares no factor with 256, so a value returns only after 256 bytes and
    // neighbouring bytes differ: 1, 8, 15 and so on. A shifted or misplaced write therefore shows.
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }

  pc::VirtualClock clock;
  pc::MachineOptions options;
  pc::Machine machine{options, clock, nullptr};
  kestra::ScreenKit kit{machine.video, machine.console};
};

TEST_F(ScreenKitTest, WriteAtKeepsTheColoursOnScreen) {
  kit.FillCellsAt({.row = 5, .column = 1}, '.', 80, 0x1E, false);
  kit.WriteAt({.row = 5, .column = 10}, "abc", true);
  EXPECT_EQ(pc::text_at(machine.video, 5, 9, 5), ".abc.");
  for (int col = 9; col <= 13; ++col) EXPECT_EQ(pc::attr_at(machine.video, 5, col), 0x1E);
  EXPECT_EQ(kit.CursorRow(), 5);
  EXPECT_EQ(kit.CursorColumn(), 13);
}

// Two characters fit in columns 79 and 80, the third goes to row 2, and the cursor stops after it
// in column 2.
TEST_F(ScreenKitTest, WriteAtAttrWrapsToTheNextRow) {
  kit.WriteAtAttr({.row = 1, .column = 79}, "abc", 0x4F, true);
  EXPECT_EQ(pc::text_at(machine.video, 1, 79, 2), "ab");
  EXPECT_EQ(pc::text_at(machine.video, 2, 1, 1), "c");
  EXPECT_EQ(pc::attr_at(machine.video, 1, 79), 0x4F);
  EXPECT_EQ(pc::attr_at(machine.video, 2, 1), 0x4F);
  EXPECT_NE(pc::attr_at(machine.video, 2, 2), 0x4F);
  EXPECT_EQ(kit.CursorRow(), 2);
  EXPECT_EQ(kit.CursorColumn(), 2);
}

TEST_F(ScreenKitTest, RowZeroWritesAtTheCursorAndIgnoresTheColumn) {
  kit.CursorTo({.row = 7, .column = 20});
  kit.WriteAt({.row = 0, .column = 55}, "Q", true);
  // Starts where Q left the cursor, in column 21, fills 21 and 22 and leaves the cursor in 23. The
  // attribute fill below then covers 23 to 25.
  kit.FillCellsAt({.row = 0, .column = 3}, 'R', 2, 0x31, true);
  EXPECT_EQ(pc::text_at(machine.video, 7, 20, 3), "QRR");
  EXPECT_EQ(pc::attr_at(machine.video, 7, 21), 0x31);
  EXPECT_EQ(kit.CursorRow(), 7);
  EXPECT_EQ(kit.CursorColumn(), 23);
  // Without moveCursor the cursor stays.
  kit.FillAttrAt({.row = 0, .column = 1}, 0x5C, 3, false);
  EXPECT_EQ(pc::attr_at(machine.video, 7, 25), 0x5C);
  EXPECT_EQ(kit.CursorColumn(), 23);
}

// An empty text or a count of 0 must not even move the cursor to the given place, though the last
// argument asks for that in each call.
TEST_F(ScreenKitTest, NothingToWriteChangesNothingNotEvenTheCursor) {
  FillPagePattern();
  kit.CursorTo({.row = 12, .column = 40});
  const Bytes before = Page();
  kit.WriteAt({.row = 3, .column = 3}, "", true);
  kit.WriteAtAttr(pc::at_cursor, "", 0x70, true);
  kit.FillCharsAt({.row = 9, .column = 9}, 'x', 0, true);
  kit.FillCellsAt({.row = 9, .column = 9}, 'x', 0, 0x70, true);
  kit.FillAttrAt({.row = 9, .column = 9}, 0x70, 0, true);
  EXPECT_EQ(Page(), before);
  EXPECT_EQ(kit.CursorColumn(), 40);
  EXPECT_EQ(kit.CursorRow(), 12);
}

TEST_F(ScreenKitTest, FillBoxChangesExactlyItsRectangle) {
  FillPagePattern();
  const Bytes before = Page();
  kit.FillBox({.row = 9, .column = 2}, {.row = 15, .column = 10}, '#', 0x5B);
  int changed = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const bool inside = row >= 9 && row <= 15 && col >= 2 && col <= 10;
      const std::size_t at = pc::text_cell_offset(row - 1, col - 1);
      const Bytes& page = Page();
      if (inside) {
        EXPECT_EQ(page[at], '#') << row << "," << col;
        EXPECT_EQ(page[at + 1], 0x5B) << row << "," << col;
        ++changed;
      } else {
        EXPECT_EQ(page[at], before[at]) << row << "," << col;
        EXPECT_EQ(page[at + 1], before[at + 1]) << row << "," << col;
      }
    }
  }
  // Seven rows of nine columns; the count shows that the loop did reach the inside of the box.
  EXPECT_EQ(changed, 63);
}

TEST_F(ScreenKitTest, WritesNeverLeaveThePage) {
  const Bytes beyond = BeyondPage();
  // Only two cells are left from column 79 of the last row; the remaining four characters are
  // dropped rather than written past the page.
  kit.WriteAtAttr({.row = 25, .column = 79}, "abcdef", 0x1F, true);
  EXPECT_EQ(pc::text_at(machine.video, 25, 79, 2), "ab");
  kit.FillCellsAt({.row = 25, .column = 80}, 'z', 255, 0x2E, true);
  kit.FillAttrAt({.row = 24, .column = 1}, 0x3D, 255, true);
  kit.FillCharsAt({.row = 200, .column = 200}, 'y', 255, true);
  kit.CursorTo({.row = 25, .column = 80});
  kit.FillCellsAt(pc::at_cursor, 'u', 255, 0x07, true);  // from the cursor in the last cell
  EXPECT_EQ(pc::text_at(machine.video, 25, 80, 1), "u");
  kit.WriteAt({.row = 26, .column = 1}, "below the screen", true);
  kit.FillBox({.row = 20, .column = 1}, {.row = 30, .column = 80}, 'w', 0x4C);
  kit.FillBox({.row = 1, .column = 70}, {.row = 3, .column = 95}, 'v', 0x4C);
  // Column 0 of row 1 lies one cell before the page, so the l is lost and the rest starts in
  // column 1.
  kit.WriteAtAttr({.row = 1, .column = 0}, "left of the page", 0x07, true);
  EXPECT_EQ(BeyondPage(), beyond);
  EXPECT_EQ(pc::text_at(machine.video, 1, 1, 15), "eft of the page");
  // The box asked for rows 20 to 30 and is cut at 25, but its last visible row must still be
  // filled.
  EXPECT_EQ(pc::text_at(machine.video, 25, 80, 1), "w");
}

TEST_F(ScreenKitTest, PageRoundTripsThroughABufferWithAndWithoutSnowCheck) {
  for (const bool snow : {false, true}) {
    SCOPED_TRACE(snow ? "SnowCheck set" : "SnowCheck clear");
    kit.SetSnowCheck(snow);
    FillPagePattern();
    const Bytes original = Page();
    Bytes saved(pc::text_page_bytes);
    kit.VideoGet(kit.Screen(), saved, 4000);
    EXPECT_EQ(saved, original);
    // Blanks the page in between, so the pattern can only have come back through VideoPut.
    kit.FillBox({.row = 1, .column = 1}, {.row = 25, .column = 80}, ' ', 0x07);
    kit.VideoPut(saved, kit.Screen(), 4000);
    EXPECT_EQ(Page(), original);
  }
}

TEST_F(ScreenKitTest, CopyMovesWholeWordsAndStaysInsideBothAreas) {
  struct Case {
    std::uint16_t byte_count;
    std::size_t copied;
  };
  // Copies go by 16-bit words, so an odd last byte is left out: 3 copies 2, 4001 copies 4000.
  const std::vector<Case> cases = {{0, 0}, {1, 0}, {3, 2}, {4000, 4000}, {4001, 4000}};
  // Longer than the largest count, so it is the rounding and not the end of the area that stops
  // the copy at 4000.
  Bytes source(4002);
  // Values run from 1 to 253 and are never 0, so a zero in the destination marks a byte that was
  // not written.
  for (std::size_t i = 0; i < source.size(); ++i)
    source[i] = static_cast<std::uint8_t>(i % 253 + 1);
  for (const bool snow : {false, true}) {
    kit.SetSnowCheck(snow);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.byte_count << " bytes, SnowCheck " << snow);
      Bytes put(4002, 0);
      Bytes got(4002, 0);
      kit.VideoPut(source, put, c.byte_count);
      kit.VideoGet(source, got, c.byte_count);
      for (const Bytes* destination : {&put, &got}) {
        const auto end = destination->begin() + static_cast<long>(c.copied);
        EXPECT_TRUE(std::equal(destination->begin(), end, source.begin()));
        EXPECT_TRUE(std::all_of(end, destination->end(), [](std::uint8_t b) { return b == 0; }));
      }
    }
  }
  // A count larger than the page copies the page and nothing past it.
  const Bytes beyond = BeyondPage();
  // Both the count and the buffer exceed the page here; the end of the destination has to stop the
  // copy.
  Bytes big(16384, 0xAB);
  kit.VideoPut(big, kit.Screen(), 16384);
  EXPECT_EQ(BeyondPage(), beyond);
  EXPECT_EQ(Page(), Bytes(4000, 0xAB));
}

TEST_F(ScreenKitTest, OverlappingCopiesMoveCorrectlyEitherWay) {
  struct Case {
    std::size_t from, to;
    Bytes expected;
  };
  // In the first case the values 1 to 6 move two places up. Copied from the front in words, 1 2
  // would overwrite 3 4 before those were read, and the result would be 1 2 repeated; starting at
  // the end avoids that. The second case needs the opposite order.
  const std::vector<Case> cases = {
      {0, 2, {1, 2, 1, 2, 3, 4, 5, 6, 9, 10}},  // source below destination: copied downwards
      {2, 0, {3, 4, 5, 6, 7, 8, 7, 8, 9, 10}},  // source above destination: copied upwards
  };
  for (const bool snow : {false, true}) {
    kit.SetSnowCheck(snow);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << ", SnowCheck " << snow);
      Bytes area = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
      const std::span<std::uint8_t> all(area);
      kit.VideoPut(all.subspan(c.from, 6), all.subspan(c.to, 6), 6);
      EXPECT_EQ(area, c.expected);
      area = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
      kit.VideoGet(all.subspan(c.from, 6), all.subspan(c.to, 6), 6);
      EXPECT_EQ(area, c.expected);
    }
  }
}

TEST_F(ScreenKitTest, AttrAtTakesColumnFirst) {
  kit.FillCellsAt({.row = 1, .column = 1}, 'a', 1, 0x17, false);
  // This cell and the next swap row and column and have different attributes, so an exchange of
  // the two coordinates would be noticed.
  kit.FillCellsAt({.row = 2, .column = 5}, 'b', 1, 0x5A, false);
  kit.FillCellsAt({.row = 5, .column = 2}, 'c', 1, 0x21, false);
  EXPECT_EQ(kit.AttrAt({.row = 1, .column = 1}), 0x17);
  EXPECT_EQ(kit.AttrAt({.row = 2, .column = 5}), 0x5A);
  EXPECT_EQ(kit.AttrAt({.row = 5, .column = 2}), 0x21);
  EXPECT_EQ(kit.AttrAt({.row = 30, .column = 80}), 0);  // off the page
}

TEST(ScreenKitModes, StartAttributesAndCursorShapesFollowTheVideoMode) {
  struct Case {
    pc::Adapter adapter;
    std::uint8_t mode;
    std::uint8_t lo, hi, lo_inverse, console_foreground;
    pc::CursorShape normal, block;
  };
  // In each row hi is lo with bit 3 added, and lo_inverse is lo with its two halves exchanged: 02h
  // gives 0Ah and 20h.
  const std::vector<Case> cases = {
      {pc::Adapter::ega, 3, 0x02, 0x0A, 0x20, 2, {6, 7}, {0, 7}},
      {pc::Adapter::cga, 2, 0x07, 0x0F, 0x70, 7, {6, 7}, {0, 7}},
      {pc::Adapter::mono, 7, 0x07, 0x0F, 0x70, 7, {11, 13}, {0, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode});
    pc::VirtualClock clock;
    pc::MachineOptions options;
    options.adapter = c.adapter;
    pc::Machine machine(options, clock, nullptr);
    // The mode has to be in place before ScreenInit, since the attributes checked below depend on
    // it.
    ASSERT_TRUE(machine.video.set_mode(c.mode));
    kestra::ScreenKit kit(machine.video, machine.console);
    kit.ScreenInit();
    EXPECT_EQ(kit.LoAttr(), c.lo);
    EXPECT_EQ(kit.HiAttr(), c.hi);
    EXPECT_EQ(kit.LoInverseAttr(), c.lo_inverse);
    EXPECT_EQ(kit.HiInverseAttr(), 0x70);
    EXPECT_EQ(machine.console.text_attr() & 0x0F, c.console_foreground);
    kit.CursorHide();
    EXPECT_TRUE(machine.video.cursor_shape().hidden());
    kit.CursorNormal();
    EXPECT_EQ(machine.video.cursor_shape(), c.normal);
    kit.CursorBlock();
    EXPECT_EQ(machine.video.cursor_shape(), c.block);
  }
}

// The status register alternates on every read, so whether a copy read it shows in
// what the next read returns.
TEST(ScreenKitModes, RetraceWaitsOnlyWithSnowCheckAndNeverInMonochrome) {
  struct Case {
    pc::Adapter adapter;
    bool snow;
    bool waits;
  };
  const std::vector<Case> cases = {
      {pc::Adapter::cga, true, true},
      {pc::Adapter::cga, false, false},
      {pc::Adapter::mono, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.adapter == pc::Adapter::mono ? "mono" : "cga") << ", SnowCheck " << c.snow);
    pc::VirtualClock clock;
    pc::MachineOptions options;
    options.adapter = c.adapter;
    pc::Machine machine(options, clock, nullptr);
    kestra::ScreenKit kit(machine.video, machine.console);
    kit.ScreenInit();
    kit.SetSnowCheck(c.snow);
    // One word is enough for a single wait per copy, which leaves the alternating register at a
    // known point.
    std::vector<std::uint8_t> buffer(2, 0x41);
    for (const bool put : {true, false}) {
      // Stops after a read of 0, so the next read gives 09h unless the copy reads the register in
      // between.
      while (machine.video.read_status_register() != 0) {
      }
      if (put) {
        kit.VideoPut(buffer, kit.Screen(), 2);
      } else {
        kit.VideoGet(kit.Screen(), buffer, 2);
      }
      // A timed word ends on a read in retrace (09h), so the next read gives 0.
      EXPECT_EQ(machine.video.read_status_register() == 0, c.waits) << (put ? "put" : "get");
    }
    EXPECT_EQ(kit.Screen()[0], 0x41);
  }
}

}  // namespace
