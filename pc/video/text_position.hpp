#pragma once
// Positions on the text page, one type for each convention in use, so that a
// position of one kind passed where another is expected does not compile:
//   Cell        row and column from 0 over the whole screen: the BIOS cursor and
//               the byte offsets of the page.
//   ScreenPos   row and column from 1 over the whole screen: the screen kit's
//               writers and cursor services, pop-up corners and the console
//               window's corners. Row 0 means "at the hardware cursor" where a
//               writer says so.
//   ConsolePos  x (column) and y (row) from 1, relative to the console window.
//   CursorWord  the BIOS cursor packed as row * 256 + column, both from 0.
// Every type lists the row before the column except ConsolePos (x before y).
// Where the values are not plainly named, write {.row = r, .column = c}: the
// compiler rejects designators out of order.

#include <cstdint>

namespace pc {

struct Cell {
  int row = 0;
  int column = 0;
  bool operator==(const Cell&) const = default;
};

struct ScreenPos {
  int row = 1;
  int column = 1;
  bool operator==(const ScreenPos&) const = default;
};

// Where a writer takes row 0 to mean "at the hardware cursor".
inline constexpr ScreenPos at_cursor{.row = 0, .column = 0};

struct ConsolePos {
  int x = 1;
  int y = 1;
  bool operator==(const ConsolePos&) const = default;
};

constexpr ScreenPos to_screen(Cell at) {
  return {at.row + 1, at.column + 1};
}

// Kept as the BIOS keeps it, so saved words compare and copy as before.
struct CursorWord {
  std::uint16_t word = 0;

  constexpr CursorWord() = default;
  constexpr explicit CursorWord(Cell at)
      : word(static_cast<std::uint16_t>(((at.row & 0xFF) << 8) | (at.column & 0xFF))) {}
  constexpr Cell cell() const { return {word >> 8, word & 0xFF}; }
  bool operator==(const CursorWord&) const = default;
};

}  // namespace pc
