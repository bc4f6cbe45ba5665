#pragma once
// Turns SDL key and text-input events into keystroke words. Characters come
// from text input, so the keyboard layout's Shift and AltGr characters arrive as
// typed (AltGr-Q on a German keyboard is '@', not Alt-Q); keys without a
// character, and keys with Ctrl or Alt, come from the key events.

#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace pc {

class SdlKeyInput {
 public:
  void key_down(const SDL_Keysym& key, std::vector<std::uint16_t>& words);
  void key_up(const SDL_Keysym& key, std::vector<std::uint16_t>& words);
  // The UTF-8 text of one text-input event.
  void text(const char* utf8, std::vector<std::uint16_t>& words);

 private:
  void flush_right_alt(std::vector<std::uint16_t>& words);

  // A press that gives a key word also gives text on some keys (keypad digits,
  // Alt-letters): that text is not typed twice.
  bool swallow_text_ = false;
  // Right Alt with a character key: AltGr where the layout has one (its text
  // follows), else Alt, decided by the text that does or does not come.
  std::optional<SDL_Keysym> right_alt_;
};

}  // namespace pc
