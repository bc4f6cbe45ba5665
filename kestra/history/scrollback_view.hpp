#pragma once
// The scrollback: the receive window's history shown over the window. PgUp, PgDn,
// Up, Down, Home and End move through it; any other key returns to the terminal,
// which went on receiving underneath all the while.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "kestra/history/session_record.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "pc/console/console.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/video/video.hpp"

namespace kestra {

class ScrollbackView {
 public:
  static constexpr int TopRow = 1;
  static constexpr int Rows = 18;  // the receive window's
  static constexpr int BannerRow = 19;
  static constexpr std::string_view Banner =
      " Scrollback: PgUp PgDn Up Down Home End, any other key returns ";

  ScrollbackView(pc::Video& video, pc::Console& console, pc::IdleHook& idle, ScreenKit& screen,
                 const SessionRecord& record)
      : video_(video), console_(console), idle_(idle), screen_(screen), record_(record) {}

  // Runs the view until a key that is not a movement key (that key is used up).
  // terminal_pass runs between keys with the page as the terminal left it, takes
  // what the TNC sends and returns whether it found anything.
  void Run(const std::function<bool()>& terminal_pass);

 private:
  std::size_t LineCount() const { return record_.History().size() + 1; }
  std::size_t LastFirst() const;
  void Paint();
  // false for a key that ends the view.
  [[nodiscard]] bool Move(std::uint8_t scan_code);

  pc::Video& video_;
  pc::Console& console_;
  pc::IdleHook& idle_;
  ScreenKit& screen_;
  const SessionRecord& record_;
  std::size_t first_ = 0;
  bool at_end_ = true;  // follows new text while at the newest line
};

}  // namespace kestra
