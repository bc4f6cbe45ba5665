#include "skyvane/wefax_raster.hpp"

namespace skyvane {

WefaxRaster::WefaxRaster(const RasterGeometry& geometry, std::span<std::uint8_t> page)
    : geometry_(geometry), page_(page), scans_per_line_(geometry.start_scans_per_line) {}

void WefaxRaster::Receive(std::uint8_t byte) {
  if (drop_next_) {
    drop_next_ = false;
    return;
  }
  if (shift_next_) {
    shift_next_ = false;
    // A slip past the last column ends the scan, so the byte opens the next one
    // and the picture still moves one byte to the right.
    if (++column_ == RasterGeometry::BytesPerLine) EndScan();
  }
  page_[geometry_.Offset(screen_line_, column_)] = byte;
  if (++column_ == RasterGeometry::BytesPerLine) EndScan();
}

void WefaxRaster::EndScan() {
  column_ = 0;
  // At or above: the operator may have lowered the count in the middle of a line.
  if (++scans_on_line_ >= scans_per_line_) {
    scans_on_line_ = 0;
    if (++screen_line_ == geometry_.lines) screen_line_ = 0;
  }
}

WefaxRaster::KeyAction WefaxRaster::Key(std::uint16_t word) {
  switch (word) {
    case pc::keystroke_word(pc::ScanCode::digit_1, '1'):
      scans_per_line_ = 1;
      break;
    // 2 to 6 give one scan more than the digit.
    case pc::keystroke_word(pc::ScanCode::digit_2, '2'):
    case pc::keystroke_word(pc::ScanCode::digit_3, '3'):
    case pc::keystroke_word(pc::ScanCode::digit_4, '4'):
    case pc::keystroke_word(pc::ScanCode::digit_5, '5'):
    case pc::keystroke_word(pc::ScanCode::digit_6, '6'):
      scans_per_line_ = static_cast<std::uint16_t>((word & 0xFF) - '0' + 1);
      break;
    case pc::key::home:
      screen_line_ = 0;
      return KeyAction::clear_screen;
    case pc::key::left:
      drop_next_ = true;
      break;
    case pc::key::right:
      shift_next_ = true;
      break;
    case pc::key::f1:
      return KeyAction::leave;
    case SaveKey:
      return KeyAction::save_picture;
    default:
      break;
  }
  return KeyAction::none;
}

}  // namespace skyvane
