#pragma once

#include <cstdint>

namespace kestra {

// The live line settings that OpenPort programs.
struct PortSettings {
  std::uint8_t port_number = 3;  // COM1-COM4
  std::uint16_t baud_rate = 4800;
  std::int16_t stop_bits = 1;  // 2 means two, anything else one
  std::int16_t data_bits = 8;  // 5-8, anything else counts as 8
  std::int16_t parity = 0;     // 0 none, 1 even, 2 odd, anything else none
};

// Divisor for a baud rate; unknown rates give 96 (1200 baud).
std::uint16_t DivisorFor(std::uint16_t baud_rate);
// Line control value for data bits, stop bits and parity.
std::uint8_t LineControlFor(const PortSettings& settings);

// The rate the line really runs at once programmed: an unknown rate runs at 1200.
std::uint32_t RunningRate(std::uint16_t baud_rate);
// The letters the port set-up dialog and the configuration record use for what the
// line is programmed with: 'E', 'O' or 'N'; '1' or '2'; '7' or '8'.
std::uint8_t RunningParityLetter(const PortSettings& settings);
std::uint8_t RunningStopBitsLetter(const PortSettings& settings);
std::uint8_t RunningWordLengthLetter(const PortSettings& settings);

}  // namespace kestra
