#pragma once
// How a simulator is set up: its TNCs, the air between them and the faults.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tnc/tnc_commands.hpp"
#include "tncsim/engine/remote_station.hpp"

namespace tncsim {

// One WEFAX scan line: 640 pixels, bit 7 of byte 0 leftmost.
using ScanLine = std::array<std::uint8_t, tnc::wefax_line_bytes>;

// A TNC's memory, as on a real one a few kilobytes; at least a packet.
inline constexpr std::size_t default_tnc_buffer = 4096;
inline constexpr std::size_t smallest_tnc_buffer = 256;

struct SimulatorOptions {
  int tnc_count = 2;                 // TNC i has MYCALL "N0CALL-<i+1>", unless calls names another
  std::vector<std::string> calls{};  // MYCALL of the first TNCs, where not empty
  // What a TNC holds each way: bytes from its computer not yet on the air (CTS
  // drops when they fill it) and bytes from the air its computer has not read
  // (the air waits, which in turn holds the sending TNC). Raised to a packet.
  std::size_t tnc_buffer = default_tnc_buffer;
  std::uint32_t air_bytes_per_second = 0;  // 0: unlimited
  // Bytes from the other station lost or changed on the serial line from the
  // TNC to its computer (the file transfer's checksums catch them).
  double serial_loss_rate = 0, serial_corruption_rate = 0;
  // Frames lost on the air: sent again after air_retry_ms, and after
  // air_retries failures in a row the link breaks, as AX.25 does.
  double air_loss_rate = 0;
  int air_retries = 10;
  std::uint32_t air_retry_ms = 3000;
  std::uint64_t seed = 1;
  bool command_echo = false;            // the TNCs echo what is typed in command mode
  std::vector<ScanLine> wefax_lines{};  // empty: the built-in test chart
  // The WEFAX stream carries the lines handed to push_wefax_line (a receiver
  // decoding them) instead of repeating wefax_lines.
  bool wefax_live = false;
  StationOptions station{};  // an automatic picture station, when it has a call
};

}  // namespace tncsim
