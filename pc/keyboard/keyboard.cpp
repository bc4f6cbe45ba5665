/*
 * Carries keystroke words from front-ends to programs through one bounded first-in, first-out
 * queue, and builds such words from characters and key numbers. The idle hook may push into the
 * same queue while it is being called, so the queue is looked at again after each hook call. The
 * character and Alt-letter lookups share one scan-code table computed at compile time.
 */
#include "pc/keyboard/keyboard.hpp"

#include <array>
#include <cctype>

namespace pc {

void Keyboard::push(std::uint16_t word) {
  // When 256 words wait, the new one is lost and the older ones keep their order.
  if (queue_.size() < capacity) queue_.push_back(word);
}

bool Keyboard::key_waiting() {
  // The hook is told the state before the poll, while the caller gets the state after it.
  const bool found = !queue_.empty();
  if (idle_) idle_->poll(found);
  return !queue_.empty();  // the poll may have pumped a key in
}

std::optional<std::uint16_t> Keyboard::peek() const {
  if (queue_.empty()) return std::nullopt;
  return queue_.front();
}

std::uint16_t Keyboard::read() {
  // A wait may end without a key, hence the loop; once it ends, take() is sure to hold a word.
  while (queue_.empty()) {
    if (!idle_) return 0;  // nothing can ever arrive
    idle_->wait();
  }
  return *take();
}

std::optional<std::uint16_t> Keyboard::take() {
  if (queue_.empty()) return std::nullopt;
  const std::uint16_t word = queue_.front();
  queue_.pop_front();
  return word;
}

namespace {

// Set-1 scan codes of the US layout, indexed by unshifted or shifted character.
constexpr std::array<std::uint8_t, 128> make_scan_table() {
  // Characters not filled in below stay 0, meaning no key.
  std::array<std::uint8_t, 128> t{};
  // Both arrays must match position by position, since one index serves both: d and D at index 2
  // of the third row get 1Eh + 2 = 20h. The backquote and backslash sit where their scan codes
  // fall, not where the keys lie.
  const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  const ScanCode first[] = {ScanCode::digit_1, ScanCode::q, ScanCode::a, ScanCode::backslash};
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; rows[r][i] != 0; ++i) {
      t[static_cast<unsigned char>(rows[r][i])] = scan_byte(scan_after(first[r], i));
      t[static_cast<unsigned char>(shifted[r][i])] = scan_byte(scan_after(first[r], i));
    }
  }
  t[' '] = scan_byte(ScanCode::space);
  t['\r'] = scan_byte(ScanCode::enter);
  t['\b'] = scan_byte(ScanCode::backspace);
  t['\t'] = scan_byte(ScanCode::tab);
  t[0x1B] = scan_byte(ScanCode::esc);
  return t;
}

constexpr std::array<std::uint8_t, 128> scan_table = make_scan_table();

}  // namespace

std::uint8_t scan_code_for_char(std::uint8_t ch) {
  // Codes 8, 9 and 13 are left to Backspace, Tab and Enter, which have keys of their own. Code 1
  // becomes 'a' + 1 - 1 and so finds the A key, 1Eh.
  if (ch >= 1 && ch <= 26 && ch != '\b' && ch != '\t' && ch != '\r') {
    return scan_table['a' + ch - 1];  // Ctrl-letter
  }
  return ch < 128 ? scan_table[ch] : 0;
}

std::uint16_t keystroke_for_char(std::uint8_t ch) {
  return keystroke_word(scan_code_for_char(ch), ch);
}

namespace key {

// With several modifiers Alt wins over Ctrl, and Ctrl over Shift. F11 and F12 have their own
// starting codes because they do not follow on from F10: n = 12 is one step past the F11 code.
std::uint16_t function_key(int n, bool shift, bool ctrl, bool alt) {
  if (n < 1 || n > 12) return 0;
  if (n <= 10) {
    const ScanCode first = alt     ? ScanCode::alt_f1
                           : ctrl  ? ScanCode::ctrl_f1
                           : shift ? ScanCode::shift_f1
                                   : ScanCode::f1;
    return keystroke_word(scan_after(first, n - 1));
  }
  const ScanCode first = alt     ? ScanCode::alt_f11
                         : ctrl  ? ScanCode::ctrl_f11
                         : shift ? ScanCode::shift_f11
                                 : ScanCode::f11;
  return keystroke_word(scan_after(first, n - 11));
}

std::uint16_t alt_key(char c) {
  const auto lower = static_cast<std::uint8_t>(std::tolower(static_cast<unsigned char>(c)));
  if (!std::isalnum(lower)) return 0;
  if (std::isdigit(lower)) {
    // Alt with the main-keyboard digits has its own codes 78h-81h.
    return keystroke_word(lower == '0' ? ScanCode::alt_digit_0
                                       : scan_after(ScanCode::alt_digit_1, lower - '1'));
  }
  // The scan code goes in the high byte and the character stays 0, so both 'a' and 'A' give 1E00h.
  return static_cast<std::uint16_t>(scan_table[lower] << 8);
}

}  // namespace key
}  // namespace pc
