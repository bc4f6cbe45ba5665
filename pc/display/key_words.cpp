/*
 * Computes the keystroke word, scan code in the high byte and character in the low byte, for a key
 * and its modifiers. Cursor keys come from a table, and characters from switches that settle the
 * special cases before the general rule. Alt is tested before Ctrl, so Alt wins when both are
 * held. A result of 0 means there is no keystroke, and the terminal decoder drops it.
 */
#include "pc/display/key_words.hpp"

#include <array>
#include <cctype>

#include "pc/keyboard/keyboard.hpp"

namespace pc {
namespace {

// The scan codes of one cursor key; the order of the table's rows must follow NamedKey, whose
// value is the index.
struct NamedCodes {
  std::uint8_t plain, ctrl, alt;
};

// Indexed by NamedKey. Shift gives the plain code.
constexpr std::array<NamedCodes, 11> named_codes = {{
    {0x47, 0x77, 0x97},  // home
    {0x48, 0x8D, 0x98},  // up
    {0x49, 0x84, 0x99},  // page up
    {0x4B, 0x73, 0x9B},  // left
    {0x4C, 0x8F, 0x00},  // centre (keypad 5)
    {0x4D, 0x74, 0x9D},  // right
    {0x4F, 0x75, 0x9F},  // end
    {0x50, 0x91, 0xA0},  // down
    {0x51, 0x76, 0xA1},  // page down
    {0x52, 0x92, 0xA2},  // insert
    {0x53, 0x93, 0xA3},  // delete
}};

}  // namespace

// Parameters 0 and 1 mean no modifiers. 6 leaves bits 5, which is Shift and Ctrl; 9 leaves 8,
// which counts as Alt.
Modifiers modifiers_from_parameter(int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  // Bit 3 is Meta, which terminals send for the Alt key when asked to.
  return Modifiers{(bits & 1) != 0, (bits & 2) != 0 || (bits & 8) != 0, (bits & 4) != 0};
}

std::uint16_t function_key_word(int n, Modifiers mods) {
  return key::function_key(n, mods.shift, mods.ctrl, mods.alt);
}

// The character byte is 0, which marks a key without a character: Ctrl-Left is 7300h.
std::uint16_t named_key_word(NamedKey key, Modifiers mods) {
  const NamedCodes& codes = named_codes[static_cast<std::size_t>(key)];
  const std::uint8_t scan = mods.alt ? codes.alt : mods.ctrl ? codes.ctrl : codes.plain;
  return keystroke_word(scan, 0);
}

std::uint16_t character_key_word(std::uint8_t ch, Modifiers mods) {
  if (mods.alt) {
    switch (ch) {
      case 0x1B:
        return keystroke_word(0x01, 0);
      case '\r':
        return keystroke_word(0x1C, 0);
      case '\b':
      case 0x7F:
        return keystroke_word(0x0E, 0);
      case '\t':
        return keystroke_word(0xA5, 0);
      case '-':
        return keystroke_word(0x82, 0);
      case '=':
        return keystroke_word(0x83, 0);
      default:
        break;
    }
    // Letters and the like come first; other printable characters fall back to their key's scan
    // code with no character.
    if (const std::uint16_t w = key::alt_key(static_cast<char>(ch)); w != 0) return w;
    const std::uint8_t scan = scan_code_for_char(ch);
    return scan != 0 && ch >= 0x20 && ch < 0x7F ? keystroke_word(scan, 0) : 0;
  }
  if (mods.ctrl) {
    // Either case gives the same control code: 'C' becomes 'c', 63h, and 63h & 1Fh is 03h.
    if (std::isalpha(ch))
      return keystroke_for_char(static_cast<std::uint8_t>(std::tolower(ch) & 0x1F));
    switch (ch) {
      case '\r':
        return keystroke_word(0x1C, 0x0A);
      case '\b':
      case 0x7F:
        return keystroke_word(0x0E, 0x7F);
      case '\t':
        return keystroke_word(0x94, 0);
      case 0x1B:
        return keystroke_word(0x01, 0x1B);
      case '[':
        return keystroke_word(0x1A, 0x1B);
      case ']':
        return keystroke_word(0x1B, 0x1D);
      case '\\':
        return keystroke_word(0x2B, 0x1C);
      case '@':
      // Space and 2 give the same word as Ctrl-@, whose character is 0, so the scan code 03h is
      // what keeps the word from being 0.
      case '2':
      case ' ':
        return keystroke_word(0x03, 0x00);
      case '^':
      case '6':
        return keystroke_word(0x07, 0x1E);
      case '_':
      case '-':
        return keystroke_word(0x0C, 0x1F);
      default:
        return 0;
    }
  }
  // Shift matters only for Tab here, since ch is already the shifted character.
  if (mods.shift && ch == '\t') return keystroke_word(0x0F, 0);
  switch (ch) {
    case 0x1B:
      return key::esc;
    case '\r':
      return key::enter;
    case '\b':
    case 0x7F:
      return key::backspace;
    case '\t':
      return key::tab;
    // A plain terminal sends these Ctrl combinations as bare control bytes without a modifier;
    // they give the same words as the Ctrl branch above.
    case 0x00:
      return keystroke_word(0x03, 0x00);  // Ctrl-@ (Ctrl-2)
    case 0x1C:
      return keystroke_word(0x2B, 0x1C);  // Ctrl-backslash
    case 0x1D:
      return keystroke_word(0x1B, 0x1D);  // Ctrl-]
    case 0x1E:
      return keystroke_word(0x07, 0x1E);  // Ctrl-^ (Ctrl-6)
    case 0x1F:
      return keystroke_word(0x0C, 0x1F);  // Ctrl-_ (Ctrl-minus)
    default:
      break;
  }
  if (ch < 0x7F) return keystroke_for_char(ch);  // a Ctrl-letter or a printable character
  return keystroke_word(0, ch);                  // a CP437 character without a key of its own
}

}  // namespace pc
