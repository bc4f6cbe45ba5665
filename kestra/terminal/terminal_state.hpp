#pragma once
// What the terminal keeps between passes of the converse loop, each piece with
// one owner that writes it: the received lines (ReceivedText), ReceiveCursor and
// TypingCursor (SplitScreen), the minute shown, the screen save block and the
// start directory (Kestra). Others get read-only views.

#include <cstdint>
#include <string>

#include "pc/video/text_position.hpp"

namespace kestra {

using CursorWord = pc::CursorWord;

constexpr CursorWord MakeCursorWord(pc::Cell at) {
  return CursorWord{at};
}

// The received line being assembled and the last one completed. ReceivedText owns
// them; everyone else reads them through ReceivedText::Lines().
struct ReceivedLines {
  static constexpr std::size_t LineCapacity = 255;

  std::string CurrentLine;      // the received line being assembled
  std::uint16_t LineIndex = 0;  // position of the last character stored (0: empty)
  std::string LastLine;         // the last completed line, with its carriage return
};

}  // namespace kestra
