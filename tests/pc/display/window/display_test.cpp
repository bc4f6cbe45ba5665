/*
 * Checks the window display and the pure functions beside it: key translation, 4:3 fitting, start
 * without a desktop, drawing, screenshots and waiting. The fixture opens a WindowDisplay from the
 * default font, by default on SDL's dummy driver. Tests then take one of two paths: a Video goes
 * through present() and comes back as pixels from read_back(), or synthetic SDL events go through
 * pump() into a Keyboard and are taken as BIOS words. The SDL event queue, the environment and the
 * working directory are process-wide, so tests that change the last two put them back.
 */
#include "pc/display/window/display.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "image/image_files.hpp"
#include "pc/clock/waker.hpp"
#include "pc/display/window/sdl_keys.hpp"
#include "pc/keyboard/keyboard.hpp"

namespace pc {
namespace {

// The pairs show which input decides: the layout's keycode and the modifiers give the character,
// the scancode the key's position. Keypad 1 keeps 0x4F in both NumLock states and differs just in
// its low byte.
TEST(SdlKeys, KeyEventsGiveBiosWords) {
  const struct {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    std::uint16_t mod;
    // High byte scan code, low byte character: a is 0x1E and 0x61. A low byte of 0 marks a key
    // without a character, such as F1 (0x3B00), and a whole word of 0 means the press gives no
    // key.
    std::uint16_t word;
  } cases[] = {
      {"a", SDL_SCANCODE_A, SDLK_a, 0, 0x1E61},
      {"Shift-a", SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, 0x1E41},
      {"CapsLock a", SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, 0x1E41},
      {"Ctrl-a", SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, 0x1E01},
      {"Ctrl-c", SDL_SCANCODE_C, SDLK_c, KMOD_RCTRL, 0x2E03},
      {"Alt-x", SDL_SCANCODE_X, SDLK_x, KMOD_LALT, 0x2D00},
      {"1", SDL_SCANCODE_1, SDLK_1, 0, 0x0231},
      {"Shift-1", SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT, 0x0221},
      {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 0x1C0D},
      {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 0x011B},
      {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, 0x0E08},
      {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, 0x0F09},
      {"F1", SDL_SCANCODE_F1, SDLK_F1, 0, 0x3B00},
      {"Ctrl-F5", SDL_SCANCODE_F5, SDLK_F5, KMOD_LCTRL, 0x6200},
      {"Ctrl-F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_LCTRL, 0x6700},
      {"Alt-F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LALT, 0x6800},
      {"Shift-F2", SDL_SCANCODE_F2, SDLK_F2, KMOD_LSHIFT, 0x5500},
      {"Ctrl-End", SDL_SCANCODE_END, SDLK_END, KMOD_LCTRL, 0x7500},
      {"Ctrl-Home", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_LCTRL, 0x7700},
      {"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, 0x5100},
      {"Del", SDL_SCANCODE_DELETE, SDLK_DELETE, 0, 0x5300},
      {"keypad 1, NumLock", SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_NUM, 0x4F31},
      {"keypad 1 is End without NumLock", SDL_SCANCODE_KP_1, SDLK_KP_1, 0, 0x4F00},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, 0x1C0D},
      {"a-umlaut of the layout", SDL_SCANCODE_APOSTROPHE, 0xE4, 0, 0x0084},
      {"Shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sdl_key_word(c.scancode, c.keycode, c.mod), c.word) << c.what;
  }
}

// The tighter side sets the scale and the spare space is halved. At 1920 x 1080 the height allows
// 1080 * 4 / 3 = 1440 columns, leaving 480, so x is 240. At 800 x 1000 the width allows 600 rows,
// leaving 400, so y is 200. A window without width gives the empty viewport.
TEST(WindowLayout, FourByThreeLetterboxed) {
  EXPECT_EQ(fit_four_by_three(640, 480), (Viewport{0, 0, 640, 480}));
  EXPECT_EQ(fit_four_by_three(1920, 1080), (Viewport{240, 0, 1440, 1080}));
  EXPECT_EQ(fit_four_by_three(800, 1000), (Viewport{0, 200, 800, 600}));
  EXPECT_EQ(fit_four_by_three(0, 100), Viewport{});
}

// Saves an environment variable and puts it back.
class ScopedEnv {
 public:
  // The value is copied into a string because the pointer from getenv may stop being valid once
  // the variable is changed.
  explicit ScopedEnv(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v;
  }
  ~ScopedEnv() {
    if (value_) {
      setenv(name_, value_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Kept as a pointer, so the name must outlive the object; string literals do.
  const char* name_;
  // Empty optional means the variable was not set, which the destructor restores with unsetenv; a
  // variable set to an empty string is a different case and is set again.
  std::optional<std::string> value_;
};

// The three ScopedEnv objects must exist before the first unsetenv, or they would save the cleared
// state. They restore on each way out, including the early returns of ASSERT and GTEST_SKIP, so a
// driver named by the run still reaches the fixture's SetUp.
TEST(WindowDisplayStart, NoDesktopIsAnErrorNotAnInvisibleWindow) {
  const ScopedEnv driver("SDL_VIDEODRIVER"), x("DISPLAY"), wayland("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  auto font = PsfFont::load(PsfFont::default_path);
  ASSERT_TRUE(font) << font.error();
  try {
    WindowDisplay display("test", std::move(*font));
    const std::string used = SDL_GetCurrentVideoDriver();
    // KMSDRM draws straight to the console and needs neither X nor Wayland, so a window is
    // legitimate there. Another driver, such as an invisible one, is a failure.
    if (used == "KMSDRM") GTEST_SKIP() << "this machine's console takes a window";
    ADD_FAILURE() << "a window was opened with the " << used << " driver";
  } catch (const std::runtime_error& e) {
    // The message has to point the user to the display that works without a desktop.
    EXPECT_NE(std::string(e.what()).find("--display tty"), std::string::npos) << e.what();
  }
}

class WindowDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Dummy unless the run names a driver (x11 under Xvfb checks the same pixels there).
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    auto font = PsfFont::load(PsfFont::default_path);
    // A fatal failure here keeps gtest from running the test body, so the tests may use display
    // without a null check.
    ASSERT_TRUE(font) << font.error();
    display = std::make_unique<WindowDisplay>("test", std::move(*font));
  }
  static Rgb at(const RgbImage& image, int x, int y) {
    // Three bytes a pixel, rows from the top: pixel 3,3 of an image 640 wide starts at (3 * 640 +
    // 3) * 3 = 5769. There is no range check, so callers assert the image size first.
    const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 3;
    return {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
  }
  static bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
  // A pointer so that a test can destroy the window before its own locals go.
  std::unique_ptr<WindowDisplay> display;
};

TEST_F(WindowDisplayTest, ShowsTextAndGraphicsScaledToTheWindow) {
  Video video;
  video.text_page()[0] = 0xDB;  // full block, red on black
  video.text_page()[1] = 0x04;
  // Moves the cursor to the bottom row, away from the cells sampled below.
  video.set_cursor({24, 0});
  display->present(video);
  RgbImage shown = display->read_back();
  ASSERT_EQ(shown.width, 960);
  ASSERT_EQ(shown.height, 720);
  // 960 x 720 holds 640 x 400 at 1.5 x 1.8: cell 0,0 spans 12 x 28.8 pixels.
  EXPECT_TRUE(same(at(shown, 6, 14), pc_palette()[4]));
  // x 18 falls in cell 0,1 (12 to 23), which is blank: the block must not spill into its
  // neighbour.
  EXPECT_TRUE(same(at(shown, 18, 14), pc_palette()[0]));

  ASSERT_TRUE(video.set_mode(video_mode::cga320));
  video.set_colour(0, 1);            // blue background
  // Two bits a pixel, the leftmost in the top bits, so pixels 1 to 3 of this byte are 0 and show
  // the background.
  video.cga_page()[0] = 0b11000000;  // pixel 0: colour 3
  display->present(video);
  shown = display->read_back();
  // The unscaled page is the reference for colour 3, so the test need not know which palette entry
  // that is.
  const RgbImage page = render_graphics_page(video);
  // 320 x 200 at 3 x 3.6: source pixel 0,0 covers 0-2, 0-3; pixel 1,0 starts at 3.
  EXPECT_TRUE(same(at(shown, 1, 1), at(page, 0, 0)));
  EXPECT_TRUE(same(at(shown, 4, 1), pc_palette()[1]));
  // Guards the two checks above: if pixel 0 were drawn as background, they could both pass on a
  // plain blue window.
  EXPECT_FALSE(same(at(page, 0, 0), pc_palette()[1]));
}

TEST_F(WindowDisplayTest, F12SavesTheScreenAsPngAndIsNoKey) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("window_shot_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto previous = std::filesystem::current_path();
  // Screenshots land in the working directory, so it points to the empty directory while pump()
  // runs.
  std::filesystem::current_path(dir);
  Video video;
  video.text_page()[0] = 0xDB;  // full block, red
  video.text_page()[1] = 0x04;
  display->present(video);
  for (const auto& [scancode, sym] :
       {std::pair{SDL_SCANCODE_F12, SDLK_F12}, std::pair{SDL_SCANCODE_F1, SDLK_F1}}) {
    // Zeroed, so the modifiers stay KMOD_NONE and F1 gives its plain word.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  Keyboard keyboard;
  display->pump(keyboard);
  std::filesystem::current_path(previous);
  // F12 was queued first, so F1's word coming out first shows that F12 left none and did not stop
  // the pump.
  EXPECT_EQ(keyboard.take(), std::optional<std::uint16_t>(0x3B00));
  EXPECT_EQ(keyboard.take(), std::nullopt) << "F12 is the window's own key";

  std::vector<std::filesystem::path> shots;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) shots.push_back(entry.path());
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].filename().string().rfind("screenshot-", 0), 0u) << shots[0];
  const auto read = image::read_image_file(shots[0].string());
  ASSERT_TRUE(read) << read.error();
  const RgbImage& shot = *read;
  // The image is in memory by now; removing the directory before the size checks cleans up even if
  // one of them returns early.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(shot.width, 640) << "the PC's own pixels, not the window's";
  ASSERT_EQ(shot.height, 400);
  // Cells are 8 x 16 here (640 / 80 by 400 / 25): x 3 is in the red block, x 12 in the blank cell
  // after it.
  EXPECT_TRUE(same(at(shot, 3, 3), pc_palette()[4]));
  EXPECT_TRUE(same(at(shot, 12, 3), pc_palette()[0]));
}

TEST_F(WindowDisplayTest, KeyEventsReachTheKeyboardAndTheWakerWakesTheWait) {
  for (const auto& [scancode, sym, mod] : {std::tuple{SDL_SCANCODE_F5, SDLK_F5, KMOD_NONE},
                                           std::tuple{SDL_SCANCODE_X, SDLK_x, KMOD_LALT}}) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = static_cast<std::uint16_t>(mod);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // AltGr-Q of a German keyboard: a key press, then its text.
  SDL_Event press{};
  press.type = SDL_KEYDOWN;
  press.key.keysym.scancode = SDL_SCANCODE_Q;
  press.key.keysym.sym = SDLK_q;
  press.key.keysym.mod = KMOD_RALT;
  ASSERT_EQ(SDL_PushEvent(&press), 1);
  SDL_Event typed{};
  typed.type = SDL_TEXTINPUT;
  std::snprintf(typed.text.text, sizeof typed.text.text, "@");
  ASSERT_EQ(SDL_PushEvent(&typed), 1);
  Keyboard keyboard;
  display->pump(keyboard);
  EXPECT_EQ(keyboard.take(), std::optional<std::uint16_t>(0x3F00));
  EXPECT_EQ(keyboard.take(), std::optional<std::uint16_t>(0x2D00));
  // The word carries the scan code of the US key for the character, 2 (0x03), not that of Q. The
  // AltGr press itself must add no word, or it would come out before this one.
  EXPECT_EQ(keyboard.take(), std::optional<std::uint16_t>(0x0340)) << "text input is read";
  EXPECT_EQ(keyboard.take(), std::nullopt);

  Waker waker;
  const auto start = std::chrono::steady_clock::now();
  std::thread reader([&] {
    // Gives the main thread time to enter wait() before the notification.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    waker.notify();
  });
  display->wait(10000, waker);  // no page shown yet: no blink steps cut it short
  // The thread refers to the local waker, so it must end before the waker does; destroying a
  // thread not yet joined would also end the program.
  reader.join();
  display.reset();  // it holds a hook in the waker, which goes first here
  // The bound lies well above the 20 ms delay and well below the 10 s timeout, so a slow machine
  // passes but a wait that ran out fails.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
      << "the waker's event ended the wait";
}

}  // namespace
}  // namespace pc
