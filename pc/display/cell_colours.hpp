#pragma once
// What an attribute byte of the text page looks like: PC colour indexes (0-15),
// blink and underline. Colour adapters use the byte as foreground/background;
// the monochrome adapter knows only normal, bright, inverse, underline and blank.

#include <cstdint>

namespace pc {

struct CellColours {
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool blink = false;
  bool underline = false;
  bool operator==(const CellColours&) const = default;
};

CellColours cell_colours(std::uint8_t attribute, bool monochrome);

// Cursor forms a terminal can show.
enum class CursorForm { hidden, underline, block };
CursorForm cursor_form(std::uint8_t start_line, std::uint8_t end_line);

}  // namespace pc
