#pragma once
// Checks a program makes on its options before it takes the terminal, so that
// what they find can be said where the user sees it.

#include <string>

#include "pc/machine/machine.hpp"

namespace pc {

// A --printer file that cannot be opened: the text that says so ("--printer
// PATH: reason; going on without a printer"), and the option dropped. Empty
// when there is nothing to say.
std::string check_printer(MachineOptions& options);

}  // namespace pc
