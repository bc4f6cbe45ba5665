#pragma once
// tncsim's command line.

#include <optional>
#include <string>
#include <vector>

#include "tncsim/agw/agw_bridge.hpp"
#include "tncsim/bridge.hpp"
#include "tncsim/engine/simulator_options.hpp"

namespace tncsim {

struct ProgramOptions {
  SimulatorOptions simulator;  // its WEFAX lines come from wefax_file
  std::string wefax_file;
  std::string wefax_audio;  // a sound file or "alsa:DEVICE"
  bool wefax_dither = false;
  std::optional<double> ppm;
  int wefax_lines_per_minute = 0;  // 0: the usual, where the audio does not tell
  int wefax_ioc = 0;
  std::vector<int> cts_held_low;  // TNC numbers, from 1
  BridgeOptions bridge;
  AgwOptions agw;  // address empty: the simulated air carries the links
};

struct ParseResult {
  std::optional<ProgramOptions> options;  // empty: exit with exit_code
  int exit_code = 0;
};

// Prints help or errors itself.
ParseResult parse_program_options(int argc, char** argv);

}  // namespace tncsim
