/*
 * Translates between the PC's code page 437 and Unicode, and writes code points as UTF-8. Two
 * tables cover the lowest 32 and the upper 128 bytes, 7Fh is a case of its own, and the remaining
 * bytes equal their ASCII code points. The reverse table is built from the same two tables at
 * compile time, so a change to them reaches both directions, whereas the value for 7Fh is written
 * out in each.
 */
#include "pc/display/cp437.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace pc {
namespace {

// These are the shapes the PC draws for the control codes, not their effects: 0Ah becomes U+25D9,
// not a line feed.
constexpr std::array<char16_t, 32> low_glyphs = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};

// Indexed by byte minus 128, so the order matters: 82h is entry 2, U+00E9.
constexpr std::array<char16_t, 128> high_glyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// (code point, byte) for every byte but 0, sorted by code point.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 255> make_reverse() {
  std::array<std::pair<char32_t, std::uint8_t>, 255> table{};
  // Starts at 1 because byte 0 shows the same blank as 20h; leaving it out makes a blank translate
  // back to 20h.
  for (int b = 1; b < 256; ++b) {
    char32_t cp = 0;
    if (b < 32) {
      cp = low_glyphs[static_cast<std::size_t>(b)];
    } else if (b == 0x7F) {
      cp = 0x2302;
    } else if (b < 128) {
      cp = static_cast<char32_t>(b);
    } else {
      cp = high_glyphs[static_cast<std::size_t>(b - 128)];
    }
    table[static_cast<std::size_t>(b - 1)] = {cp, static_cast<std::uint8_t>(b)};
  }
  // Pairs compare by code point first, the order the binary search in unicode_to_cp437 depends on.
  std::sort(table.begin(), table.end());
  return table;
}

constexpr auto reverse_table = make_reverse();

}  // namespace

char32_t cp437_to_unicode(std::uint8_t ch) {
  if (ch < 32) return low_glyphs[ch];
  if (ch == 0x7F) return 0x2302;
  if (ch < 128) return ch;
  return high_glyphs[static_cast<std::size_t>(ch - 128)];
}

std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point) {
  // The key's byte 0 is lower than any stored byte, so the search cannot step past an entry with
  // this code point. It may stop at a larger code point, hence the test that follows: U+000A has
  // no entry and gives nullopt.
  const auto it = std::lower_bound(reverse_table.begin(), reverse_table.end(),
                                   std::pair<char32_t, std::uint8_t>{code_point, 0});
  if (it == reverse_table.end() || it->first != code_point) return std::nullopt;
  return it->second;
}

void append_utf8(std::string& out, char32_t cp) {
  // The first byte's high bits tell the length and each further byte carries six bits: U+2502
  // becomes E2 94 82. Nothing is rejected here, so the caller must pass a valid code point.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace pc
