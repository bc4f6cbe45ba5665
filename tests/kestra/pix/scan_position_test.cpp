/*
 * Checks how ScanPosition turns a count of incoming bytes into an offset in CGA graphics memory.
 * Picture lines of 80 bytes alternate between two banks 0x2000 apart, and 200 of them make a page.
 * StepScan repeats lines by the scan count and wraps at the bottom; StepWalk visits each byte once
 * and stops at the end.
 */
#include "kestra/pix/scan_position.hpp"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

using kestra::ScanPosition;

// Where the scan puts incoming byte n (from 0) after a start at the top.
std::size_t ScanOffsetOfByte(std::size_t n, std::uint8_t scan_count) {
  ScanPosition position;
  for (std::size_t i = 0; i < n; ++i) position.StepScan(scan_count);
  return position.Offset();
}

TEST(ScanPosition, ScanWithCountZeroPlacesEveryLineOnceAndWraps) {
  struct Case {
    std::size_t byte;
    std::size_t offset;
  };
  const Case cases[] = {
      {0, 0},
      {79, 79},
      {80, 0x2000},
      {159, 0x2000 + 79},
      {160, 80},
      {240, 0x2000 + 80},
      {15919, 99 * 80 + 79},
      {15920, 0x2000 + 99 * 80},
      {15999, 0x2000 + 99 * 80 + 79},
      {16000, 0},
      {16001, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScanOffsetOfByte(c.byte, 0), c.offset) << "byte " << c.byte;
  }
}

TEST(ScanPosition, WrapFlagIsSetOnlyPastTheLastLine) {
  ScanPosition position;
  for (int i = 0; i < 15999; ++i) position.StepScan(0);
  EXPECT_FALSE(position.wrap_flag);
  EXPECT_EQ(position.line_pair, 99);
  position.StepScan(0);
  EXPECT_TRUE(position.wrap_flag);
  EXPECT_EQ(position.line_pair, 0);
  EXPECT_EQ(position.bank, 0);
}

TEST(ScanPosition, ScanCountNinePaintsTenIncomingLinesOnEachScreenLine) {
  for (std::size_t line = 0; line < 10; ++line) {
    EXPECT_EQ(ScanOffsetOfByte(line * 80 + 5, 9), 5u) << "incoming line " << line + 1;
  }
  EXPECT_EQ(ScanOffsetOfByte(10 * 80, 9), 0x2000u);  // line 11 on screen line 1
  EXPECT_EQ(ScanOffsetOfByte(20 * 80, 9), 80u);      // line 21 on screen line 2
  ScanPosition position;
  // 200 screen lines, each painted 10 times, take 2000 incoming lines, so this is exactly one full
  // pass.
  for (int i = 0; i < 2000 * 80; ++i) position.StepScan(9);
  EXPECT_TRUE(position.wrap_flag);
  EXPECT_EQ(position.Offset(), 0u);
}

TEST(ScanPosition, LoweringTheCountBelowTheRepeatsMovesOnInMidLine) {
  ScanPosition position;
  for (int i = 0; i < 3 * 80 + 7; ++i) position.StepScan(5);  // fourth line, column 7
  EXPECT_EQ(position.repeat_counter, 3);
  // The repeat counter is compared at every step, not just at a line's end: 3 is above 1, so the
  // bank changes at once while the column goes from 7 to 8.
  position.StepScan(1);  // the count went down to 1
  EXPECT_EQ(position.bank, 1);
  EXPECT_EQ(position.column, 8);  // the column is not reset
  EXPECT_EQ(position.Offset(), 0x2000u + 8);
}

TEST(ScanPosition, RestartKeepsTheWrapFlagAndResetClearsIt) {
  ScanPosition position;
  for (int i = 0; i < 16000 + 90; ++i) position.StepScan(0);
  position.wrap_flag = true;
  position.Restart();
  EXPECT_EQ(position.Offset(), 0u);
  EXPECT_EQ(position.repeat_counter, 0);
  EXPECT_TRUE(position.wrap_flag);
  position.Reset();
  EXPECT_FALSE(position.wrap_flag);
}

TEST(ScanPosition, TransferWalkCoversThePictureLinesInStreamOrder) {
  ScanPosition position;
  for (std::size_t i = 0; i < 16000; ++i) {
    ASSERT_FALSE(position.AtEnd()) << i;
    ASSERT_EQ(position.Offset(), picture::line_offset(static_cast<int>(i / 80)) + i % 80) << i;
    position.StepWalk();
  }
  // Unlike the scan, the walk does not go back to offset 0 after byte 15999.
  EXPECT_TRUE(position.AtEnd());
  EXPECT_EQ(position.Offset(), picture::colour_byte);
  EXPECT_EQ(position.repeat_counter, 0);
  EXPECT_FALSE(position.wrap_flag);
}

}  // namespace
