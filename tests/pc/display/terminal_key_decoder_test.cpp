#include "pc/display/terminal_key_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pc {
namespace {

std::string hex(const std::vector<std::uint16_t>& words) {
  std::string out;
  for (const auto w : words) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X ", w);
    out += buf;
  }
  return out;
}

std::string printable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == 0x1B) {
      out += "ESC ";
    } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%02X>", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// All bytes arrive at once, as a terminal writes one key; the input then ends.
std::vector<std::uint16_t> decode(const std::string& bytes) {
  TerminalKeyDecoder decoder;
  decoder.feed(bytes, 1000);
  decoder.finish();
  return decoder.take_keys();
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<std::uint16_t> words;
};

TEST(TerminalKeyDecoder, KeySequencesOfTheCommonTerminals) {
  const std::vector<Case> cases = {
      // Function keys: xterm, VTE and tmux forms, then the Linux console's.
      {"F1 (SS3)", "\x1bOP", {0x3B00}},
      {"F4 (SS3)", "\x1bOS", {0x3E00}},
      {"F5", "\x1b[15~", {0x3F00}},
      {"F6", "\x1b[17~", {0x4000}},
      {"F10", "\x1b[21~", {0x4400}},
      {"F11", "\x1b[23~", {0x8500}},
      {"F12", "\x1b[24~", {0x8600}},
      {"Linux F1", "\x1b[[A", {0x3B00}},
      {"Linux F5", "\x1b[[E", {0x3F00}},
      {"Shift-F1", "\x1b[1;2P", {0x5400}},
      {"Shift-F5", "\x1b[15;2~", {0x5800}},
      {"Linux Shift-F1", "\x1b[25~", {0x5400}},
      {"Ctrl-F5", "\x1b[15;5~", {0x6200}},
      {"Ctrl-F10", "\x1b[21;5~", {0x6700}},
      {"Alt-F1", "\x1b[1;3P", {0x6800}},
      {"Alt-F10", "\x1b[21;3~", {0x7100}},
      {"old Konsole Ctrl-F1", "\x1bO5P", {0x5E00}},
      {"Shift-F12", "\x1b[24;2~", {0x8800}},
      // Cursor block.
      {"Home xterm", "\x1b[H", {0x4700}},
      {"End xterm", "\x1b[F", {0x4F00}},
      {"Home cursor-key mode", "\x1bOH", {0x4700}},
      {"Home tmux", "\x1b[1~", {0x4700}},
      {"End tmux", "\x1b[4~", {0x4F00}},
      {"Ctrl-Home", "\x1b[1;5H", {0x7700}},
      {"Ctrl-End", "\x1b[1;5F", {0x7500}},
      {"Ctrl-End tmux", "\x1b[4;5~", {0x7500}},
      {"PgUp", "\x1b[5~", {0x4900}},
      {"PgDn", "\x1b[6~", {0x5100}},
      {"Ins", "\x1b[2~", {0x5200}},
      {"Del", "\x1b[3~", {0x5300}},
      {"Ctrl-PgUp", "\x1b[5;5~", {0x8400}},
      {"Up", "\x1b[A", {0x4800}},
      {"Down", "\x1b[B", {0x5000}},
      {"Right", "\x1b[C", {0x4D00}},
      {"Left", "\x1b[D", {0x4B00}},
      {"Up cursor-key mode", "\x1bOA", {0x4800}},
      {"Ctrl-Left", "\x1b[1;5D", {0x7300}},
      {"Ctrl-Right", "\x1b[1;5C", {0x7400}},
      // Alt and Ctrl with characters.
      {"Alt-x", "\x1bx", {0x2D00}},
      {"Alt-Q", "\x1bq", {0x1000}},
      {"Alt-H capital", "\x1bH", {0x2300}},
      {"Alt-1",
       "\x1b"
       "1",
       {0x7800}},
      {"Ctrl-A", "\x01", {0x1E01}},
      {"Ctrl-C", "\x03", {0x2E03}},
      {"Ctrl-S", "\x13", {0x1F13}},
      {"Ctrl-Q", "\x11", {0x1011}},
      {"Enter", "\r", {0x1C0D}},
      {"Backspace 7F", "\x7f", {0x0E08}},
      {"Backspace 08", "\b", {0x0E08}},
      {"Tab", "\t", {0x0F09}},
      {"Shift-Tab", "\x1b[Z", {0x0F00}},
      {"Ctrl-@", std::string(1, '\0'), {0x0300}},
      // Ordinary characters carry their US key's scan code.
      {"digits", "10", {0x0231, 0x0B30}},
      {"letters", "aZ", {0x1E61, 0x2C5A}},
      {"space", " ", {0x3920}},
      // modifyOtherKeys level 1 and CSI u.
      {"Ctrl-Enter modifyOtherKeys", "\x1b[27;5;13~", {0x1C0A}},
      {"Ctrl-Enter CSI u", "\x1b[13;5u", {0x1C0A}},
      {"Esc CSI u", "\x1b[27u", {0x011B}},
      {"Ctrl-c CSI u", "\x1b[99;5u", {0x2E03}},
      {"Alt-x CSI u", "\x1b[120;3u", {0x2D00}},
      // The kitty protocol's keypad codes: keypad scan codes, not the main row's.
      {"kitty keypad 7", "\x1b[57406u", {0x4737}},
      {"kitty keypad minus", "\x1b[57412u", {0x4A2D}},
      {"kitty keypad Enter", "\x1b[57414u", {0x1C0D}},
      {"kitty keypad Left", "\x1b[57417u", {0x4B00}},
      {"kitty keypad Ctrl-End", "\x1b[57424;5u", {0x7500}},
      // UTF-8 of characters the PC has becomes their CP437 byte; others are dropped.
      {"e acute", "\xc3\xa9", {0x0082}},
      {"block", "\xe2\x96\x88", {0x00DB}},
      {"no such character", "\xe2\x82\xac", {}},
      {"cut UTF-8 then a",
       "\xc3"
       "a",
       {0x1E61}},
      // Not keys: answers, focus, mouse; junk is dropped without losing what follows.
      {"focus in", "\x1b[I", {}},
      {"unknown final",
       "\x1b[99z"
       "a",
       {0x1E61}},
      {"overlong sequence", "\x1b[" + std::string(100, '1') + "~a", {0x1E61}},
      {"several keys", "\x1bOP\x1b[A\r", {0x3B00, 0x4800, 0x1C0D}},
      // ESC _ starts a terminal's answer only with G: else it is Alt-_ and a key.
      {"Alt-_ then a", "\x1b_a", {0x0C00, 0x1E61}},
      {"Alt-_ then Esc", "\x1b_\x1b", {0x0C00, 0x011B}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(decode(c.bytes)), hex(c.words)) << c.what << ": " << printable(c.bytes);
  }
}

TEST(TerminalKeyDecoder, PrefixReachesKeysTheTerminalKeeps) {
  const std::vector<Case> cases = {
      {"F1",
       "\x1d"
       "1",
       {0x3B00}},
      {"F10",
       "\x1d"
       "0",
       {0x4400}},
      {"F11, F12", "\x1d-\x1d=", {0x8500, 0x8600}},
      {"Shift-F1", "\x1d!", {0x5400}},
      {"Shift-F10", "\x1d)", {0x5D00}},
      {"Ctrl-F5",
       "\x1d"
       "c5",
       {0x6200}},
      {"Ctrl-F10",
       "\x1d"
       "c0",
       {0x6700}},
      {"Alt-F1",
       "\x1d"
       "a1",
       {0x6800}},
      {"Alt-F10",
       "\x1d"
       "a0",
       {0x7100}},
      {"Alt-x",
       "\x1d"
       "ax",
       {0x2D00}},
      {"Ctrl-End from a plain End",
       "\x1d"
       "c\x1b[4~",
       {0x7500}},
      {"Ctrl-Home",
       "\x1d"
       "c\x1b[H",
       {0x7700}},
      {"Shift-F3",
       "\x1d"
       "s3",
       {0x5600}},
      {"Ctrl-] itself", "\x1d\x1d", {0x1B1D}},
      {"Esc cancels", "\x1d\x1b", {}},
      {"unknown is ignored, next key is normal", "\x1dzq", {0x1071}},
      {"a plain key after the prefix passes", "\x1d\x1b[A", {0x4800}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(decode(c.bytes)), hex(c.words)) << c.what << ": " << printable(c.bytes);
  }
}

TEST(TerminalKeyDecoder, EscAloneIsDecidedByTime) {
  TerminalKeyDecoder d;
  d.feed(0x1B, 100);
  EXPECT_EQ(d.pending_ms(100), 40);
  d.expire(139);
  EXPECT_TRUE(d.take_keys().empty()) << "decided before 40 ms";
  EXPECT_EQ(d.pending_ms(130), 10);
  d.expire(140);
  EXPECT_EQ(hex(d.take_keys()), "011B ");
  EXPECT_EQ(d.pending_ms(200), -1);

  // Esc, then a key after the time-out: two keys, not Alt.
  d.feed(0x1B, 1000);
  d.feed('x', 1100);
  EXPECT_EQ(hex(d.take_keys()), "011B 2D78 ");

  // Esc and [ within the time, then nothing: Alt-[ after the time-out.
  d.feed(0x1B, 2000);
  d.feed('[', 2001);
  d.expire(2050);
  EXPECT_EQ(hex(d.take_keys()), "1A00 ");

  // Esc Esc: the first is a key at once, the second waits.
  d.feed("\x1b\x1b", 3000);
  EXPECT_EQ(hex(d.take_keys()), "011B ");
  d.expire(3040);
  EXPECT_EQ(hex(d.take_keys()), "011B ");

  // Esc pressed before a sequence that arrives later.
  d.feed(0x1B, 4000);
  d.feed("\x1b[A", 4100);
  EXPECT_EQ(hex(d.take_keys()), "011B 4800 ");

  // Alt-_ alone, decided by time: the keys after it are not swallowed.
  d.feed("\x1b_", 5000);
  EXPECT_EQ(d.pending_ms(5000), 40);
  d.expire(5040);
  d.feed('q', 6000);
  EXPECT_EQ(hex(d.take_keys()), "0C00 1071 ");

  // Alt-_ then G looks like the start of a terminal's answer; a pause ends it, so
  // the keys after it still arrive.
  d.feed("\x1b_G", 7000);
  d.feed('q', 8000);
  EXPECT_EQ(hex(d.take_keys()), "1071 ");
}

TEST(TerminalKeyDecoder, NotesTerminalAnswers) {
  TerminalKeyDecoder vte;
  vte.feed("\x1b[?65;1;9c", 0);
  EXPECT_TRUE(vte.reports().device_attributes);
  EXPECT_FALSE(vte.reports().sixel);
  EXPECT_FALSE(vte.reports().kitty_graphics);

  TerminalKeyDecoder vt340;
  vt340.feed("\x1b[?63;1;2;4;6;9;15;22c", 0);
  EXPECT_TRUE(vt340.reports().sixel);

  TerminalKeyDecoder kitty;
  kitty.feed(
      "\x1b_Gi=31;OK\x1b\\\x1b[?62;c"
      "a",
      0);
  EXPECT_TRUE(kitty.reports().kitty_graphics);
  EXPECT_EQ(hex(kitty.take_keys()), "1E61 ") << "answers are not keys";

  TerminalKeyDecoder cells;
  cells.feed("\x1b[6;13;6t", 0);
  EXPECT_EQ(cells.reports().cell_width, 6);
  EXPECT_EQ(cells.reports().cell_height, 13);
  EXPECT_TRUE(cells.take_keys().empty());

  TerminalKeyDecoder refused;
  refused.feed("\x1b_Gi=31;ENOTSUPPORTED:\x1b\\", 0);
  EXPECT_FALSE(refused.reports().kitty_graphics);
  EXPECT_TRUE(refused.take_keys().empty());
}

}  // namespace
}  // namespace pc
