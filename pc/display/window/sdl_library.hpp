#pragma once
// SDL2's functions that the window front-end calls, found at run time: SDL and
// the libraries it pulls in (X11, Wayland, the GL stack) are mapped only by a
// program that opens a window, not by one on the terminal or headless.

#include <SDL2/SDL.h>

namespace pc {

// clang-format off
#define PC_SDL_FUNCTIONS(X) \
  X(InitSubSystem) \
  X(QuitSubSystem) \
  X(GetError) \
  X(GetCurrentVideoDriver) \
  X(SetHint) \
  X(CreateWindow) \
  X(DestroyWindow) \
  X(SetWindowTitle) \
  X(CreateRenderer) \
  X(DestroyRenderer) \
  X(GetRendererOutputSize) \
  X(CreateTexture) \
  X(DestroyTexture) \
  X(UpdateTexture) \
  X(SetRenderDrawColor) \
  X(RenderClear) \
  X(RenderCopy) \
  X(RenderPresent) \
  X(RenderReadPixels) \
  X(RegisterEvents) \
  X(StartTextInput) \
  X(PollEvent) \
  X(PushEvent) \
  X(WaitEventTimeout)
// clang-format on

struct SdlLibrary {
#define PC_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
  PC_SDL_FUNCTIONS(PC_SDL_POINTER)
#undef PC_SDL_POINTER
};

// Opens SDL2 on first use (any thread); throws std::runtime_error when it cannot.
const SdlLibrary& sdl_library();

}  // namespace pc
