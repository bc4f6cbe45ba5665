#pragma once
// What pix mode keeps: the scan count (kept from one visit to the next), where
// the scan paints next, the viewer's working colour and palette, the console
// cursor kept while a command uses graphics, and the leave flag.

#include <cstdint>

#include "kestra/pix/scan_position.hpp"
#include "pc/video/text_position.hpp"

namespace kestra {

struct PixState {
  static constexpr std::uint8_t ScanCountLimit = 9;

  std::uint8_t ScanCount = 0;
  kestra::ScanPosition ScanPosition;
  std::uint8_t viewer_colour = 0;
  std::uint8_t viewer_palette = 0;
  pc::ScreenPos saved_cursor;
  bool leave = false;
};

}  // namespace kestra
