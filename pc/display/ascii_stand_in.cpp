/*
 * Gives one printable ASCII character for each PC glyph, so text keeps its column widths, and
 * tells from the environment's locale whether UTF-8 can be used instead. The glyph tests run in
 * order and the first match wins.
 */
#include "pc/display/ascii_stand_in.hpp"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "pc/display/cp437.hpp"

namespace pc {

namespace {

// 80h-AFh: accented letters and signs, one ASCII stand-in each.
constexpr char high_letters[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?++24!<>";

}  // namespace

char ascii_stand_in(std::uint8_t glyph) {
  if (glyph >= 0x20 && glyph < 0x7F) return static_cast<char>(glyph);
  if (glyph == 0x00 || glyph == 0xFF) return ' ';
  if (glyph >= 0x80 && glyph <= 0xAF) return high_letters[glyph - 0x80];
  if (glyph >= 0xB0 && glyph <= 0xB2) return '#';  // shades
  if (glyph >= 0xDB && glyph <= 0xDF) return '#';  // blocks
  // BAh, C4h and CDh also lie within B4h-DAh, so the straight lines must be tested before the
  // corners or they would come out as +.
  if (glyph == 0xB3 || glyph == 0xBA) return '|';
  if (glyph == 0xC4 || glyph == 0xCD) return '-';
  if (glyph >= 0xB4 && glyph <= 0xDA) return '+';  // corners and joins
  if (glyph == 0x1E || glyph == 0x18) return '^';
  if (glyph == 0x1F || glyph == 0x19) return 'v';
  if (glyph == 0x10 || glyph == 0x1A) return '>';
  if (glyph == 0x11 || glyph == 0x1B) return '<';
  if (glyph == 0xF8 || glyph == 0x07 || glyph == 0x09 || glyph == 0xF9 || glyph == 0xFA) {
    return 'o';
  }
  return '?';
}

bool locale_is_utf8() {
  // A separate locale object leaves the locale of the process unchanged.
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;  // an unknown locale is C
  const char* codeset = nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset != nullptr &&
                    (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  // Freed only after the comparisons, because the codeset string may belong to the locale object.
  freelocale(locale);
  return utf8;
}

}  // namespace pc
