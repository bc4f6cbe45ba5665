/*
 * Translates one SDL key press into a keystroke word by trying a fixed sequence of matches, and
 * gives 0 when none fits. Scan codes are tried first: function keys, the cursor block, the keypad,
 * then Enter, Escape, Backspace and Tab. What remains is read from the keycode as a character. The
 * tables are constant and no state is kept between calls, so the result depends on the arguments
 * alone.
 */
#include "pc/display/window/sdl_keys.hpp"

#include <cctype>
#include <cstring>

#include "pc/display/cp437.hpp"
#include "pc/display/key_words.hpp"
#include "pc/keyboard/keyboard.hpp"

namespace pc {
namespace {

// The two strings pair up by position, 21 characters each, so a change to one needs the same
// change in the other: '2' at index 1 becomes '@'.
constexpr const char* us_plain = "1234567890-=[]\\;',./`";
constexpr const char* us_shifted = "!@#$%^&*()_+{}|:\"<>?~";

// The cursor block: one named key a scan code.
struct CursorKey {
  SDL_Scancode scancode;
  NamedKey named;
};
constexpr CursorKey cursor_keys[] = {
    {SDL_SCANCODE_HOME, NamedKey::home},      {SDL_SCANCODE_UP, NamedKey::up},
    {SDL_SCANCODE_PAGEUP, NamedKey::page_up}, {SDL_SCANCODE_LEFT, NamedKey::left},
    {SDL_SCANCODE_RIGHT, NamedKey::right},    {SDL_SCANCODE_END, NamedKey::end},
    {SDL_SCANCODE_DOWN, NamedKey::down},      {SDL_SCANCODE_PAGEDOWN, NamedKey::page_down},
    {SDL_SCANCODE_INSERT, NamedKey::insert},  {SDL_SCANCODE_DELETE, NamedKey::del},
};

// Keypad keys: the cursor key with NumLock off, the digit with its keypad scan code on.
struct KeypadKey {
  SDL_Scancode scancode;
  NamedKey named;
  ScanCode scan;
  char digit;
};
constexpr KeypadKey keypad[] = {
    {SDL_SCANCODE_KP_7, NamedKey::home, ScanCode::home, '7'},
    {SDL_SCANCODE_KP_8, NamedKey::up, ScanCode::up, '8'},
    {SDL_SCANCODE_KP_9, NamedKey::page_up, ScanCode::page_up, '9'},
    {SDL_SCANCODE_KP_4, NamedKey::left, ScanCode::left, '4'},
    {SDL_SCANCODE_KP_5, NamedKey::centre, ScanCode::centre, '5'},
    {SDL_SCANCODE_KP_6, NamedKey::right, ScanCode::right, '6'},
    {SDL_SCANCODE_KP_1, NamedKey::end, ScanCode::end, '1'},
    {SDL_SCANCODE_KP_2, NamedKey::down, ScanCode::down, '2'},
    {SDL_SCANCODE_KP_3, NamedKey::page_down, ScanCode::page_down, '3'},
    {SDL_SCANCODE_KP_0, NamedKey::insert, ScanCode::insert, '0'},
    {SDL_SCANCODE_KP_PERIOD, NamedKey::del, ScanCode::del, '.'},
};

}  // namespace

std::uint16_t sdl_key_word(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers) {
  // The KMOD masks cover the left and right keys alike, so Right Alt counts as Alt here;
  // SdlKeyInput::flush_right_alt relies on that.
  const Modifiers mods{(modifiers & KMOD_SHIFT) != 0, (modifiers & KMOD_ALT) != 0,
                       (modifiers & KMOD_CTRL) != 0};
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
    return function_key_word(scancode - SDL_SCANCODE_F1 + 1, mods);
  }
  for (const CursorKey& k : cursor_keys) {
    if (k.scancode == scancode) return named_key_word(k.named, mods);
  }
  for (const KeypadKey& k : keypad) {
    if (k.scancode != scancode) continue;
    // Shift overrides NumLock, but does not produce digits when NumLock is off. Keypad 7 gives '7'
    // with NumLock alone, and Home with NumLock and Shift.
    const bool numbers = (modifiers & KMOD_NUM) != 0 && !mods.shift;
    if (numbers && !mods.alt && !mods.ctrl)
      return keystroke_word(k.scan, static_cast<std::uint8_t>(k.digit));
    return named_key_word(k.named, mods);
  }
  switch (scancode) {
    case SDL_SCANCODE_KP_ENTER:
      return character_key_word('\r', mods);
    case SDL_SCANCODE_KP_DIVIDE:
      // The slash shares the main key's scan code, while star, minus and plus have keypad codes of
      // their own. With a modifier held these four give no word.
      return mods.any() ? 0 : keystroke_word(ScanCode::slash, '/');
    case SDL_SCANCODE_KP_MULTIPLY:
      return mods.any() ? 0 : keystroke_word(ScanCode::keypad_star, '*');
    case SDL_SCANCODE_KP_MINUS:
      return mods.any() ? 0 : keystroke_word(ScanCode::keypad_minus, '-');
    case SDL_SCANCODE_KP_PLUS:
      return mods.any() ? 0 : keystroke_word(ScanCode::keypad_plus, '+');
    case SDL_SCANCODE_RETURN:
      return character_key_word('\r', mods);
    case SDL_SCANCODE_ESCAPE:
      return character_key_word(0x1B, mods);
    case SDL_SCANCODE_BACKSPACE:
      return character_key_word('\b', mods);
    case SDL_SCANCODE_TAB:
      return character_key_word('\t', mods);
    default:
      break;
  }
  // SDLK_UNKNOWN is 0, so a key the layout does not name ends here.
  if (keycode <= 0) return 0;
  if (keycode < 0x80) {
    auto ch = static_cast<std::uint8_t>(keycode);
    if (ch < 0x20 || ch == 0x7F) return 0;
    if (std::isalpha(ch)) {
      const bool caps = (modifiers & KMOD_CAPS) != 0;
      // Shift and Caps Lock cancel each other for letters: 'a' becomes 'A' with either one, and
      // stays 'a' with both.
      if (mods.shift != caps) ch = static_cast<std::uint8_t>(std::toupper(ch));
    } else if (mods.shift) {
      if (const char* p = std::strchr(us_plain, ch); p != nullptr && ch != 0) {
        ch = static_cast<std::uint8_t>(us_shifted[p - us_plain]);
      }
    }
    Modifiers rest = mods;
    rest.shift = false;  // already in the character
    return character_key_word(ch, rest);
  }
  // Beyond ASCII only an unmodified character counts, with scan code 0: keycode 0xE4 (a-umlaut)
  // becomes CP437 0x84.
  if (mods.ctrl || mods.alt) return 0;
  const auto ch = unicode_to_cp437(static_cast<char32_t>(keycode));
  return ch ? keystroke_word(0, *ch) : 0;
}

}  // namespace pc
