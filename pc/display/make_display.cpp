/*
 * Picks a front-end and builds it. make_display() first turns "auto" into a real kind from the
 * terminal and the environment, then builds that kind under the same checks as if the user had
 * named it. Failures come back as text in the Result, including standard exceptions thrown on the
 * way. The headless front-end takes its file names from the environment, not from parameters.
 */
#include "pc/display/make_display.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "pc/display/headless/display.hpp"
#include "pc/display/psf_font.hpp"
#include "pc/display/tty/display.hpp"
#include "pc/display/window/display.hpp"

namespace pc {
namespace {

std::string environment(const char* name) {
  // getenv() gives null for an unset variable, which a std::string must not be built from; callers
  // see unset and empty as the same.
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

base::Result<ChosenDisplay> make_headless() {
  HeadlessOptions options;
  options.dump_text_path = environment("PC_DUMP_TEXT");
  options.dump_png_path = environment("PC_DUMP_PNG");
  const std::string keys = environment("PC_KEYS");
  if (!keys.empty()) {
    // Non-blocking, so that opening a named pipe does not wait for its writer. The display owns
    // the descriptor once built and closes it.
    options.keys_fd = open(keys.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (options.keys_fd < 0) return base::fail("cannot open the keys file " + keys);
  }
  return ChosenDisplay{std::make_unique<HeadlessDisplay>(std::move(options)), "headless"};
}

}  // namespace

base::Result<ChosenDisplay> make_display(std::string_view kind, const std::string& window_title) {
  try {
    const bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    // A terminal without cursor addressing cannot show the screen.
    const bool dumb = environment("TERM") == "dumb";
    const bool desktop = !environment("DISPLAY").empty() || !environment("WAYLAND_DISPLAY").empty();
    // A dumb terminal gets the window if there is a desktop; without one it still becomes "tty",
    // so the user sees the error below. Headless is left for neither terminal nor desktop.
    if (kind == "auto") {
      // Started from a desktop's menu there is no terminal: the window, not an
      // invisible run.
      kind = terminal && !dumb ? "tty" : desktop ? "window" : terminal ? "tty" : "headless";
    }
    if (kind == "tty") {
      if (!terminal) {
        return base::fail("--display tty needs a terminal on standard input and output");
      }
      if (dumb) {
        return base::fail(
            "this terminal (TERM=dumb) cannot show the screen: use --display window, or a "
            "terminal that can");
      }
      return ChosenDisplay{std::make_unique<TtyDisplay>(STDIN_FILENO, STDOUT_FILENO), "tty"};
    }
    if (kind == "window") {
      auto font = PsfFont::load(PsfFont::default_path);
      // The window cannot do without the font, unlike the headless display, which can still dump
      // graphics pages.
      if (!font) return base::fail(font.error() + " (Debian package console-data)");
      return ChosenDisplay{std::make_unique<WindowDisplay>(window_title, std::move(*font)),
                           "window"};
    }
    if (kind == "headless") return make_headless();
  } catch (const std::exception& e) {
    return base::fail(e.what());
  }
  // The known kinds have all returned by now, so only a misspelt or unknown name gets here.
  return base::fail("unknown display \"" + std::string(kind) +
                    "\" (choose auto, tty, window or headless)");
}

// The kinds and variable names are repeated here by hand: a change to them in make_display() or
// make_headless() needs one here too.
std::string display_help() {
  return R"(Display:
  --display auto      a terminal when standard input and output are one, else a
                      window on a desktop (DISPLAY or WAYLAND_DISPLAY set), else headless
  --display tty       this terminal (at least 80 x 25)
  --display window    a desktop window; F12 saves a screenshot (screenshot-<time>.png)
  --display headless  no screen; PC_DUMP_TEXT=file and PC_DUMP_PNG=file write the screen
                      whenever it changes and at exit, PC_KEYS=file types the raw
                      terminal bytes in that file

Keys a terminal keeps for itself, in the terminal: press Ctrl-] and then
  1 2 3 4 5 6 7 8 9 0 - =     F1 .. F10, F11, F12
  ! @ # $ % ^ & * ( ) _ +     Shift-F1 .. Shift-F12
  c then 1..0, or a key       Ctrl-F1 .. Ctrl-F10, or Ctrl with that key (c End: Ctrl-End)
  a then 1..0, or a key       Alt-F1 .. Alt-F10, or Alt with that key (a x: Alt-X)
  s then a key                Shift with that key
  Ctrl-]                      Ctrl-] itself
  Esc                         nothing (cancels the prefix)
Esc alone counts as Esc after 40 ms; Esc and a key within that time is Alt and the key.
)";
}

}  // namespace pc
