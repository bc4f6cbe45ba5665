#pragma once
// The terminal front-end: draws the PC screen with ANSI sequences on the
// terminal of in_fd/out_fd and decodes its keys.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pc/display/display.hpp"
#include "pc/display/terminal_key_decoder.hpp"
#include "pc/display/tty/graphics.hpp"
#include "pc/display/tty/session.hpp"
#include "pc/display/tty/text_renderer.hpp"

namespace pc {

class TtyDisplay final : public Display {
 public:
  // Throws std::runtime_error when in_fd is not a terminal.
  TtyDisplay(int in_fd, int out_fd);
  ~TtyDisplay() override;
  TtyDisplay(const TtyDisplay&) = delete;
  TtyDisplay& operator=(const TtyDisplay&) = delete;

  void present(const Video& video) override;
  // Graphics pages at five frames a second: each costs the whole page's cells.
  std::uint64_t frame_interval_us(const Video& video) const override;
  static constexpr std::uint64_t graphics_frame_interval_us = 200'000;
  void pump(Keyboard& keyboard) override;
  void wait(int timeout_ms, Waker& waker) override;
  [[nodiscard]] bool closed() const override { return closed_; }
  [[nodiscard]] bool owns_standard_streams() const override { return true; }
  [[nodiscard]] bool shows_standard_error() const override;

 private:
  static TtyStyle style_from_environment();
  std::uint64_t now_ms() const;
  // Reads at most max_bytes of terminal input (each byte makes at most one key).
  void read_input(std::size_t max_bytes);
  std::string graphics_frame(const Video& video);
  // Columns and rows of the terminal, asked again after a resize or a second.
  void terminal_size(int& columns, int& rows);
  // Pixels of a character cell, from the terminal's size or its answer; 0 unknown.
  PixelSize cell_size() const;

  TtyStyle style_;
  TerminalSession session_;
  TtyTextRenderer text_;
  TerminalKeyDecoder decoder_;
  bool closed_ = false;
  // Keys decoded when the keyboard queue was full; while any wait, or the queue
  // is full, the terminal's input stays unread, so a long paste is held by the
  // terminal and the kernel instead of being cut.
  std::deque<std::uint16_t> held_keys_;
  bool input_held_ = false;
  bool input_quiet_ = false;  // the last wait watched the input and none came
  static constexpr std::uint64_t size_recheck_ms = 1000;
  bool size_known_ = false;
  int size_columns_ = 0, size_rows_ = 0;
  std::uint64_t size_read_ms_ = 0;
  std::uint32_t bells_seen_ = 0;
  bool bells_known_ = false;
  bool showing_graphics_ = false;
  bool showing_size_message_ = false;
  int message_columns_ = 0, message_rows_ = 0;
  GraphicsProtocol shown_protocol_ = GraphicsProtocol::braille;
  std::vector<std::uint8_t> shown_graphics_;  // screen signature and protocol of the last frame
  GlyphPage shown_cells_;  // what a braille or half-block frame left on the terminal
  BrailleFrames braille_;
  std::chrono::steady_clock::time_point last_graphics_{};
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace pc
