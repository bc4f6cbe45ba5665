#include "pc/display/window/sdl_key_input.hpp"

#include <cctype>

#include "pc/display/cp437.hpp"
#include "pc/display/key_words.hpp"
#include "pc/display/window/sdl_keys.hpp"

namespace pc {
namespace {

// A key whose press types a character of the layout.
bool is_character_key(SDL_Keycode keycode) {
  return (keycode >= 0x20 && keycode < 0x7F) ||
         (keycode >= 0xA0 && (keycode & SDLK_SCANCODE_MASK) == 0);
}

// Decodes one code point of UTF-8 at p, moving p on; 0 for a broken sequence.
char32_t next_code_point(const unsigned char*& p) {
  const unsigned char lead = *p++;
  if (lead < 0x80) return lead;
  const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0) return 0;
  char32_t cp = lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if ((*p & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (*p++ & 0x3F);
  }
  return cp;
}

}  // namespace

void SdlKeyInput::flush_right_alt(std::vector<std::uint16_t>& words) {
  if (!right_alt_) return;
  if (const std::uint16_t w = sdl_key_word(right_alt_->scancode, right_alt_->sym, right_alt_->mod);
      w != 0) {
    words.push_back(w);
  }
  right_alt_.reset();
}

void SdlKeyInput::key_down(const SDL_Keysym& key, std::vector<std::uint16_t>& words) {
  flush_right_alt(words);
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool left_alt = (key.mod & KMOD_LALT) != 0;
  const bool right_alt = (key.mod & KMOD_RALT) != 0;
  if (is_character_key(key.sym) && !ctrl && !left_alt) {
    swallow_text_ = false;
    if (right_alt) right_alt_ = key;
    return;  // the text-input event brings the character
  }
  if (const std::uint16_t w = sdl_key_word(key.scancode, key.sym, key.mod); w != 0) {
    words.push_back(w);
  }
  swallow_text_ = true;
}

void SdlKeyInput::key_up(const SDL_Keysym& key, std::vector<std::uint16_t>& words) {
  // Right Alt and a key, and no text came: the layout has no AltGr there.
  if (right_alt_ && right_alt_->scancode == key.scancode) flush_right_alt(words);
}

void SdlKeyInput::text(const char* utf8, std::vector<std::uint16_t>& words) {
  if (swallow_text_) {
    swallow_text_ = false;
    return;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  bool first = true;
  while (*p != 0) {
    const char32_t cp = next_code_point(p);
    if (first && right_alt_) {
      // The key's own character: Right Alt is plain Alt on this layout.
      const auto own = static_cast<char32_t>(right_alt_->sym);
      const bool same_key =
          cp == own ||
          (own < 0x80 && cp < 0x80 && std::tolower(static_cast<int>(cp)) == static_cast<int>(own));
      if (same_key) {
        flush_right_alt(words);
        return;
      }
      right_alt_.reset();
    }
    first = false;
    std::uint16_t w = 0;
    if (cp >= 0x20 && cp < 0x7F) {
      w = character_key_word(static_cast<std::uint8_t>(cp), {});
    } else if (cp >= 0x80) {
      // A PC character without a key of its own: scan code 0.
      if (const auto ch = unicode_to_cp437(cp); ch && *ch >= 0x80) w = *ch;
    }
    if (w != 0) words.push_back(w);
  }
}

}  // namespace pc
