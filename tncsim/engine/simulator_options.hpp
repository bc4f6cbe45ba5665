#pragma once
// How a simulator is set up: its TNCs, the air between them and the faults.

#include <array>
#include <cstdint>
#include <vector>

#include "tnc/tnc_commands.hpp"

namespace tncsim {

// One WEFAX scan line: 640 pixels, bit 7 of byte 0 leftmost.
using ScanLine = std::array<std::uint8_t, tnc::wefax_line_bytes>;

struct SimulatorOptions {
  int tnc_count = 2;                       // TNC i has MYCALL "N0CALL-<i+1>"
  std::uint32_t air_bytes_per_second = 0;  // 0: unlimited
  double loss_rate = 0, corruption_rate = 0;
  std::uint64_t seed = 1;
  std::vector<ScanLine> wefax_lines{};  // empty: the built-in test chart
  // The WEFAX stream carries the lines handed to push_wefax_line (a receiver
  // decoding them) instead of repeating wefax_lines.
  bool wefax_live = false;
};

}  // namespace tncsim
