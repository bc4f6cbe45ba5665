#pragma once
// SDL key events to BIOS keystroke words. SDL scancodes are USB HID usage
// codes; the layout's character comes from the keycode and the modifiers.

#include <SDL2/SDL_keyboard.h>

#include <cstdint>

namespace pc {

// The keystroke word of a key press, or 0 when the PC has no such key.
std::uint16_t sdl_key_word(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers);

}  // namespace pc
