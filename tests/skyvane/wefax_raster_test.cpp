/*
 * Drives WefaxRaster without a machine: bytes go in through Receive, key codes through Key, and
 * the result is read from a plain vector that stands for the video page. Eighty bytes make a scan,
 * and several scans are painted over each other on one screen line before the next line begins.
 * Key changes the raster's own state or returns an action for the caller. Key codes carry the scan
 * code in the high byte and the character in the low byte.
 */
#include "skyvane/wefax_raster.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace skyvane {
namespace {

constexpr RasterGeometry ega = RasterGeometry::For(PainterKind::ega);
constexpr RasterGeometry cga = RasterGeometry::For(PainterKind::cga);

class WefaxRasterTest : public ::testing::Test {
 protected:
  void Use(const RasterGeometry& geometry) {
    geometry_ = geometry;
    // The raster paints into this vector, so it gets its final size before the raster is built on
    // it.
    page_.assign(geometry.kind == PainterKind::ega ? pc::ega_page_bytes : pc::cga_page_bytes, 0);
    raster_.emplace(geometry, page_);
  }
  // Sends whole scans of 80 equal bytes; the scan number given to value_of_scan starts at 0 on
  // every call.
  void Scans(int count, auto value_of_scan) {
    for (int scan = 0; scan < count; ++scan) {
      for (int byte = 0; byte < 80; ++byte) raster_->Receive(value_of_scan(scan));
    }
  }
  // Finds the byte through Offset, which has its own test against fixed numbers, so the same check
  // serves both page layouts.
  std::uint8_t At(int line, int column) const {
    return page_[geometry_.Offset(static_cast<std::uint16_t>(line),
                                  static_cast<std::uint16_t>(column))];
  }

  RasterGeometry geometry_ = ega;
  std::vector<std::uint8_t> page_;
  std::optional<WefaxRaster> raster_;
};

TEST(RasterGeometry, AddressesTheEgaPageLinearlyAndTheCgaPageInTwoBanks) {
  struct Case {
    RasterGeometry geometry;
    int line, column;
    std::size_t offset;
  };
  const Case cases[] = {
      {ega, 0, 0, 0},       {ega, 1, 0, 80}, {ega, 349, 79, 27999}, {cga, 0, 0, 0},
      {cga, 1, 0, 0x2000},  {cga, 2, 0, 80}, {cga, 3, 5, 0x2055},   {cga, 199, 0, 0x2000 + 7920},
      {cga, 198, 79, 7999},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        c.geometry.Offset(static_cast<std::uint16_t>(c.line), static_cast<std::uint16_t>(c.column)),
        c.offset)
        << (c.geometry.kind == PainterKind::ega ? "EGA" : "CGA") << " line " << c.line << " column "
        << c.column;
  }
  EXPECT_EQ(ega.video_mode, 0x10);
  EXPECT_EQ(ega.lines, 350);
  EXPECT_EQ(ega.start_scans_per_line, 5);
  EXPECT_EQ(cga.video_mode, 0x06);
  EXPECT_EQ(cga.lines, 200);
  EXPECT_EQ(cga.start_scans_per_line, 6);
}

TEST_F(WefaxRasterTest, OneScanALineFillsTheEgaScreenOnceThenWrapsToTheTop) {
  Use(ega);
  raster_->Key(0x0231);
  // Neighbouring lines get different values, so a scan painted one line off is noticed, even
  // though the values repeat after 256 scans.
  const auto value = [](int scan) { return static_cast<std::uint8_t>(scan * 7 + 1); };
  Scans(350, value);
  for (int line = 0; line < 350; ++line) {
    ASSERT_EQ(At(line, 0), value(line)) << line;
    ASSERT_EQ(At(line, 79), value(line)) << line;
  }
  EXPECT_EQ(raster_->ScreenLine(), 0);
  raster_->Receive(0xFF);
  EXPECT_EQ(At(0, 0), 0xFF);
  // Wrapping does not clear the page: the old picture stays until new bytes overwrite it.
  EXPECT_EQ(At(0, 1), value(0));
}

TEST_F(WefaxRasterTest, StartValueShowsTheLastScanOfEachGroup) {
  struct Case {
    RasterGeometry geometry;
    int group;
  };
  for (const Case c : {Case{ega, 5}, Case{cga, 6}}) {
    Use(c.geometry);
    EXPECT_EQ(raster_->ScansPerLine(), c.group);
    Scans(2 * c.group, [](int scan) { return static_cast<std::uint8_t>(scan + 1); });
    EXPECT_EQ(At(0, 40), c.group) << c.group;
    EXPECT_EQ(At(1, 40), 2 * c.group) << c.group;
    EXPECT_EQ(At(2, 40), 0) << c.group;
    EXPECT_EQ(raster_->ScreenLine(), 2);
  }
}

TEST_F(WefaxRasterTest, CgaWrapsAfterTwoHundredLines) {
  Use(cga);
  raster_->Key(0x0231);
  Scans(200, [](int scan) { return static_cast<std::uint8_t>(scan | 1); });
  EXPECT_EQ(page_[0x2000 + 7920], 199);
  EXPECT_EQ(raster_->ScreenLine(), 0);
}

TEST_F(WefaxRasterTest, DigitKeysGiveOneScanOrOneMoreThanTheDigit) {
  struct Case {
    std::uint16_t key;
    int scans_per_line;
  };
  // The whole code must match: 0x4F31 carries the character '1' but another scan code, and 0x0032
  // has no scan code. A new EGA raster starts at 5, which is what these rows must still show.
  const Case cases[] = {
      {0x0231, 1},
      {0x0332, 3},
      {0x0433, 4},
      {0x0534, 5},
      {0x0635, 6},
      {0x0736, 7},
      // Key 7, the keypad digits and a bare character change nothing.
      {0x0837, 5},
      {0x4F31, 5},
      {0x5032, 5},
      {0x4737, 5},
      {0x0032, 5},
  };
  for (const Case& c : cases) {
    Use(ega);
    EXPECT_EQ(raster_->Key(c.key), WefaxRaster::KeyAction::none);
    EXPECT_EQ(raster_->ScansPerLine(), c.scans_per_line) << std::hex << c.key;
    // The count shows in how many scans it takes to move down two lines.
    Scans(2 * c.scans_per_line, [](int) { return std::uint8_t{1}; });
    EXPECT_EQ(raster_->ScreenLine(), 2) << std::hex << c.key;
  }
}

TEST_F(WefaxRasterTest, LoweringTheCountEndsTheLineAtTheNextEndOfScan) {
  Use(ega);
  raster_->Key(0x0736);  // seven scans a line
  Scans(4, [](int) { return std::uint8_t{1}; });
  raster_->Receive(1);
  // The fifth scan is one byte old and the line must not move at once. When that scan ends, five
  // done is more than three, so the test has to be "at least", not "equal".
  raster_->Key(0x0332);  // three: already four done on this line
  EXPECT_EQ(raster_->ScreenLine(), 0);
  for (int i = 1; i < 80; ++i) raster_->Receive(1);
  EXPECT_EQ(raster_->ScreenLine(), 1);
  EXPECT_EQ(raster_->ScansOnLine(), 0);
}

TEST_F(WefaxRasterTest, LeftDropsTheNextByteAndRightSkipsAColumn) {
  Use(ega);
  raster_->Key(0x0231);
  EXPECT_EQ(raster_->Key(0x4B00), WefaxRaster::KeyAction::none);
  EXPECT_EQ(raster_->Key(0x4D00), WefaxRaster::KeyAction::none);
  // Both keys are pending; the drop takes this byte and leaves the shift for the next one.
  raster_->Receive(0xAA);  // dropped
  EXPECT_FALSE(raster_->DropPending());
  EXPECT_EQ(raster_->Column(), 0);
  raster_->Receive(0xBB);  // shifted one column on
  EXPECT_EQ(At(0, 0), 0);
  EXPECT_EQ(At(0, 1), 0xBB);
  EXPECT_EQ(raster_->Column(), 2);
  EXPECT_FALSE(raster_->ShiftPending());
}

TEST_F(WefaxRasterTest, RightAtTheLastColumnStartsTheNextScanWithTheByte) {
  Use(ega);
  raster_->Key(0x0231);
  for (int i = 0; i < 79; ++i) raster_->Receive(0x11);
  raster_->Key(0x4D00);
  raster_->Receive(0x22);
  EXPECT_EQ(At(0, 79), 0);
  EXPECT_EQ(At(1, 0), 0x22);
  EXPECT_EQ(raster_->ScreenLine(), 1);
  EXPECT_EQ(raster_->Column(), 1);
  // The scan still ends after 80 positions.
  for (int i = 1; i < 80; ++i) raster_->Receive(0x33);
  EXPECT_EQ(raster_->ScreenLine(), 2);
  EXPECT_EQ(raster_->Column(), 0);
}

TEST_F(WefaxRasterTest, HomeInTheMiddleOfAScanContinuesAtTheSameColumnOnLineZero) {
  Use(ega);
  raster_->Key(0x0231);
  Scans(3, [](int) { return std::uint8_t{1}; });
  for (int i = 0; i < 10; ++i) raster_->Receive(2);
  EXPECT_EQ(raster_->Key(0x4700), WefaxRaster::KeyAction::clear_screen);
  EXPECT_EQ(raster_->ScreenLine(), 0);
  // Home resets the line but keeps the column; otherwise the rest of the scan would be painted ten
  // columns too far left.
  EXPECT_EQ(raster_->Column(), 10);
  raster_->Receive(0x44);
  EXPECT_EQ(At(0, 10), 0x44);
}

TEST_F(WefaxRasterTest, F1LeavesF2SavesOtherKeysDoNothing) {
  Use(cga);
  EXPECT_EQ(raster_->Key(0x3B00), WefaxRaster::KeyAction::leave);
  EXPECT_EQ(raster_->Key(0x3C00), WefaxRaster::KeyAction::save_picture);
  // 0x3B31 shares its high byte with F1 but not its low byte, and must not leave.
  for (const std::uint16_t key : {0x011B, 0x4800, 0x5000, 0x1E61, 0x3B31, 0x4F00}) {
    EXPECT_EQ(raster_->Key(key), WefaxRaster::KeyAction::none) << std::hex << key;
  }
  EXPECT_EQ(raster_->ScansPerLine(), 6);
  EXPECT_FALSE(raster_->DropPending());
  EXPECT_FALSE(raster_->ShiftPending());
}

}  // namespace
}  // namespace skyvane
