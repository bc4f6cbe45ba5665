#include "pc/display/cell_colours.hpp"

namespace pc {

CellColours cell_colours(std::uint8_t attribute, bool monochrome) {
  CellColours c;
  c.blink = (attribute & 0x80) != 0;
  if (!monochrome) {
    c.foreground = attribute & 0x0F;
    c.background = (attribute >> 4) & 0x07;
    return c;
  }
  const std::uint8_t fg = attribute & 0x07;
  const std::uint8_t bg = (attribute >> 4) & 0x07;
  if (fg == 0 && bg == 7) {  // inverse
    c.foreground = 0;
    c.background = 7;
  } else if (fg == 0) {  // blank
    c.foreground = 0;
    c.background = 0;
  } else {
    c.foreground = (attribute & 0x08) != 0 ? 15 : 7;
    c.background = 0;
    c.underline = fg == 1;
  }
  return c;
}

CursorForm cursor_form(std::uint8_t start_line, std::uint8_t end_line) {
  if ((start_line & 0x20) != 0) return CursorForm::hidden;
  const int start = start_line & 0x1F;
  const int end = end_line & 0x1F;
  // A start after the end wraps round the cell on the PC: it looks like a block.
  if (start > end || end - start + 1 >= 4) return CursorForm::block;
  return CursorForm::underline;
}

}  // namespace pc
