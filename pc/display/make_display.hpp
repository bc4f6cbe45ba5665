#pragma once
// Chooses and builds the front-end named on the command line.

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "pc/display/display.hpp"

namespace pc {

struct ChosenDisplay {
  std::unique_ptr<Display> display;
  std::string kind;  // the front-end chosen: "tty", "window" or "headless"
};

// kind: "auto" (tty when standard input and output are terminals, else a window
// when there is a desktop, else headless),
// "tty", "window" or "headless".
base::Result<ChosenDisplay> make_display(std::string_view kind, const std::string& window_title);

// The front-ends' keys and options, for a program's --help text.
std::string display_help();

}  // namespace pc
