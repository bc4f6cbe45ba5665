#pragma once
// The PC character set (code page 437) and Unicode, both ways.

#include <cstdint>
#include <optional>
#include <string>

namespace pc {

// The glyph a PC shows for byte ch; 0 shows as a space, 01h-1Fh and 7Fh are the
// PC's graphic glyphs, never control characters.
char32_t cp437_to_unicode(std::uint8_t ch);
// The byte whose glyph is code_point, if the PC has one (00h is never returned).
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point);
// Appends code_point as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace pc
