#pragma once
// The set-1 scan codes of a US PC keyboard that the programs name: the high byte
// of a keystroke word. An extended key (function keys, the cursor block, Alt with
// a letter) comes with character 0, so its scan code alone tells it apart; Alt
// with a letter gives the letter key's own scan code.

#include <cstdint>

namespace pc {

enum class ScanCode : std::uint8_t {
  esc = 0x01,
  digit_1 = 0x02,
  digit_2 = 0x03,
  digit_3 = 0x04,
  digit_4 = 0x05,
  digit_5 = 0x06,
  digit_6 = 0x07,
  digit_7 = 0x08,
  minus = 0x0C,
  equals = 0x0D,
  backspace = 0x0E,
  tab = 0x0F,
  // The letter keys, row by row.
  q = 0x10,
  w = 0x11,
  e = 0x12,
  r = 0x13,
  t = 0x14,
  y = 0x15,
  u = 0x16,
  i = 0x17,
  o = 0x18,
  p = 0x19,
  left_bracket = 0x1A,
  right_bracket = 0x1B,
  enter = 0x1C,
  a = 0x1E,
  s = 0x1F,
  d = 0x20,
  f = 0x21,
  g = 0x22,
  h = 0x23,
  j = 0x24,
  k = 0x25,
  l = 0x26,
  backslash = 0x2B,
  z = 0x2C,
  x = 0x2D,
  c = 0x2E,
  v = 0x2F,
  b = 0x30,
  n = 0x31,
  m = 0x32,
  slash = 0x35,  // also the keypad's /
  keypad_star = 0x37,
  space = 0x39,
  f1 = 0x3B,
  f2 = 0x3C,
  f3 = 0x3D,
  f4 = 0x3E,
  f5 = 0x3F,
  f6 = 0x40,
  f7 = 0x41,
  f8 = 0x42,
  f9 = 0x43,
  f10 = 0x44,
  home = 0x47,
  up = 0x48,
  page_up = 0x49,
  keypad_minus = 0x4A,
  left = 0x4B,
  centre = 0x4C,
  right = 0x4D,
  keypad_plus = 0x4E,
  end = 0x4F,
  down = 0x50,
  page_down = 0x51,
  insert = 0x52,
  del = 0x53,
  // F1-F10 with Shift, Ctrl and Alt run on from these.
  shift_f1 = 0x54,
  ctrl_f1 = 0x5E,
  ctrl_f5 = 0x62,
  ctrl_f10 = 0x67,
  alt_f1 = 0x68,
  ctrl_left = 0x73,
  ctrl_right = 0x74,
  ctrl_end = 0x75,
  ctrl_page_down = 0x76,
  ctrl_home = 0x77,
  // Alt with the main-keyboard digits 1-9 and 0.
  alt_digit_1 = 0x78,
  alt_digit_0 = 0x81,
  alt_minus = 0x82,
  alt_equals = 0x83,
  ctrl_page_up = 0x84,
  f11 = 0x85,
  f12 = 0x86,
  shift_f11 = 0x87,
  ctrl_f11 = 0x89,
  alt_f11 = 0x8B,
  // The cursor block and Tab with Ctrl and Alt, as the enhanced keyboard gives them.
  ctrl_up = 0x8D,
  ctrl_centre = 0x8F,
  ctrl_down = 0x91,
  ctrl_insert = 0x92,
  ctrl_del = 0x93,
  ctrl_tab = 0x94,
  alt_home = 0x97,
  alt_up = 0x98,
  alt_page_up = 0x99,
  alt_left = 0x9B,
  alt_right = 0x9D,
  alt_end = 0x9F,
  alt_down = 0xA0,
  alt_page_down = 0xA1,
  alt_insert = 0xA2,
  alt_del = 0xA3,
  alt_tab = 0xA5,
};

constexpr std::uint8_t scan_byte(ScanCode scan) {
  return static_cast<std::uint8_t>(scan);
}

// The keystroke word of a key giving character ch; an extended key gives 0.
constexpr std::uint16_t keystroke_word(ScanCode scan, std::uint8_t ch = 0) {
  return static_cast<std::uint16_t>(scan_byte(scan) << 8 | ch);
}

// The scan code that a function key, Alt-digit or other run of codes has n steps on.
constexpr ScanCode scan_after(ScanCode first, int n) {
  return static_cast<ScanCode>(scan_byte(first) + n);
}

}  // namespace pc
