#pragma once
// No display, for tests and scripted runs. It can write the screen as text
// (the text page) and as PNG (any page) whenever it changes and at exit, and
// read keys as raw terminal bytes from a file descriptor, decoded like the
// terminal's and handed over one at a time as the program takes them.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "pc/display/display.hpp"
#include "pc/display/psf_font.hpp"
#include "pc/display/terminal_key_decoder.hpp"
#include "pc/video/render.hpp"

namespace pc {

struct HeadlessOptions {
  std::string dump_text_path;  // empty: no text dump
  std::string dump_png_path;   // empty: no PNG
  int keys_fd = -1;            // raw terminal bytes; -1: no keys. Closed at end of file.
};

class HeadlessDisplay final : public Display {
 public:
  HeadlessDisplay() = default;
  explicit HeadlessDisplay(HeadlessOptions options);
  HeadlessDisplay(std::string dump_text_path, std::string dump_png_path);
  // Writes the last screen once more.
  ~HeadlessDisplay() override;

  void present(const Video& video) override;
  void pump(Keyboard& keyboard) override;
  void wait(int timeout_ms, Waker& waker) override;

  // The last error writing a dump (empty if none).
  const std::string& error() const { return error_; }

 private:
  void read_keys();
  void write_dumps(bool force);
  std::uint64_t now_ms() const;

  HeadlessOptions options_;
  const Video* video_ = nullptr;
  std::string last_text_;
  RgbImage last_image_;
  std::optional<PsfFont> font_;
  bool font_tried_ = false;
  TerminalKeyDecoder decoder_;
  std::deque<std::uint16_t> pending_keys_;
  std::string error_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace pc
