#pragma once
// A front-end that shows nothing and types keys when the screen says so: each
// pump hands the video state and the keyboard to the script.

#include <poll.h>

#include <functional>

#include "pc/clock/waker.hpp"
#include "pc/display/display.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/video/video.hpp"

namespace testing_support {

class ScriptedDisplay final : public pc::Display {
 public:
  using Script = std::function<void(const pc::Video&, pc::Keyboard&)>;

  explicit ScriptedDisplay(Script script) : script_(std::move(script)) {}

  // The machine's video, once the machine exists.
  void Watch(const pc::Video& video) { video_ = &video; }

  void present(const pc::Video&) override {}
  void pump(pc::Keyboard& keyboard) override {
    if (video_ != nullptr) script_(*video_, keyboard);
  }
  void wait(int timeout_ms, pc::Waker& waker) override {
    const int wait_ms = waker.begin_wait(timeout_ms);
    pollfd waiting{waker.fd(), POLLIN, 0};
    ::poll(&waiting, 1, wait_ms);
  }
  bool owns_standard_streams() const override { return true; }

 private:
  Script script_;
  const pc::Video* video_ = nullptr;
};

}  // namespace testing_support
