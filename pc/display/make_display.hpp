#pragma once
// Chooses and builds the front-end named on the command line.

#include <memory>
#include <string>
#include <string_view>

#include "pc/display/display.hpp"

namespace pc {

struct DisplayResult {
  std::unique_ptr<Display> display;
  std::string error;  // empty on success
  std::string kind;   // the front-end chosen: "tty", "window" or "headless"
};

// kind: "auto" (tty when standard input and output are terminals, else a window
// when there is a desktop, else headless),
// "tty", "window" or "headless".
DisplayResult make_display(std::string_view kind, const std::string& window_title);

// The front-ends' keys and options, for a program's --help text.
std::string display_help();

}  // namespace pc
