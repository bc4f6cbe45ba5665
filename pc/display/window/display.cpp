#include "pc/display/window/display.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "image/image_files.hpp"
#include "pc/clock/waker.hpp"
#include "pc/display/screen_image.hpp"
#include "pc/display/window/sdl_key_input.hpp"
#include "pc/display/window/sdl_library.hpp"
#include "pc/keyboard/keyboard.hpp"

namespace pc {
namespace {

// The PC toggles blinking text and the cursor about twice a second.
constexpr long blink_half_period_ms = 267;

long steady_ms() {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
}

}  // namespace

WindowDisplay::WindowDisplay(const std::string& title, PsfFont font)
    : sdl_(sdl_library()), font_(std::move(font)), title_(title) {
  if (sdl_.InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw std::runtime_error(std::string("cannot start SDL video: ") + sdl_.GetError());
  }
  // Without a desktop SDL falls back to drivers that show nothing: a window nobody
  // sees is no front-end, unless asked for by name (as tests do).
  const std::string driver =
      sdl_.GetCurrentVideoDriver() != nullptr ? sdl_.GetCurrentVideoDriver() : "";
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && (wanted == nullptr || driver != wanted)) {
    sdl_.QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error(
        "no desktop to open a window on (neither DISPLAY nor WAYLAND_DISPLAY "
        "leads to one); try --display tty");
  }
  sdl_.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // The page is 640 x 400 at most: drawing it in software costs little and keeps a
  // GPU driver (or, without a GPU, the whole software GL stack) out of the process.
  // SDL_RENDER_DRIVER in the environment still chooses another. The window's own
  // framebuffer likewise stays a plain X11 or Wayland buffer, not a GL texture,
  // unless SDL_FRAMEBUFFER_ACCELERATION says otherwise.
  sdl_.SetHint(SDL_HINT_RENDER_DRIVER, "software");
  sdl_.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  window_ = sdl_.CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960,
                              720, SDL_WINDOW_RESIZABLE);
  if (window_ != nullptr) renderer_ = sdl_.CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) {
    const std::string why = sdl_.GetError();
    if (window_ != nullptr) sdl_.DestroyWindow(window_);
    sdl_.QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("cannot open a window: " + why);
  }
  wake_event_ = sdl_.RegisterEvents(1);
  sdl_.StartTextInput();  // characters as the keyboard layout types them
}

WindowDisplay::~WindowDisplay() {
  if (hooked_waker_ != nullptr) hooked_waker_->set_hook({});
  if (texture_ != nullptr) sdl_.DestroyTexture(texture_);
  sdl_.DestroyRenderer(renderer_);
  sdl_.DestroyWindow(window_);
  sdl_.QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowDisplay::blink_on() const {
  return (steady_ms() / blink_half_period_ms) % 2 == 0;
}

void WindowDisplay::present(const Video& video) {
  last_video_ = &video;
  last_blink_ = blink_on();
  // Rendering a frame costs milliseconds; an idle program presents 60 times a second.
  std::vector<std::uint8_t> signature = screen_signature(video, last_blink_);
  const bool changed = signature != shown_signature_;
  if (changed) {
    frame_ = render_screen(video, font_, last_blink_);
    shown_signature_ = std::move(signature);
  }
  draw(changed);
}

void WindowDisplay::draw(bool changed) {
  if (frame_.width <= 0) return;
  if (!changed && !needs_redraw_) return;
  if (texture_ == nullptr || texture_width_ != frame_.width || texture_height_ != frame_.height) {
    if (texture_ != nullptr) sdl_.DestroyTexture(texture_);
    texture_ = sdl_.CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                  frame_.width, frame_.height);
    texture_width_ = frame_.width;
    texture_height_ = frame_.height;
    if (texture_ == nullptr) return;
  }
  sdl_.UpdateTexture(texture_, nullptr, frame_.rgb.data(), frame_.width * 3);
  int out_w = 0, out_h = 0;
  sdl_.GetRendererOutputSize(renderer_, &out_w, &out_h);
  const Viewport v = fit_four_by_three(out_w, out_h);
  const SDL_Rect target{v.x, v.y, v.width, v.height};
  sdl_.SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  sdl_.RenderClear(renderer_);
  sdl_.RenderCopy(renderer_, texture_, nullptr, &target);
  sdl_.RenderPresent(renderer_);
  needs_redraw_ = false;
}

void WindowDisplay::pump(Keyboard& keyboard) {
  std::vector<std::uint16_t> words;
  SDL_Event event;
  while (sdl_.PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        needs_redraw_ = true;
        break;
      case SDL_KEYDOWN:
        if (event.key.keysym.scancode == screenshot_key &&
            (event.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT)) == 0) {
          save_screenshot();
        } else {
          key_input_.key_down(event.key.keysym, words);
        }
        break;
      case SDL_KEYUP:
        key_input_.key_up(event.key.keysym, words);
        break;
      case SDL_TEXTINPUT:
        key_input_.text(event.text.text, words);
        break;
      default:
        break;
    }
  }
  for (const std::uint16_t word : words) keyboard.push(word);
  if (needs_redraw_) draw(false);
}

void WindowDisplay::wait(int timeout_ms, Waker& waker) {
  if (hooked_waker_ != &waker) {
    if (hooked_waker_ != nullptr) hooked_waker_->set_hook({});
    const std::uint32_t type = wake_event_;
    waker.set_hook([type, push = sdl_.PushEvent] {
      SDL_Event event{};
      event.type = type;
      push(&event);
    });
    hooked_waker_ = &waker;
  }
  // Wake for the next blink step too, so blinking text and the cursor keep time.
  const long until_blink = blink_half_period_ms - steady_ms() % blink_half_period_ms;
  if (last_video_ != nullptr && (timeout_ms < 0 || until_blink < timeout_ms)) {
    timeout_ms = static_cast<int>(until_blink);
  }
  sdl_.WaitEventTimeout(nullptr, timeout_ms < 0 ? 1000 : timeout_ms);
  waker.drain();
  if (last_video_ != nullptr && blink_on() != last_blink_) present(*last_video_);
}

RgbImage WindowDisplay::read_back() const {
  RgbImage image;
  sdl_.GetRendererOutputSize(renderer_, &image.width, &image.height);
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  if (sdl_.RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, image.rgb.data(),
                            image.width * 3) != 0) {
    image = {};
  }
  return image;
}

std::string WindowDisplay::save_screenshot() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = std::string("screenshot-") + stamp + ".png";
  struct stat st {};
  for (int n = 2; stat(name.c_str(), &st) == 0 && n < 100; ++n) {
    name = std::string("screenshot-") + stamp + "-" + std::to_string(n) + ".png";
  }
  // The title bar says what became of it: the window is all the user sees.
  if (const auto written = image::write_png_file(name, frame_); !written) {
    sdl_.SetWindowTitle(window_, (title_ + " - screenshot not saved: " + written.error()).c_str());
    return {};
  }
  sdl_.SetWindowTitle(window_, (title_ + " - saved " + name).c_str());
  return name;
}

}  // namespace pc
