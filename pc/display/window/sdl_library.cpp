#include "pc/display/window/sdl_library.hpp"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace pc {

namespace {

// The run-time name Debian's libsdl2-2.0-0 installs, which the headers belong to.
constexpr const char* sdl_soname = "libSDL2-2.0.so.0";

SdlLibrary open_sdl() {
  // Kept open for the program's life: SDL keeps threads and atexit state of its own.
  void* handle = dlopen(sdl_soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    throw std::runtime_error(std::string("cannot load SDL2 (") + sdl_soname +
                             "): " + (why != nullptr ? why : "not found"));
  }
  SdlLibrary sdl;
#define PC_SDL_LOOKUP(name)                                                                    \
  sdl.name = reinterpret_cast<decltype(sdl.name)>(dlsym(handle, "SDL_" #name));                \
  if (sdl.name == nullptr) {                                                                   \
    dlclose(handle);                                                                           \
    throw std::runtime_error(std::string("SDL2 has no SDL_") + #name + ": too old a version"); \
  }
  PC_SDL_FUNCTIONS(PC_SDL_LOOKUP)
#undef PC_SDL_LOOKUP
  return sdl;
}

}  // namespace

const SdlLibrary& sdl_library() {
  static const SdlLibrary sdl = open_sdl();
  return sdl;
}

}  // namespace pc
