#pragma once
// The machine's command-line options (front-end, adapter, COM port backends,
// drives, printer, heap budget), taken out of the program's words; every other
// word is left for the program, untouched and in order.

#include <string>
#include <vector>

#include "pc/machine/machine.hpp"

namespace pc {

struct ParsedMachineOptions {
  MachineOptions options;
  std::vector<std::string> rest;  // argv[0] first, then the words not taken, in order
  bool help = false;              // --help or -h
  bool version = false;           // --version
  std::string error;              // names the option whose value was bad
};

// --display auto|tty|window|headless, --adapter cga|ega|mono, --com1..--com4 ADDRESS,
// --flow rtscts|none, --drive X=DIR (repeatable), --printer FILE, --heap-kb N,
// --help/-h, --version; each also as --option=value. "--" ends the options: it and all after it go
// to rest.
ParsedMachineOptions parse_machine_options(int argc, char** argv);

// The options above, one a line, for a program's --help.
std::string machine_options_help();

}  // namespace pc
