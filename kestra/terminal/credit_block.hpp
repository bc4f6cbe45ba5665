#pragma once
// The 17 lines the receive window shows at start-up: what the program is and
// which device each COM port uses.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kestra/comport/port_settings.hpp"

namespace kestra {

inline constexpr std::size_t CreditLineCount = 17;

// com_addresses: each port's address, COM1 first ("sim" for the built-in TNC).
// line_rate: the rate the line is programmed at (--baud, or what settings' rate runs at).
std::vector<std::string> CreditBlock(const std::array<std::string, 4>& com_addresses,
                                     const PortSettings& settings, std::uint32_t line_rate);

// "built-in simulated TNC" for the simulator, else the address as given.
std::string DeviceName(const std::string& com_address);

}  // namespace kestra
