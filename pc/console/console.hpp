#pragma once
// The console text layer: a current text window with its own cursor and text
// attribute, teletype output with carriage return, line feed, backspace and
// bell interpreted and scrolling inside the window, line input, and key reads in
// which an extended key arrives as character 0 followed by its scan code.
// It writes into the text page and shares the one hardware cursor: the console's
// position is the hardware cursor (other code moves it directly), taken inside
// the window when it stands outside.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/video/text_position.hpp"

namespace pc {

class Clock;
class Keyboard;
class Video;

class Console {
 public:
  Console(Video& video, Keyboard& keyboard, Clock& clock);

  // Corners inclusive. A window outside the screen or with its corners crossed is
  // ignored. Homes the cursor to the window's top left.
  void window(ScreenPos top_left, ScreenPos bottom_right);
  int window_left() const { return left_; }
  int window_top() const { return top_; }
  int window_right() const { return right_; }
  int window_bottom() const { return bottom_; }
  int window_width() const { return right_ - left_ + 1; }
  int window_height() const { return bottom_ - top_ + 1; }

  std::uint8_t text_attr() const { return text_attr_; }
  void set_text_attr(std::uint8_t attr) { text_attr_ = attr; }
  void text_color(std::uint8_t foreground);       // 0-15, 16 and up add blink
  void text_background(std::uint8_t background);  // 0-7

  void clear_window();  // blanks in the text attribute, cursor to (1, 1)
  void clear_to_end_of_line();

  // A position outside the window is ignored.
  void go_to(ConsolePos at);
  // The hardware cursor relative to the window (outside it when other code put it there).
  int where_x() const;
  int where_y() const;

  void write(std::uint8_t ch);
  void write(std::string_view text);
  void write_line(std::string_view text = {});  // text, then carriage return and line feed

  // Reads a line with backspace editing, echoing as typed, until Enter; at most
  // max_length characters are kept (further ones are not taken). Characters below
  // a blank and extended keys are ignored. Enter moves to the next line. A
  // keystroke word of 0 (Ctrl-Break, or a keyboard on which no key can arrive)
  // ends the input with what was typed so far.
  std::string read_line(std::size_t max_length);

  [[nodiscard]] bool key_pressed();
  // A character; for an extended key 0 first, then its scan code on the next call.
  std::uint8_t read_key();

  void delay_ms(std::uint32_t duration_ms);

  // Honoured as the PC's console does: output is timed to the retrace. Here it
  // changes nothing visible, but is kept for the programs that toggle it.
  bool snow_check = false;

 private:
  // Kept inside the window.
  using Position = Cell;
  Position position() const;
  void put(Position& at, std::uint8_t ch);
  void line_feed(Position& at);
  void scroll_up();
  void fill_row(int row, int first_column, int last_column);
  void move_cursor(Position at);

  Video& video_;
  Keyboard& keyboard_;
  Clock& clock_;
  int left_ = 1, top_ = 1, right_ = 80, bottom_ = 25;
  std::uint8_t text_attr_ = 0x07;
  std::optional<std::uint8_t> pending_scan_code_;
};

}  // namespace pc
