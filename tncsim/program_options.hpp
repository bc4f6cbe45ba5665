#pragma once
// tncsim's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tncsim/bridge.hpp"

namespace tncsim {

struct ProgramOptions {
  int tnc_count = 2;
  std::uint32_t air_bytes_per_second = 0;
  double loss_rate = 0;
  double corruption_rate = 0;
  std::uint64_t seed = 1;
  std::string wefax_file;
  std::vector<int> cts_held_low;  // TNC numbers, from 1
  BridgeOptions bridge;
};

struct ParseResult {
  std::optional<ProgramOptions> options;  // empty: exit with exit_code
  int exit_code = 0;
};

// Prints help or errors itself.
ParseResult parse_program_options(int argc, char** argv);

}  // namespace tncsim
