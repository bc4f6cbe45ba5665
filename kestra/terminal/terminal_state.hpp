#pragma once
// What the terminal keeps between passes of the converse loop.

#include <cstdint>
#include <string>

#include "pc/dos/heap.hpp"
#include "pc/video/text_position.hpp"

namespace kestra {

using CursorWord = pc::CursorWord;

constexpr CursorWord MakeCursorWord(pc::Cell at) {
  return CursorWord{at};
}

struct TerminalState {
  static constexpr std::size_t LineCapacity = 255;
  static constexpr std::uint8_t NoMinuteShown = 99;

  std::string CurrentLine;      // the received line being assembled
  std::uint16_t LineIndex = 0;  // position of the last character stored (0: empty)
  std::string LastLine;         // the last completed line, with its carriage return
  CursorWord ReceiveCursor{};
  CursorWord TypingCursor = MakeCursorWord({.row = 21, .column = 0});
  std::uint8_t ShownMinute = NoMinuteShown;
  pc::HeapBlock TerminalScreenSave;  // the text page while pix mode runs
  std::string StartDirectory;        // where the exit command returns to

  // Set by nothing yet: a connect-message tracker and the idle time-out that
  // would use them have not been asked for, so both stay off.
  bool Connected = false;
  bool IdleTimeoutEnabled = false;
};

}  // namespace kestra
