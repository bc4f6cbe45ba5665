#pragma once
// Keystroke words of keys pressed with modifiers, shared by the terminal key
// decoder and the window's key mapping.

#include <cstdint>

namespace pc {

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  [[nodiscard]] bool any() const { return shift || alt || ctrl; }
};

// The xterm modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4 (Meta counts as Alt).
Modifiers modifiers_from_parameter(int parameter);

enum class NamedKey {
  home,
  up,
  page_up,
  left,
  centre,
  right,
  end,
  down,
  page_down,
  insert,
  del,
};

// F1-F12 (n 1-12) with modifiers; Alt wins over Ctrl, Ctrl over Shift, as on the PC.
std::uint16_t function_key_word(int n, Modifiers mods);
// A cursor-block key with modifiers (Ctrl-End 7500h, Alt-Home 9700h, ...).
std::uint16_t named_key_word(NamedKey key, Modifiers mods);
// A key that gives the character ch (as typed, shifted already) with Ctrl and Alt:
// Alt-x 2D00h, Ctrl-a 1E01h, Ctrl-Enter 1C0Ah, Alt-Backspace 0E00h. 0 when the PC
// has no such key.
std::uint16_t character_key_word(std::uint8_t ch, Modifiers mods);

}  // namespace pc
