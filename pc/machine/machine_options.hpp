#pragma once
// The machine's command-line options (front-end, adapter, COM port backends,
// drives, printer, heap budget), added to a program's own command line.

#include "pc/machine/machine.hpp"

namespace CLI {
class App;
}

namespace pc {

// --display auto|tty|window|headless, --adapter cga|ega|mono, --com1..--com4 ADDRESS,
// --flow rtscts|none, --drive X=DIR (repeatable), --printer FILE, --heap-kb N, --baud N; each
// also as --option=value, stored in options as it is parsed. A bad value is a
// CLI::ValidationError whose text begins with the option's name; of an option given
// twice the last counts.
void add_machine_options(CLI::App& app, MachineOptions& options);

}  // namespace pc
