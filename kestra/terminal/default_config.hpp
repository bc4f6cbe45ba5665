#pragma once
// The settings the terminal starts with. There is no configuration file handling
// yet (KESTRA.CNF is neither read nor written): these are the built-in defaults
// that a missing file gives.

#include <cstdint>

#include "kestra/screen/screen_kit.hpp"
#include "pc/console/console.hpp"

namespace kestra {

struct DefaultColours {
  std::uint8_t lo_background = 0;
  std::uint8_t lo_foreground = 7;
  std::uint8_t hi_background = 0;
  std::uint8_t hi_foreground = 15;
};

// Derives the four attributes from the default colours (the port keeps its start
// settings), makes LoAttr the console's attribute and clears the console window.
// Returns the snow-checking choice of the defaults (off).
bool ApplyDefaultConfig(ScreenKit& screen, pc::Console& console);

}  // namespace kestra
