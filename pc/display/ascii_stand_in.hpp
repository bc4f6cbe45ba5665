#pragma once
// For a terminal that cannot take UTF-8: the PC's glyphs as plain ASCII, box
// drawing as - | +, shades and blocks as #, letters with accents as the letter.

#include <cstdint>

namespace pc {

char ascii_stand_in(std::uint8_t glyph);

// Whether the locale of the environment (LC_ALL, LC_CTYPE, LANG) encodes text as UTF-8.
[[nodiscard]] bool locale_is_utf8();

}  // namespace pc
