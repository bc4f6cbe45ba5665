/*
 * Plays short sequences of SDL key presses, releases and text events into an SdlKeyInput and
 * compares the BIOS words it appends. Order within a sequence matters, because a press may have to
 * wait for a later event before it is known what it typed. Each sequence starts with a new
 * SdlKeyInput and an empty word list, so a press left waiting in one cannot affect the next.
 */
#include "pc/display/window/sdl_key_input.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pc {
namespace {

// One SDL event: a key press, a release, or text input.
struct Step {
  enum { down, up, text } kind;
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  SDL_Keycode sym = 0;
  std::uint16_t mod = 0;
  // Only text steps use this. The pointer is not copied, so it has to point at something lasting,
  // such as a literal.
  const char* utf8 = "";
};
Step down(SDL_Scancode s, SDL_Keycode k, std::uint16_t mod = 0) {
  return {Step::down, s, k, mod, ""};
}
Step up(SDL_Scancode s, SDL_Keycode k, std::uint16_t mod = 0) {
  return {Step::up, s, k, mod, ""};
}
Step text(const char* utf8) {
  return {Step::text, SDL_SCANCODE_UNKNOWN, 0, 0, utf8};
}

// Makes a failed comparison readable: GoogleTest would print the words as decimals, while this
// gives "1E61 3062 ".
std::string hex(const std::vector<std::uint16_t>& words) {
  std::string out;
  for (const auto w : words) {
    // Four hex digits, a space and the terminating zero take 6 bytes, so any 16-bit word fits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X ", w);
    out += buf;
  }
  return out;
}

// A character key pressed without Ctrl or Alt types nothing itself; its text event does. The dead
// key case shows it: two presses give no word, then the text gives 0x0088 alone. The scan code
// belongs to the character, not to the key pressed: a quote from the German 2 key becomes 0x2822,
// with the 0x28 of the US quote key.
TEST(SdlKeyInput, CharactersComeFromTheLayoutsTextKeysFromKeyEvents) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::uint16_t> words;
  };
  // Left Alt gives its word at the press, and the text that follows is swallowed. Right Alt may be
  // AltGr, so its press waits. Text other than the key's own letter is typed as a character (Q,
  // then "@", gives 0x0340). The key's own text, the release or another key press settles it as an
  // Alt key, and in the last case the waiting word comes first: 0x2300, then 0x3B00. A character
  // outside the PC's set, such as the euro sign, yields no word.
  const std::vector<Case> cases = {
      {"a", {down(SDL_SCANCODE_A, 'a'), text("a")}, {0x1E61}},
      {"US Shift-1", {down(SDL_SCANCODE_1, '1', KMOD_LSHIFT), text("!")}, {0x0221}},
      {"German Shift-2 types a quote",
       {down(SDL_SCANCODE_2, '2', KMOD_LSHIFT), text("\"")},
       {0x2822}},
      {"German AltGr-Q types @, it is not Alt-Q",
       {down(SDL_SCANCODE_Q, 'q', KMOD_RALT), text("@"), up(SDL_SCANCODE_Q, 'q', KMOD_RALT)},
       {0x0340}},
      {"AltGr as its own modifier", {down(SDL_SCANCODE_Q, 'q', KMOD_MODE), text("@")}, {0x0340}},
      {"right Alt without AltGr, no text: Alt-X",
       {down(SDL_SCANCODE_X, 'x', KMOD_RALT), up(SDL_SCANCODE_X, 'x', KMOD_RALT)},
       {0x2D00}},
      {"right Alt without AltGr, the key's own text: Alt-X",
       {down(SDL_SCANCODE_X, 'x', KMOD_RALT), text("x"), up(SDL_SCANCODE_X, 'x', KMOD_RALT)},
       {0x2D00}},
      {"right Alt-H, then a key before the release",
       {down(SDL_SCANCODE_H, 'h', KMOD_RALT), down(SDL_SCANCODE_F1, SDLK_F1)},
       {0x2300, 0x3B00}},
      {"left Alt-x: its text is not typed as well",
       {down(SDL_SCANCODE_X, 'x', KMOD_LALT), text("x")},
       {0x2D00}},
      {"Ctrl-a", {down(SDL_SCANCODE_A, 'a', KMOD_LCTRL)}, {0x1E01}},
      {"the file keys: F3, F10, Ctrl-F5, Ctrl-F10, Alt-D, Alt-G",
       {down(SDL_SCANCODE_F3, SDLK_F3), down(SDL_SCANCODE_F10, SDLK_F10),
        down(SDL_SCANCODE_F5, SDLK_F5, KMOD_LCTRL), down(SDL_SCANCODE_F10, SDLK_F10, KMOD_RCTRL),
        down(SDL_SCANCODE_D, 'd', KMOD_LALT), text("d"), down(SDL_SCANCODE_G, 'g', KMOD_LALT)},
       {0x3D00, 0x4400, 0x6200, 0x6700, 0x2000, 0x2200}},
      {"the pix-mode keys: F1, Alt-F1, F2, F5, F8, F10, PgUp, PgDn and the arrows",
       {down(SDL_SCANCODE_F1, SDLK_F1), down(SDL_SCANCODE_F1, SDLK_F1, KMOD_LALT),
        down(SDL_SCANCODE_F2, SDLK_F2), down(SDL_SCANCODE_F5, SDLK_F5),
        down(SDL_SCANCODE_F8, SDLK_F8), down(SDL_SCANCODE_F10, SDLK_F10),
        down(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP), down(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN),
        down(SDL_SCANCODE_UP, SDLK_UP), down(SDL_SCANCODE_DOWN, SDLK_DOWN),
        down(SDL_SCANCODE_LEFT, SDLK_LEFT), down(SDL_SCANCODE_RIGHT, SDLK_RIGHT)},
       {0x3B00, 0x6800, 0x3C00, 0x3F00, 0x4200, 0x4400, 0x4900, 0x5100, 0x4800, 0x5000, 0x4B00,
        0x4D00}},
      {"the pix-mode Alt keys: C, D, L, P, S, T, X",
       {down(SDL_SCANCODE_C, 'c', KMOD_LALT), down(SDL_SCANCODE_D, 'd', KMOD_LALT),
        down(SDL_SCANCODE_L, 'l', KMOD_LALT), down(SDL_SCANCODE_P, 'p', KMOD_LALT),
        down(SDL_SCANCODE_S, 's', KMOD_LALT), down(SDL_SCANCODE_T, 't', KMOD_LALT),
        down(SDL_SCANCODE_X, 'x', KMOD_LALT)},
       {0x2E00, 0x2000, 0x2600, 0x1900, 0x1F00, 0x1400, 0x2D00}},
      {"Enter, Esc",
       {down(SDL_SCANCODE_RETURN, SDLK_RETURN), down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)},
       {0x1C0D, 0x011B}},
      {"keypad 1 with NumLock: its text is not typed as well",
       {down(SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_NUM), text("1")},
       {0x4F31}},
      {"a-umlaut of the layout", {down(SDL_SCANCODE_APOSTROPHE, 0xE4), text("\xc3\xa4")}, {0x0084}},
      {"dead key, then e",
       {down(SDL_SCANCODE_GRAVE, SDLK_CARET), down(SDL_SCANCODE_E, 'e'), text("\xc3\xaa")},
       {0x0088}},
      {"a character the PC lacks",
       {down(SDL_SCANCODE_E, 'e', KMOD_MODE), text("\xe2\x82\xac")},
       {}},
      {"text of two characters", {text("ab")}, {0x1E61, 0x3062}},
  };
  for (const Case& c : cases) {
    SdlKeyInput input;
    // Collects the words of the whole sequence, so a missing, doubled or misplaced word shows up
    // in the comparison.
    std::vector<std::uint16_t> words;
    for (const Step& s : c.steps) {
      // Zeroed first, so the fields a Step does not carry have a known value.
      SDL_Keysym key{};
      key.scancode = s.scancode;
      key.sym = s.sym;
      key.mod = s.mod;
      switch (s.kind) {
        case Step::down:
          input.key_down(key, words);
          break;
        case Step::up:
          input.key_up(key, words);
          break;
        case Step::text:
          input.text(s.utf8, words);
          break;
      }
    }
    EXPECT_EQ(hex(words), hex(c.words)) << c.what;
  }
}

}  // namespace
}  // namespace pc
