#pragma once
// The 17 lines the receive window shows at start-up: what the program is and
// which device each COM port uses.

#include <string>
#include <vector>

#include "kestra/comport/port_settings.hpp"
#include "pc/machine/machine.hpp"

namespace kestra {

inline constexpr std::size_t CreditLineCount = 17;

std::vector<std::string> CreditBlock(const pc::Machine& machine, const PortSettings& settings);

// "built-in simulated TNC" for the simulator, else the address as given.
std::string DeviceName(const std::string& com_address);

}  // namespace kestra
