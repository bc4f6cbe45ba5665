/*
 * Turns terminal bytes into key words with a state machine. feed() hands each byte to the handler
 * of the current state, which gathers more bytes or returns to ground and may pass an Event to
 * emit(). emit() applies the prefix key and the modifiers and queues the word for take_keys(),
 * while the terminal's answers to queries go to reports_. Time settles what bytes alone cannot:
 * the caller waits no longer than pending_ms(), then calls expire(), and finish() ends the input.
 * Times must come from one clock that does not run backwards, as their differences are unsigned.
 */
#include "pc/display/terminal_key_decoder.hpp"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "pc/display/cp437.hpp"
#include "pc/keyboard/keyboard.hpp"

namespace pc {
namespace {

// Past this length a CSI sequence is still read to its final byte and then dropped; past
// max_string_bytes a string is given up at once.
constexpr std::size_t max_sequence_bytes = 64;
constexpr std::size_t max_string_bytes = 1024;

// Keys of the prefix: the digit row gives F1-F12, its shifted row Shift-F1-F12.
constexpr const char* prefix_function_keys = "1234567890-=";
// The position in the string gives the key number, so both strings must keep the same order: '1'
// and '!' are at 0 for F1, '=' and '+' at 11 for F12.
constexpr const char* prefix_shift_function_keys = "!@#$%^&*()_+";

// The numbers of CSI n ~ skip 16 and 22, hence three offsets: 15 is F5, 17 is F6, 21 is F10 and 23
// is F11. 0 means n is no function key.
int function_from_tilde(int n) {
  switch (n) {
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return n - 10;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return n - 11;
    case 23:
    case 24:
      return n - 12;
    default:
      return 0;
  }
}

// The Linux console sends Shift-F1..F8 as F13..F20.
int shifted_function_from_tilde(int n) {
  // This range has gaps as well, at 27 and 30: 26 is F2 and 28 is F3. 0 means no such key.
  switch (n) {
    case 25:
      return 1;
    case 26:
      return 2;
    case 28:
      return 3;
    case 29:
      return 4;
    case 31:
      return 5;
    case 32:
      return 6;
    case 33:
      return 7;
    case 34:
      return 8;
    default:
      return 0;
  }
}

// Shared by the CSI and SS3 forms, since a terminal may send Up as ESC [ A or ESC O A. On false,
// key is left as it was.
bool named_from_letter(std::uint8_t final_byte, NamedKey& key) {
  switch (final_byte) {
    case 'A':
      key = NamedKey::up;
      return true;
    case 'B':
      key = NamedKey::down;
      return true;
    case 'C':
      key = NamedKey::right;
      return true;
    case 'D':
      key = NamedKey::left;
      return true;
    case 'H':
      key = NamedKey::home;
      return true;
    case 'F':
      key = NamedKey::end;
      return true;
    case 'E':
      key = NamedKey::centre;
      return true;
    default:
      return false;
  }
}

// The kitty keyboard protocol's own codes for keypad keys (CSI code u), which it
// sends once its disambiguate flag is on: KP_0 57399 .. KP_BEGIN 57427.
struct KittyKeypadKey {
  int code;
  ScanCode scan;   // the PC's keypad scan code
  char ch;         // the character it types, 0 for a cursor key
  NamedKey named;  // the cursor key, where ch is 0
};
// Rows with a character leave named unused, and rows with ch 0 leave scan unused; finish_csi()
// tells them apart by ch alone.
constexpr KittyKeypadKey kitty_keypad[] = {
    {57399, ScanCode::insert, '0', {}},
    {57400, ScanCode::end, '1', {}},
    {57401, ScanCode::down, '2', {}},
    {57402, ScanCode::page_down, '3', {}},
    {57403, ScanCode::left, '4', {}},
    {57404, ScanCode::centre, '5', {}},
    {57405, ScanCode::right, '6', {}},
    {57406, ScanCode::home, '7', {}},
    {57407, ScanCode::up, '8', {}},
    {57408, ScanCode::page_up, '9', {}},
    {57409, ScanCode::del, '.', {}},
    {57410, ScanCode::slash, '/', {}},
    {57411, ScanCode::keypad_star, '*', {}},
    {57412, ScanCode::keypad_minus, '-', {}},
    {57413, ScanCode::keypad_plus, '+', {}},
    {57414, ScanCode::enter, '\r', {}},
    {57417, ScanCode{}, 0, NamedKey::left},
    {57418, ScanCode{}, 0, NamedKey::right},
    {57419, ScanCode{}, 0, NamedKey::up},
    {57420, ScanCode{}, 0, NamedKey::down},
    {57421, ScanCode{}, 0, NamedKey::page_up},
    {57422, ScanCode{}, 0, NamedKey::page_down},
    {57423, ScanCode{}, 0, NamedKey::home},
    {57424, ScanCode{}, 0, NamedKey::end},
    {57425, ScanCode{}, 0, NamedKey::insert},
    {57426, ScanCode{}, 0, NamedKey::del},
    {57427, ScanCode{}, 0, NamedKey::centre},
};

}  // namespace

void TerminalKeyDecoder::feed(const std::string& bytes, std::uint64_t now_ms) {
  // The cast keeps bytes from 80h up positive where char is signed. The whole string shares one
  // arrival time, so no timeout can fall inside it.
  for (const char c : bytes) feed(static_cast<std::uint8_t>(c), now_ms);
}

void TerminalKeyDecoder::feed(std::uint8_t byte, std::uint64_t now_ms) {
  // A late byte must not join what came before: Esc, then 'a' 100 ms later, gives Esc and 'a', not
  // Alt-a. This holds even if expire() was not called in between.
  if (waits_for_time() && now_ms - last_byte_ms_ > esc_timeout_ms) decide_timeout();
  // Each byte restarts the clock, so the limit is on the gap between bytes and not on the length
  // of a sequence.
  last_byte_ms_ = now_ms;
  switch (state_) {
    case State::ground:
      ground(byte);
      break;
    case State::escape:
      escape(byte);
      break;
    case State::csi:
      csi(byte);
      break;
    case State::linux_function:
      state_ = State::ground;
      // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E; another letter here is
      // dropped.
      if (byte >= 'A' && byte <= 'E') emit({Event::Kind::function, byte - 'A' + 1, {}});
      break;
    case State::ss3:
      ss3(byte);
      break;
    case State::string:
      string_byte(byte);
      break;
    case State::utf8:
      utf8(byte);
      break;
  }
}

void TerminalKeyDecoder::expire(std::uint64_t now_ms) {
  if (waits_for_time() && now_ms - last_byte_ms_ >= esc_timeout_ms) decide_timeout();
}

void TerminalKeyDecoder::finish() {
  // Does not look at the clock, as no further byte can complete the sequence.
  if (state_ != State::ground) decide_timeout();
}

int TerminalKeyDecoder::pending_ms(std::uint64_t now_ms) const {
  if (!waits_for_time()) return -1;
  // With 15 ms gone of the 40, the answer is 25; once the time is up it is 0, which tells the
  // caller to call expire() without waiting.
  const std::uint64_t waited = now_ms - last_byte_ms_;
  return waited >= esc_timeout_ms ? 0 : static_cast<int>(esc_timeout_ms - waited);
}

std::vector<std::uint16_t> TerminalKeyDecoder::take_keys() {
  std::vector<std::uint16_t> keys;
  // The swap leaves keys_ empty, so each word is handed out once.
  keys.swap(keys_);
  return keys;
}

void TerminalKeyDecoder::decide_timeout() {
  // An introducer with nothing after it was typed: ESC O is Alt-O, ESC [ is Alt-[ and ESC _ is
  // Alt-_. The test for an empty sequence_ relies on escape() clearing it before it enters those
  // states.
  const State was = state_;
  state_ = State::ground;
  if (was == State::escape) {
    emit({Event::Kind::character, 0x1B, {}});
  } else if (was == State::ss3 && sequence_.empty()) {
    emit({Event::Kind::character, 'O', {false, true, false}});
  } else if (was == State::csi && sequence_.empty()) {
    emit({Event::Kind::character, '[', {false, true, false}});
  } else if (was == State::string && sequence_.empty()) {
    emit({Event::Kind::character, '_', {false, true, false}});
  }
  // A sequence cut off in the middle is dropped.
}

void TerminalKeyDecoder::ground(std::uint8_t byte) {
  if (byte == 0x1B) {
    state_ = State::escape;
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    // The lead byte tells how many bytes follow, and the shifted mask keeps its payload bits. For
    // C3h A9h one byte follows and C3h & 1Fh is 3; utf8() then makes 3 << 6 | 29h = E9h.
    utf8_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    utf8_code_ = byte & (0x3F >> utf8_left_);
    state_ = State::utf8;
  } else if (byte < 0x80) {
    emit({Event::Kind::character, byte, {}});
  }
  // Stray continuation bytes and invalid lead bytes are dropped.
}

void TerminalKeyDecoder::utf8(std::uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    // The character was cut short. The byte that shows this is the start of new input, so it goes
    // through ground() and is not lost.
    state_ = State::ground;
    ground(byte);
    return;
  }
  utf8_code_ = utf8_code_ << 6 | (byte & 0x3F);
  if (--utf8_left_ > 0) return;
  state_ = State::ground;
  // Characters the PC lacks are dropped, and so is a result below 80h, which would otherwise pass
  // for an ASCII or control key.
  if (const auto ch = unicode_to_cp437(utf8_code_); ch && *ch >= 0x80) {
    emit({Event::Kind::character, *ch, {}});
  }
}

void TerminalKeyDecoder::escape(std::uint8_t byte) {
  // Every sequence starts here, so this keeps parameters of a dropped one out of the next.
  sequence_.clear();
  sequence_overflow_ = false;
  switch (byte) {
    case '[':
      state_ = State::csi;
      return;
    case 'O':
      state_ = State::ss3;
      return;
    case '_':
      state_ = State::string;
      string_escape_ = false;
      return;
    case 0x1B:
      // Esc pressed twice: the first one is a key, the second may start a sequence.
      emit({Event::Kind::character, 0x1B, {}});
      return;
    default:
      break;
  }
  state_ = State::ground;
  // Alt is only paired with ASCII. Before a longer character the Esc counts as a key of its own,
  // and the byte starts its UTF-8 sequence from ground.
  if (byte >= 0x80) {
    emit({Event::Kind::character, 0x1B, {}});
    ground(byte);
    return;
  }
  emit({Event::Kind::character, byte, {false, true, false}});
}

void TerminalKeyDecoder::csi(std::uint8_t byte) {
  // This test must precede the one for final bytes: '[' is 5Bh and would otherwise end the
  // sequence.
  if (sequence_.empty() && byte == '[') {
    state_ = State::linux_function;
    return;
  }
  // 40h to 7Eh ends a CSI sequence; 20h to 3Fh are its parameters and intermediates.
  if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::ground;
    if (!sequence_overflow_) finish_csi(byte);
    sequence_overflow_ = false;
    return;
  }
  if (byte < 0x20 || byte > 0x3F) {
    // Not a well-formed sequence: drop it.
    state_ = State::ground;
    // The Esc that cut the sequence off begins a new one, so it must not be dropped with it.
    if (byte == 0x1B) state_ = State::escape;
    return;
  }
  // An overlong sequence is swallowed up to its final byte, then dropped.
  if (sequence_.size() < max_sequence_bytes) {
    sequence_ += static_cast<char>(byte);
  } else {
    sequence_overflow_ = true;
  }
}

void TerminalKeyDecoder::ss3(std::uint8_t byte) {
  // At most four digits are kept; a fifth ends the sequence and no key comes of it.
  if (byte >= '0' && byte <= '9' && sequence_.size() < 4) {
    sequence_ += static_cast<char>(byte);  // an old-style modifier: ESC O 5 P
    return;
  }
  state_ = State::ground;
  // Without digits the parameter is 1, which stands for no modifiers.
  const Modifiers mods =
      modifiers_from_parameter(sequence_.empty() ? 1 : std::atoi(sequence_.c_str()));
  NamedKey named{};
  if (byte >= 'P' && byte <= 'S') {
    emit({Event::Kind::function, byte - 'P' + 1, mods});
  } else if (named_from_letter(byte, named)) {
    emit({Event::Kind::named, static_cast<int>(named), mods});
  } else if (byte == 'M') {
    // ESC O M is the Enter key of a keypad in application mode.
    emit({Event::Kind::character, '\r', mods});
  }
}

void TerminalKeyDecoder::string_byte(std::uint8_t byte) {
  // A string ends with BEL or with ESC \. The ESC is only noted in string_escape_, as the next
  // byte decides whether it ends the string or cuts it off.
  const bool ends = byte == 0x07 || (string_escape_ && byte == '\\');
  if (ends) {
    state_ = State::ground;
    // The answer to the graphics query looks like "Gi=31;OK"; an error text in place of OK leaves
    // the report false.
    if (sequence_.size() > 1 && sequence_[0] == 'G' && sequence_.find(";OK") != std::string::npos) {
      reports_.kitty_graphics = true;
    }
    return;
  }
  if (string_escape_) {
    // ESC inside a string that is not ST: the string was cut; start over.
    state_ = State::escape;
    escape(byte);
    return;
  }
  if (sequence_.empty() && byte != 'G') {
    // The terminal's only strings are graphics answers ("G..."): this was Alt-_
    // typed by the user, and the byte is the next key.
    state_ = State::ground;
    emit({Event::Kind::character, '_', {false, true, false}});
    ground(byte);
    return;
  }
  if (sequence_.size() >= max_string_bytes) {
    state_ = State::ground;  // no answer is this long: do not swallow the keys after it
    return;
  }
  string_escape_ = byte == 0x1B;
  if (!string_escape_) sequence_ += static_cast<char>(byte);
}

std::vector<int> TerminalKeyDecoder::csi_parameters() const {
  std::vector<int> params;
  const char* p = sequence_.c_str();
  while (*p == '?' || *p == '>' || *p == '<' || *p == '=') ++p;
  if (*p == 0) return params;
  while (true) {
    // atoi stops at the first character that is not a digit, and an empty parameter counts as 0:
    // "1;5" gives 1 and 5, ";5" gives 0 and 5.
    params.push_back(std::atoi(p));
    // Sub-parameters (kitty's "code:shifted") keep only their first value.
    while (*p != 0 && *p != ';') ++p;
    if (*p == 0) break;
    ++p;
  }
  for (std::string::size_type i = 0; i < params.size(); ++i) {
    // 10FFFFh is the last Unicode code point, so what is left can be cast to char32_t.
    if (params[i] < 0 || params[i] > 0x10FFFF) params[i] = 0;
  }
  return params;
}

void TerminalKeyDecoder::finish_csi(std::uint8_t final_byte) {
  const std::vector<int> params = csi_parameters();
  const int first = params.empty() ? 0 : params[0];
  // In most key forms the second parameter holds the modifiers: CSI 1 ; 5 A is Up with parameter
  // 5, Ctrl. A missing one counts as 1, no modifiers.
  const Modifiers mods = modifiers_from_parameter(params.size() > 1 ? params[1] : 1);
  const bool private_marker = !sequence_.empty() && sequence_[0] == '?';

  if (private_marker) {
    if (final_byte == 'c') {
      reports_.device_attributes = true;
      // The first number is the terminal's class, not a feature, so the search starts at the
      // second: in "?62;4" the 4 announces sixel.
      for (std::size_t i = 1; i < params.size(); ++i) {
        if (params[i] == 4) reports_.sixel = true;
      }
    }
    return;
  }
  if (!sequence_.empty() && (sequence_[0] == '>' || sequence_[0] == '<' || sequence_[0] == '=')) {
    return;  // other answers to queries
  }

  NamedKey named{};
  if (final_byte == '~') {
    switch (first) {
      case 1:
      // Terminals differ in their numbers for Home (1 or 7) and End (4 or 8), so both are taken.
      case 7:
        emit({Event::Kind::named, static_cast<int>(NamedKey::home), mods});
        return;
      case 2:
        emit({Event::Kind::named, static_cast<int>(NamedKey::insert), mods});
        return;
      case 3:
        emit({Event::Kind::named, static_cast<int>(NamedKey::del), mods});
        return;
      case 4:
      case 8:
        emit({Event::Kind::named, static_cast<int>(NamedKey::end), mods});
        return;
      case 5:
        emit({Event::Kind::named, static_cast<int>(NamedKey::page_up), mods});
        return;
      case 6:
        emit({Event::Kind::named, static_cast<int>(NamedKey::page_down), mods});
        return;
      case 27:
        // modifyOtherKeys: CSI 27 ; modifiers ; character ~
        if (params.size() >= 3 && params[2] > 0 && params[2] < 0x80) {
          // Here the modifiers come second and the character third: 27 ; 5 ; 105 is Ctrl with 'i'.
          emit({Event::Kind::character, params[2], modifiers_from_parameter(params[1])});
        }
        return;
      default:
        break;
    }
    if (const int n = function_from_tilde(first); n != 0) {
      emit({Event::Kind::function, n, mods});
    } else if (const int s = shifted_function_from_tilde(first); s != 0) {
      Modifiers shifted = mods;
      // The number itself implies Shift, so it is added to whatever modifiers were sent: 25 is
      // Shift-F1.
      shifted.shift = true;
      emit({Event::Kind::function, s, shifted});
    }
    return;
  }
  if (final_byte == 'u') {
    // CSI code ; modifiers u (kitty keyboard protocol, tmux extended keys).
    for (const KittyKeypadKey& k : kitty_keypad) {
      if (k.code != first) continue;
      if (k.ch == 0) {
        emit({Event::Kind::named, static_cast<int>(k.named), mods});
      } else if (mods.any() || k.ch == '\r') {
        // With modifiers, or for Enter, the keypad key is treated like its main keyboard twin, so
        // that emit() can apply them.
        emit({Event::Kind::character, static_cast<unsigned char>(k.ch), mods});
      } else {
        // The word is built from the keypad's scan code, which character_key_word() could not know
        // from the character alone.
        emit({Event::Kind::word, keystroke_word(k.scan, static_cast<std::uint8_t>(k.ch)), {}});
      }
      return;
    }
    if (first > 0 && first < 0x80) {
      emit({Event::Kind::character, first, mods});
    } else if (first >= 0x80) {
      if (const auto ch = unicode_to_cp437(static_cast<char32_t>(first)); ch) {
        emit({Event::Kind::character, *ch, mods});
      }
    }
    return;
  }
  if (final_byte >= 'P' && final_byte <= 'S') {
    emit({Event::Kind::function, final_byte - 'P' + 1, mods});
    return;
  }
  if (final_byte == 't') {
    // The answer to the cell-size query: CSI 6 ; height ; width t.
    if (first == 6 && params.size() >= 3 && params[1] > 0 && params[2] > 0 && params[1] <= 1000 &&
        params[2] <= 1000) {
      // Height comes before width: 6 ; 16 ; 8 is a cell 8 wide and 16 high. Zero or more than 1000
      // in either leaves both reports unchanged.
      reports_.cell_height = params[1];
      reports_.cell_width = params[2];
    }
    return;
  }
  if (final_byte == 'Z') {
    // CSI Z is what terminals send for Shift-Tab.
    emit({Event::Kind::character, '\t', {true, false, false}});
    return;
  }
  if (named_from_letter(final_byte, named)) {
    emit({Event::Kind::named, static_cast<int>(named), mods});
  }
  // Focus reports, mouse reports and the rest are not keys.
}

void TerminalKeyDecoder::emit(Event event) {
  if (prefix_ == Prefix::none) {
    // Only a plain Ctrl-] arms the prefix; it queues nothing until the next event decides.
    if (event.kind == Event::Kind::character && event.value == prefix_byte && !event.mods.any()) {
      prefix_ = Prefix::armed;
      prefix_mods_ = {};
      return;
    }
  } else {
    const Prefix was = prefix_;
    // Cleared before the event is looked at, so the prefix serves one key; only a, c or s sets it
    // again, to wait for the key they modify.
    prefix_ = Prefix::none;
    if (event.kind == Event::Kind::character && !event.mods.any()) {
      const auto ch = static_cast<std::uint8_t>(event.value);
      if (ch == 0x1B) return;  // Esc cancels the prefix
      if (was == Prefix::armed) {
        if (ch == prefix_byte) {
          // Ctrl-] typed twice sends one Ctrl-] to the PC.
          emit_word(character_key_word(']', {false, false, true}));
          return;
        }
        if (ch == 'a' || ch == 'c' || ch == 's') {
          prefix_ = Prefix::modified;
          // Ctrl-] a x gives Alt-x, and Ctrl-] a 1 gives Alt-F1.
          prefix_mods_ = {ch == 's', ch == 'a', ch == 'c'};
          return;
        }
        // strchr also finds the string's closing zero, so without the test of ch a zero byte would
        // count as key 13.
        if (const char* s = std::strchr(prefix_shift_function_keys, ch); s != nullptr && ch != 0) {
          emit_word(function_key_word(static_cast<int>(s - prefix_shift_function_keys) + 1,
                                      {true, false, false}));
          return;
        }
      }
      if (const char* f = std::strchr(prefix_function_keys, ch); f != nullptr && ch != 0) {
        emit_word(function_key_word(static_cast<int>(f - prefix_function_keys) + 1, prefix_mods_));
        return;
      }
      if (was == Prefix::armed) return;  // not a prefix command
    }
    // Cursor and function keys arrive here too, so Ctrl-] c and then Up gives Ctrl-Up. After a
    // bare prefix prefix_mods_ is empty and the key passes unchanged.
    event.mods.shift = event.mods.shift || prefix_mods_.shift;
    event.mods.alt = event.mods.alt || prefix_mods_.alt;
    event.mods.ctrl = event.mods.ctrl || prefix_mods_.ctrl;
  }

  switch (event.kind) {
    case Event::Kind::word:
      emit_word(static_cast<std::uint16_t>(event.value));
      break;
    case Event::Kind::function:
      emit_word(function_key_word(event.value, event.mods));
      break;
    case Event::Kind::named:
      emit_word(named_key_word(static_cast<NamedKey>(event.value), event.mods));
      break;
    case Event::Kind::character: {
      auto ch = static_cast<std::uint8_t>(event.value);
      Modifiers mods = event.mods;
      if (mods.shift && !mods.ctrl && !mods.alt && std::islower(ch)) {
        // CSI u may send the unshifted letter with the Shift flag: 97 ; 2 is 'a' with Shift and
        // becomes 'A'.
        ch = static_cast<std::uint8_t>(std::toupper(ch));
      }
      if (mods.ctrl && ch < 0x20 && ch != '\r' && ch != '\t' && ch != 0x1B && ch != '\b') {
        // Enter, Tab, Esc and Backspace keep the flag, since they are keys of their own that can
        // be held with Ctrl; 01h already is Ctrl-A.
        mods.ctrl = false;  // already a control character
      }
      emit_word(character_key_word(ch, mods));
      break;
    }
  }
}

void TerminalKeyDecoder::emit_word(std::uint16_t word) {
  // Zero stands for a key without a word and is not queued.
  if (word != 0) keys_.push_back(word);
}

}  // namespace pc
