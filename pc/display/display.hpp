#pragma once
// A front-end: shows the video state and turns the user's keys into keystroke words.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pc {

class Keyboard;
class Video;
class Waker;

class Display {
 public:
  virtual ~Display() = default;
  // Shows the current page if anything changed since the last call. The machine
  // calls it from the program thread, at most about 60 times a second.
  virtual void present(const Video& video) = 0;
  // How often present() is worth calling for what video shows: a front-end whose
  // frames of some modes cost more draws those less often.
  virtual std::uint64_t frame_interval_us(const Video&) const { return text_frame_interval_us; }
  static constexpr std::uint64_t text_frame_interval_us = 16'000;  // about 60 frames a second
  // Moves pending input into the keyboard queue without blocking.
  virtual void pump(Keyboard& keyboard) = 0;
  // Blocks until input is pending, the waker fires or timeout_ms passes.
  virtual void wait(int timeout_ms, Waker& waker) = 0;
  // The user closed the window or the terminal went away.
  [[nodiscard]] virtual bool closed() const { return false; }
  // Whether the program's standard output and error belong on the emulated
  // screen (the terminal or window this front-end draws), wherever they lead.
  [[nodiscard]] virtual bool owns_standard_streams() const { return false; }
  // Whether the real standard error is the terminal this front-end draws on.
  [[nodiscard]] virtual bool shows_standard_error() const { return false; }
};

}  // namespace pc
