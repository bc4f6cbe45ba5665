#pragma once
// Checks a program makes on its options before it takes the terminal, so that
// what they find can be said where the user sees it.

#include <string>

#include "base/result.hpp"
#include "pc/machine/machine.hpp"

namespace pc {

// A --printer file that cannot be opened fails with the text that says so
// ("--printer PATH: reason; going on without a printer"), and the option is
// dropped.
base::Status check_printer(MachineOptions& options);

}  // namespace pc
