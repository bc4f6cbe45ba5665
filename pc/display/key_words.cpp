/*
 * Packs a key and its modifiers into a 16-bit keystroke word, scan code in the high byte and
 * character in the low one. Function keys go by number, cursor-block keys through a table, and
 * other keys by the character they give. Alt is looked at before Ctrl, and Ctrl before Shift.
 * Nothing is kept between calls, and 0 stands for a combination without a word.
 */
#include "pc/display/key_words.hpp"

#include <array>
#include <cctype>

#include "pc/keyboard/keyboard.hpp"

namespace pc {
namespace {

// Rows of the table below must stand in the order of NamedKey, since named_key_word() uses the
// key's value as the index.
struct NamedCodes {
  ScanCode plain, ctrl, alt;
};

// Indexed by NamedKey. Shift gives the plain code; Alt with the keypad's centre
// gives no word (ScanCode{} is 0).
constexpr std::array<NamedCodes, 11> named_codes = {{
    {ScanCode::home, ScanCode::ctrl_home, ScanCode::alt_home},
    {ScanCode::up, ScanCode::ctrl_up, ScanCode::alt_up},
    {ScanCode::page_up, ScanCode::ctrl_page_up, ScanCode::alt_page_up},
    {ScanCode::left, ScanCode::ctrl_left, ScanCode::alt_left},
    {ScanCode::centre, ScanCode::ctrl_centre, ScanCode{}},
    {ScanCode::right, ScanCode::ctrl_right, ScanCode::alt_right},
    {ScanCode::end, ScanCode::ctrl_end, ScanCode::alt_end},
    {ScanCode::down, ScanCode::ctrl_down, ScanCode::alt_down},
    {ScanCode::page_down, ScanCode::ctrl_page_down, ScanCode::alt_page_down},
    {ScanCode::insert, ScanCode::ctrl_insert, ScanCode::alt_insert},
    {ScanCode::del, ScanCode::ctrl_del, ScanCode::alt_del},
}};

}  // namespace

Modifiers modifiers_from_parameter(int parameter) {
  // The parameter is one more than the bits: 6 gives 5, Shift and Ctrl; 0 and 1 both give no
  // modifier.
  const int bits = parameter > 1 ? parameter - 1 : 0;
  // Bit 3 is Meta, which terminals send for the Alt key when asked to.
  return Modifiers{(bits & 1) != 0, (bits & 2) != 0 || (bits & 8) != 0, (bits & 4) != 0};
}

std::uint16_t function_key_word(int n, Modifiers mods) {
  return key::function_key(n, mods.shift, mods.ctrl, mods.alt);
}

std::uint16_t named_key_word(NamedKey key, Modifiers mods) {
  const NamedCodes& codes = named_codes[static_cast<std::size_t>(key)];
  return keystroke_word(mods.alt ? codes.alt : mods.ctrl ? codes.ctrl : codes.plain);
}

std::uint16_t character_key_word(std::uint8_t ch, Modifiers mods) {
  if (mods.alt) {
    switch (ch) {
      case 0x1B:
        return keystroke_word(ScanCode::esc);
      case '\r':
        return keystroke_word(ScanCode::enter);
      case '\b':
      case 0x7F:
        return keystroke_word(ScanCode::backspace);
      case '\t':
        return keystroke_word(ScanCode::alt_tab);
      case '-':
        return keystroke_word(ScanCode::alt_minus);
      case '=':
        return keystroke_word(ScanCode::alt_equals);
      default:
        break;
    }
    // Keys without a case above: first what key::alt_key() knows, then the character's own key
    // with character 0. The range check makes control bytes and CP437 characters give 0.
    if (const std::uint16_t w = key::alt_key(static_cast<char>(ch)); w != 0) return w;
    const std::uint8_t scan = scan_code_for_char(ch);
    return scan != 0 && ch >= 0x20 && ch < 0x7F ? keystroke_word(scan, 0) : 0;
  }
  if (mods.ctrl) {
    // Both cases of a letter give one control character: 'C' becomes 63h, and 63h & 1Fh is 03h.
    if (std::isalpha(ch))
      return keystroke_for_char(static_cast<std::uint8_t>(std::tolower(ch) & 0x1F));
    switch (ch) {
      case '\r':
        return keystroke_word(ScanCode::enter, 0x0A);
      case '\b':
      case 0x7F:
        return keystroke_word(ScanCode::backspace, 0x7F);
      case '\t':
        return keystroke_word(ScanCode::ctrl_tab);
      case 0x1B:
        return keystroke_word(ScanCode::esc, 0x1B);
      case '[':
        return keystroke_word(ScanCode::left_bracket, 0x1B);
      case ']':
        return keystroke_word(ScanCode::right_bracket, 0x1D);
      case '\\':
        return keystroke_word(ScanCode::backslash, 0x1C);
      case '@':
      case '2':
      case ' ':
        // The character is 0 but the scan code is not, so the word differs from the 0 that means
        // no such key.
        return keystroke_word(ScanCode::digit_2, 0x00);
      case '^':
      case '6':
        return keystroke_word(ScanCode::digit_6, 0x1E);
      case '_':
      case '-':
        return keystroke_word(ScanCode::minus, 0x1F);
      default:
        return 0;
    }
  }
  // Shift matters for Tab alone: other characters arrive shifted already.
  if (mods.shift && ch == '\t') return keystroke_word(ScanCode::tab);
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
    // A terminal sends these Ctrl combinations as bare control bytes, so they can arrive without
    // mods.ctrl; they give the same words as the Ctrl branch above.
    case 0x00:
      return keystroke_word(ScanCode::digit_2, 0x00);  // Ctrl-@ (Ctrl-2)
    case 0x1C:
      return keystroke_word(ScanCode::backslash, 0x1C);  // Ctrl-backslash
    case 0x1D:
      return keystroke_word(ScanCode::right_bracket, 0x1D);  // Ctrl-]
    case 0x1E:
      return keystroke_word(ScanCode::digit_6, 0x1E);  // Ctrl-^ (Ctrl-6)
    case 0x1F:
      return keystroke_word(ScanCode::minus, 0x1F);  // Ctrl-_ (Ctrl-minus)
    default:
      break;
  }
  // 7Fh was taken as Backspace above, so 80h and up are left for the last line: 84h gives 0084h.
  if (ch < 0x7F) return keystroke_for_char(ch);  // a Ctrl-letter or a printable character
  return keystroke_word(0, ch);                  // a CP437 character without a key of its own
}

}  // namespace pc
