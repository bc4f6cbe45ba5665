/*
 * Writes teletype text straight into the text page as pairs of character and attribute, confined
 * to the current window. A write takes the hardware cursor, clamped into the window, as its
 * starting cell, sends each character through put, and moves the cursor once at the end, so a
 * cursor moved by other code is picked up by the next write. Window corners and go_to count from 1
 * while cells count from 0, hence the subtractions of 1. Keys arrive as words with the character
 * in the low byte and the scan code in the high byte.
 */
#include "pc/console/console.hpp"

#include <algorithm>
#include <cstring>

#include "pc/clock/clock.hpp"
#include "pc/console/ascii.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/video/video.hpp"

namespace pc {

namespace {
constexpr std::uint8_t backspace = 0x08;
constexpr std::uint8_t bell_char = 0x07;
}  // namespace

Console::Console(Video& video, Keyboard& keyboard, Clock& clock)
    : video_(video), keyboard_(keyboard), clock_(clock) {}

void Console::window(ScreenPos top_left, ScreenPos bottom_right) {
  const int left = top_left.column;
  const int top = top_left.row;
  const int right = bottom_right.column;
  const int bottom = bottom_right.row;
  // Both tests stand before the first assignment, so a refused window leaves the old one and the
  // cursor as they were.
  if (left < 1 || top < 1 || right > text_columns || bottom > text_rows) return;
  if (left > right || top > bottom) return;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  move_cursor({top_ - 1, left_ - 1});
}

void Console::text_color(std::uint8_t foreground) {
  const std::uint8_t blink = foreground >= 16 ? 0x80 : 0x00;
  // The mask keeps only the background; blink is set anew by each call. Colour 20 on attribute
  // 0x17 gives 0x94: blink, background 1, foreground 4.
  text_attr_ = static_cast<std::uint8_t>((text_attr_ & 0x70) | (foreground & 0x0F) | blink);
}

void Console::text_background(std::uint8_t background) {
  // 0x8F keeps the blink bit and the foreground.
  text_attr_ = static_cast<std::uint8_t>((text_attr_ & 0x8F) | ((background & 0x07) << 4));
}

void Console::clear_window() {
  for (int row = top_ - 1; row < bottom_; ++row) fill_row(row, left_ - 1, right_ - 1);
  move_cursor({top_ - 1, left_ - 1});
}

void Console::clear_to_end_of_line() {
  const Position at = position();
  fill_row(at.row, at.column, right_ - 1);
}

void Console::go_to(ConsolePos at) {
  if (at.x < 1 || at.y < 1 || at.x > window_width() || at.y > window_height()) return;
  // Turns a window position into a screen cell: with the window's left edge at 10, x = 3 is column
  // 11.
  move_cursor({top_ - 1 + at.y - 1, left_ - 1 + at.x - 1});
}

int Console::where_x() const {
  return video_.cursor_column() - (left_ - 1) + 1;
}
int Console::where_y() const {
  return video_.cursor_row() - (top_ - 1) + 1;
}

void Console::write(std::uint8_t ch) {
  Position at = position();
  put(at, ch);
  move_cursor(at);
}

void Console::write(std::string_view text) {
  if (text.empty()) return;
  Position at = position();
  for (const char ch : text) put(at, static_cast<std::uint8_t>(ch));
  move_cursor(at);
}

void Console::write_line(std::string_view text) {
  write(text);
  write("\r\n");
}

std::string Console::read_line(std::size_t max_length) {
  std::string line;
  for (;;) {
    const std::uint16_t word = keyboard_.read();
    if (word == 0) return line;
    const auto ch = static_cast<std::uint8_t>(word & 0xFF);
    if (ch == ascii::carriage_return) {
      write("\r\n");
      return line;
    }
    if (ch == backspace) {
      if (!line.empty()) {
        line.pop_back();
        // Backspace only moves the cursor, so the character is erased by stepping back, writing a
        // blank over it and stepping back again.
        write("\b \b");
      }
    } else if (ch >= 0x20 && line.size() < max_length) {
      line.push_back(static_cast<char>(ch));
      write(ch);
    }
  }
}

bool Console::key_pressed() {
  // A held scan code counts as a key; without it, a caller that polls before reading would miss
  // the second half of an extended key.
  return pending_scan_code_.has_value() || keyboard_.key_waiting();
}

std::uint8_t Console::read_key() {
  if (pending_scan_code_) {
    const std::uint8_t scan = *pending_scan_code_;
    pending_scan_code_.reset();
    return scan;
  }
  const std::uint16_t word = keyboard_.read();
  const auto ch = static_cast<std::uint8_t>(word & 0xFF);
  // Word 0x3B00 returns 0 now and 0x3B on the next call, which does not read the keyboard. A word
  // of 0 likewise gives 0 twice.
  if (ch == 0) pending_scan_code_ = static_cast<std::uint8_t>(word >> 8);
  return ch;
}

void Console::delay_ms(std::uint32_t duration_ms) {
  clock_.delay_ms(duration_ms);
}

Console::Position Console::position() const {
  return {std::clamp(static_cast<int>(video_.cursor_row()), top_ - 1, bottom_ - 1),
          std::clamp(static_cast<int>(video_.cursor_column()), left_ - 1, right_ - 1)};
}

void Console::put(Position& at, std::uint8_t ch) {
  switch (ch) {
    case ascii::carriage_return:
      at.column = left_ - 1;
      return;
    case ascii::line_feed:
      line_feed(at);
      return;
    case backspace:
      if (at.column > left_ - 1) --at.column;
      return;
    case bell_char:
      video_.bell();
      return;
    default:
      break;
  }
  auto page = video_.text_page();
  const std::size_t offset = text_cell_offset(at.row, at.column);
  page[offset] = ch;
  page[offset + 1] = text_attr_;
  // Wraps as soon as the last column is filled, so text ending exactly at the right edge leaves
  // the cursor on the next row, and in the bottom row has already scrolled the window.
  if (++at.column > right_ - 1) {
    at.column = left_ - 1;
    line_feed(at);
  }
}

void Console::line_feed(Position& at) {
  // The column stays, so starting a new line takes a carriage return as well.
  if (at.row < bottom_ - 1) {
    ++at.row;
  } else {
    scroll_up();
  }
}

void Console::scroll_up() {
  auto page = video_.text_page();
  const auto width_bytes = static_cast<std::size_t>(window_width()) * 2;
  // Goes from top to bottom so that each row is copied up before it is overwritten. In a window of
  // one row nothing is copied and the row is only blanked.
  for (int row = top_ - 1; row < bottom_ - 1; ++row) {
    std::memmove(&page[text_cell_offset(row, left_ - 1)],
                 &page[text_cell_offset(row + 1, left_ - 1)], width_bytes);
  }
  fill_row(bottom_ - 1, left_ - 1, right_ - 1);
}

void Console::fill_row(int row, int first_column, int last_column) {
  auto page = video_.text_page();
  for (int column = first_column; column <= last_column; ++column) {
    const std::size_t offset = text_cell_offset(row, column);
    page[offset] = ' ';
    page[offset + 1] = text_attr_;
  }
}

void Console::move_cursor(Position at) {
  video_.set_cursor(at);
}

}  // namespace pc
