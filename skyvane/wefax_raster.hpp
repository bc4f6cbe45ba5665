#pragma once
// The painter's state: where the next received scan byte goes, how many scans
// share a screen line, and the one-byte slips the arrow keys ask for.
// kestra's GraphicsScan is a painter of its own on purpose (its header says
// how the two differ): shared, each would carry the other's keys and walk.

#include <cstdint>
#include <span>

#include "pc/keyboard/keyboard.hpp"
#include "skyvane/raster_geometry.hpp"

namespace skyvane {

class WefaxRaster {
 public:
  enum class KeyAction { none, clear_screen, leave, save_picture };

  // page: the graphics page the geometry addresses.
  WefaxRaster(const RasterGeometry& geometry, std::span<std::uint8_t> page);

  // One received byte: dropped, or painted and the position moved on.
  void Receive(std::uint8_t byte);
  // A keystroke word; returns what the painter itself has to do for it.
  KeyAction Key(std::uint16_t word);

  std::uint16_t Column() const { return column_; }
  std::uint16_t ScreenLine() const { return screen_line_; }
  std::uint16_t ScansPerLine() const { return scans_per_line_; }
  std::uint16_t ScansOnLine() const { return scans_on_line_; }
  [[nodiscard]] bool DropPending() const { return drop_next_; }
  [[nodiscard]] bool ShiftPending() const { return shift_next_; }

  static constexpr std::uint16_t SaveKey = pc::key::f2;

 private:
  void EndScan();

  RasterGeometry geometry_;
  std::span<std::uint8_t> page_;
  std::uint16_t column_ = 0;
  std::uint16_t screen_line_ = 0;
  std::uint16_t scans_per_line_;
  std::uint16_t scans_on_line_ = 0;
  bool drop_next_ = false;
  bool shift_next_ = false;
};

}  // namespace skyvane
