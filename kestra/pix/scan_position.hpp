#pragma once
// Where the next byte of a picture walk goes on the CGA page: the column in the
// screen line, the line pair and the bank (even or odd line of the pair). The
// graphics scan also counts the incoming lines painted over one screen line and
// notes a wrap past the last line; the transfer walks without either.

#include <cstddef>
#include <cstdint>

#include "picture/picture_layout.hpp"

namespace kestra {

struct ScanPosition {
  static constexpr std::uint16_t LastColumn = picture::line_bytes - 1;
  static constexpr std::uint16_t LinePairs = picture::picture_lines / 2;

  std::uint16_t column = 0;         // 0-79
  std::uint16_t line_pair = 0;      // 0-99; screen line = 2 x line pair + bank
  std::uint16_t bank = 0;           // 0 the even line, 1 the odd line (2000h further on)
  std::uint8_t repeat_counter = 0;  // incoming lines finished on this screen line
  bool wrap_flag = false;           // passed the last line; cleared by the next two bytes

  // Everything to 0, as on entering pix mode.
  void Reset() { *this = ScanPosition{}; }
  // Back to the top left corner; the wrap flag is left alone.
  void Restart() {
    column = 0;
    line_pair = 0;
    bank = 0;
    repeat_counter = 0;
  }

  // 80 x line pair: where the even line of the pair starts.
  std::size_t LinePairOffset() const { return picture::line_bytes * line_pair; }
  // The byte of the page (or of the picture buffer) the position names.
  std::size_t Offset() const {
    return LinePairOffset() + column + (bank != 0 ? picture::odd_bank_offset : 0);
  }

  // The transfer's walk: one byte on, line by line top to bottom. After the
  // 16000th byte the line pair is 100 (AtEnd) and Offset names the bytes after
  // the last even line, the colour and palette numbers first.
  void StepWalk() {
    if (++column > LastColumn) {
      column = 0;
      NextScreenLine();
    }
  }
  [[nodiscard]] bool AtEnd() const { return line_pair >= LinePairs; }

  // The scan's walk: every screen line takes scan_count + 1 incoming lines, each
  // painted over the one before; past the last screen line it wraps to the top.
  // A scan count lowered below the lines already painted moves to the next
  // screen line at once, in mid line.
  void StepScan(std::uint8_t scan_count) {
    if (++column > LastColumn) {
      ++repeat_counter;
      column = 0;
    }
    if (repeat_counter > scan_count) {
      repeat_counter = 0;
      NextScreenLine();
    }
    if (line_pair == LinePairs) {
      line_pair = 0;
      wrap_flag = true;
    }
  }

 private:
  void NextScreenLine() {
    if (bank == 0) {
      bank = 1;
    } else {
      bank = 0;
      ++line_pair;
    }
  }
};

}  // namespace kestra
