#pragma once
// What the terminal keeps between passes of the converse loop.

#include <cstdint>
#include <string>

#include "pc/dos/heap.hpp"

namespace kestra {

// A cursor position as the BIOS keeps it: row in the high byte, column in the
// low byte, both from 0 over the whole screen.
using CursorWord = std::uint16_t;

constexpr CursorWord MakeCursorWord(int row0, int column0) {
  return static_cast<CursorWord>(((row0 & 0xFF) << 8) | (column0 & 0xFF));
}
constexpr int CursorWordRow(CursorWord word) {
  return word >> 8;
}
constexpr int CursorWordColumn(CursorWord word) {
  return word & 0xFF;
}

struct TerminalState {
  static constexpr std::size_t LineCapacity = 255;
  static constexpr std::uint8_t NoMinuteShown = 99;

  std::string CurrentLine;      // the received line being assembled
  std::uint16_t LineIndex = 0;  // position of the last character stored (0: empty)
  std::string LastLine;         // the last completed line, with its carriage return
  CursorWord ReceiveCursor = 0;
  CursorWord TypingCursor = MakeCursorWord(21, 0);
  std::uint8_t ShownMinute = NoMinuteShown;
  pc::HeapBlock TerminalScreenSave;  // the text page while pix mode runs
  std::string StartDirectory;        // where the exit command returns to

  // Set by nothing yet: a connect-message tracker and the idle time-out that
  // would use them have not been asked for, so both stay off.
  bool Connected = false;
  bool IdleTimeoutEnabled = false;
};

}  // namespace kestra
