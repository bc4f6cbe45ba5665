#pragma once
// The window front-end (SDL2): the PC screen in its bitmap font and colours,
// scaled to the window with the monitor's 4:3 aspect; F12 saves a screenshot.

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/display/display.hpp"
#include "pc/display/four_by_three.hpp"
#include "pc/display/psf_font.hpp"
#include "pc/display/window/sdl_key_input.hpp"
#include "pc/display/window/sdl_library.hpp"
#include "pc/video/render.hpp"

namespace pc {

class WindowDisplay final : public Display {
 public:
  static constexpr SDL_Scancode screenshot_key = SDL_SCANCODE_F12;

  // Throws std::runtime_error when SDL or the font cannot be set up.
  WindowDisplay(const std::string& title, PsfFont font);
  ~WindowDisplay() override;
  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;

  void present(const Video& video) override;
  void pump(Keyboard& keyboard) override;
  void wait(int timeout_ms, Waker& waker) override;
  [[nodiscard]] bool closed() const override { return closed_; }
  // The window is the PC's screen: what the program prints to a terminal shows there.
  [[nodiscard]] bool owns_standard_streams() const override { return true; }

  // What the window shows now (for tests and screenshots of the output).
  RgbImage read_back() const;
  // Saves the current frame as screenshot-<time>.png in the current directory and
  // says so in the title bar; the name, or empty when it could not be written.
  std::string save_screenshot();

 private:
  [[nodiscard]] bool blink_on() const;
  void draw(bool force);

  const SdlLibrary& sdl_;
  PsfFont font_;
  std::string title_;
  SdlKeyInput key_input_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0, texture_height_ = 0;
  std::uint32_t wake_event_ = 0;
  Waker* hooked_waker_ = nullptr;
  const Video* last_video_ = nullptr;
  RgbImage frame_;
  std::vector<std::uint8_t> shown_signature_;  // of the screen frame_ shows
  bool last_blink_ = true;
  bool closed_ = false;
  bool needs_redraw_ = true;
};

}  // namespace pc
