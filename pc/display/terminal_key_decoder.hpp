#pragma once
// Turns the bytes a terminal sends into BIOS keystroke words. A push parser: feed
// it each byte with the time it arrived; a lone Esc becomes the Esc key once
// esc_timeout_ms pass without a following byte (expire()).
//
// Understands xterm, VTE, tmux and Linux console key sequences, modified keys
// (CSI 1;m P, CSI n;m ~), modifyOtherKeys (CSI 27;m;c ~), CSI u, UTF-8 input of
// characters the PC has, and the prefix key Ctrl-] that reaches the keys a
// terminal keeps for itself. It also notes the terminal's answers to the
// device-attribute and graphics queries.

#include <cstdint>
#include <string>
#include <vector>

#include "pc/display/key_words.hpp"

namespace pc {

struct TerminalReports {
  bool device_attributes = false;  // a DA1 answer arrived
  bool sixel = false;              // ... and listed 4
  bool kitty_graphics = false;     // the graphics query was answered OK
  int cell_width = 0;              // pixels of a character cell (CSI 6;h;w t), 0 unknown
  int cell_height = 0;
};

class TerminalKeyDecoder {
 public:
  static constexpr std::uint64_t esc_timeout_ms = 40;
  static constexpr std::uint8_t prefix_byte = 0x1D;  // Ctrl-]

  void feed(std::uint8_t byte, std::uint64_t now_ms);
  void feed(const std::string& bytes, std::uint64_t now_ms);
  // Decides a pending lone Esc (or ESC O, ESC [) once its time is up.
  void expire(std::uint64_t now_ms);
  // Ends the input: whatever is pending is decided now.
  void finish();
  // Milliseconds until expire() has something to decide, or -1 for nothing pending.
  int pending_ms(std::uint64_t now_ms) const;

  std::vector<std::uint16_t> take_keys();
  const TerminalReports& reports() const { return reports_; }

 private:
  enum class State { ground, escape, csi, linux_function, ss3, string, utf8 };
  enum class Prefix { none, armed, modified };
  struct Event {
    enum class Kind { character, function, named, word } kind;  // word: a whole keystroke word
    int value;
    Modifiers mods;
  };

  void ground(std::uint8_t byte);
  void escape(std::uint8_t byte);
  void csi(std::uint8_t byte);
  void ss3(std::uint8_t byte);
  void string_byte(std::uint8_t byte);
  void utf8(std::uint8_t byte);
  void finish_csi(std::uint8_t final_byte);
  void decide_timeout();
  // Whether what is pending is decided by time: an Esc, an unfinished sequence, or
  // ESC _ with nothing after it yet (Alt-_ or the start of a terminal's answer).
  // Every unfinished sequence, terminal answers included: an answer arrives in one
  // burst, so a pause means the bytes were typed (Alt-_ then G) and must not be
  // swallowed until a terminator that never comes.
  [[nodiscard]] bool waits_for_time() const { return state_ != State::ground; }
  void emit(Event event);
  void emit_word(std::uint16_t word);
  std::vector<int> csi_parameters() const;

  State state_ = State::ground;
  std::uint64_t last_byte_ms_ = 0;
  std::string sequence_;  // parameters of a CSI/SS3, or the body of a string
  bool string_escape_ = false;
  bool sequence_overflow_ = false;
  char32_t utf8_code_ = 0;
  int utf8_left_ = 0;
  Prefix prefix_ = Prefix::none;
  Modifiers prefix_mods_{};
  std::vector<std::uint16_t> keys_;
  TerminalReports reports_;
};

}  // namespace pc
