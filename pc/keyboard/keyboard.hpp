#pragma once
// The BIOS keyboard: a queue of keystroke words (scan code << 8 | character).
// Front-ends push words; programs ask whether one waits and read it. Empty polls
// and blocking reads go through an IdleHook, so a polling program does not spin.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "pc/keyboard/scan_code.hpp"

namespace pc {

// What the machine does when a program polls and finds nothing, or must wait.
class IdleHook {
 public:
  virtual ~IdleHook() = default;
  // A poll of a key or a serial ring; found says whether it brought something.
  virtual void poll(bool found) = 0;
  // For a blocking read: block until a key may have arrived.
  virtual void wait() = 0;
  // As poll(found), from a caller with nothing to do before wake_at_us (clock time):
  // a hook that blocks may sleep until then rather than only until the next tick.
  virtual void poll_until(bool found, std::uint64_t /*wake_at_us*/) { poll(found); }
};

class Keyboard {
 public:
  static constexpr std::size_t capacity = 256;

  void set_idle_hook(IdleHook* hook) { idle_ = hook; }

  // From a front-end (or a test). A full queue drops the key, as the BIOS beeps and drops it.
  void push(std::uint16_t word);
  void clear() { queue_.clear(); }
  std::size_t size() const { return queue_.size(); }

  // BIOS keyboard service 01h: a keystroke waits (it stays queued). Counts as a poll.
  bool key_waiting();
  // The waiting keystroke without taking it, if any; no poll accounting.
  std::optional<std::uint16_t> peek() const;
  // BIOS keyboard service 00h: waits for the next keystroke and takes it.
  std::uint16_t read();
  // Takes a keystroke if one waits, without blocking.
  std::optional<std::uint16_t> take();

 private:
  IdleHook* idle_ = nullptr;
  std::deque<std::uint16_t> queue_;
};

// Keystroke words of the keys the programs compare with.
namespace key {
inline constexpr std::uint16_t esc = keystroke_word(ScanCode::esc, 0x1B);
inline constexpr std::uint16_t enter = keystroke_word(ScanCode::enter, 0x0D);
inline constexpr std::uint16_t backspace = keystroke_word(ScanCode::backspace, 0x08);
inline constexpr std::uint16_t tab = keystroke_word(ScanCode::tab, 0x09);
inline constexpr std::uint16_t f1 = keystroke_word(ScanCode::f1);
inline constexpr std::uint16_t f2 = keystroke_word(ScanCode::f2);
inline constexpr std::uint16_t f10 = keystroke_word(ScanCode::f10);
inline constexpr std::uint16_t home = keystroke_word(ScanCode::home);
inline constexpr std::uint16_t up = keystroke_word(ScanCode::up);
inline constexpr std::uint16_t page_up = keystroke_word(ScanCode::page_up);
inline constexpr std::uint16_t left = keystroke_word(ScanCode::left);
inline constexpr std::uint16_t right = keystroke_word(ScanCode::right);
inline constexpr std::uint16_t end = keystroke_word(ScanCode::end);
inline constexpr std::uint16_t down = keystroke_word(ScanCode::down);
inline constexpr std::uint16_t page_down = keystroke_word(ScanCode::page_down);
inline constexpr std::uint16_t insert = keystroke_word(ScanCode::insert);
inline constexpr std::uint16_t del = keystroke_word(ScanCode::del);
inline constexpr std::uint16_t ctrl_end = keystroke_word(ScanCode::ctrl_end);
inline constexpr std::uint16_t ctrl_home = keystroke_word(ScanCode::ctrl_home);
// Function key n (1-12) with no modifier, Shift, Ctrl or Alt.
std::uint16_t function_key(int n, bool shift = false, bool ctrl = false, bool alt = false);
// Alt with a letter or digit key: its scan code, character 0. Returns 0 for other characters.
std::uint16_t alt_key(char c);
}  // namespace key

constexpr std::uint16_t keystroke_word(std::uint8_t scan, std::uint8_t ch) {
  return static_cast<std::uint16_t>(scan << 8 | ch);
}

// The keystroke word a US PC keyboard gives for a character (1 is 0231h, a is 1E61h,
// Ctrl-A is 1E01h). Characters without a key of their own get scan code 0.
std::uint16_t keystroke_for_char(std::uint8_t ch);
// The set-1 scan code of the key that carries a letter, digit or punctuation character.
std::uint8_t scan_code_for_char(std::uint8_t ch);

}  // namespace pc
