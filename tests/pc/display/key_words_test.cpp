/*
 * Compares the 16-bit words for keys pressed with Ctrl, Alt or Shift with tables written out by
 * hand. The high byte is the scan code or extended code and the low byte the character, 0 where
 * the key gives none. Named keys and characters go through separate functions, so each has its own
 * table.
 */
#include "pc/display/key_words.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace pc {
namespace {

constexpr Modifiers ctrl{.ctrl = true};
constexpr Modifiers alt{.alt = true};
constexpr Modifiers shift{.shift = true};

// The enhanced keyboard's words for the cursor block with Ctrl and Alt, written
// out as the PC gives them.
TEST(KeyWords, TheCursorBlockWithCtrlAndAlt) {
  struct Case {
    NamedKey key;
    Modifiers mods;
    std::uint16_t word;
  };
  // Shift leaves Home's word as it is, while Ctrl and Alt each give another. Alt with the centre
  // key expects 0, a combination without a word.
  const Case cases[] = {
      {NamedKey::home, {}, 0x4700},        {NamedKey::home, shift, 0x4700},
      {NamedKey::home, ctrl, 0x7700},      {NamedKey::home, alt, 0x9700},
      {NamedKey::up, ctrl, 0x8D00},        {NamedKey::up, alt, 0x9800},
      {NamedKey::page_up, ctrl, 0x8400},   {NamedKey::page_up, alt, 0x9900},
      {NamedKey::left, ctrl, 0x7300},      {NamedKey::left, alt, 0x9B00},
      {NamedKey::centre, ctrl, 0x8F00},    {NamedKey::centre, alt, 0x0000},
      {NamedKey::right, ctrl, 0x7400},     {NamedKey::right, alt, 0x9D00},
      {NamedKey::end, ctrl, 0x7500},       {NamedKey::end, alt, 0x9F00},
      {NamedKey::down, ctrl, 0x9100},      {NamedKey::down, alt, 0xA000},
      {NamedKey::page_down, ctrl, 0x7600}, {NamedKey::page_down, alt, 0xA100},
      {NamedKey::insert, ctrl, 0x9200},    {NamedKey::insert, alt, 0xA200},
      {NamedKey::del, ctrl, 0x9300},       {NamedKey::del, alt, 0xA300},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(named_key_word(c.key, c.mods), c.word)
        << static_cast<int>(c.key) << " ctrl " << c.mods.ctrl << " alt " << c.mods.alt;
  }
}

TEST(KeyWords, CharactersWithCtrlAndAlt) {
  struct Case {
    std::uint8_t ch;
    Modifiers mods;
    std::uint16_t word;
  };
  // Ctrl-[ and Ctrl-Escape share the character 1B and differ only in the high byte, 1A against 01.
  // The last two rows pass bare control characters: 00 gets the word of Ctrl-2 and 1F that of
  // Ctrl-minus, the keys that produce them.
  const Case cases[] = {
      {'\t', alt, 0xA500},  {'\t', ctrl, 0x9400}, {'\t', shift, 0x0F00}, {'-', alt, 0x8200},
      {'=', alt, 0x8300},   {0x1B, alt, 0x0100},  {'\r', alt, 0x1C00},   {'\b', alt, 0x0E00},
      {'\r', ctrl, 0x1C0A}, {'\b', ctrl, 0x0E7F}, {0x1B, ctrl, 0x011B},  {'[', ctrl, 0x1A1B},
      {']', ctrl, 0x1B1D},  {'\\', ctrl, 0x2B1C}, {'2', ctrl, 0x0300},   {'6', ctrl, 0x071E},
      {'-', ctrl, 0x0C1F},  {0x00, {}, 0x0300},   {0x1F, {}, 0x0C1F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(character_key_word(c.ch, c.mods), c.word)
        << static_cast<int>(c.ch) << " ctrl " << c.mods.ctrl << " alt " << c.mods.alt;
  }
}

}  // namespace
}  // namespace pc
