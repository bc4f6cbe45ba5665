/*
 * Builds the start-up text from the port addresses and line settings. CreditBlock joins a fixed
 * heading, one line per COM port and a summary of the TNC's port, then picks a first-steps hint to
 * suit that port's device. An empty address counts as the simulator throughout. Settings out of
 * range are replaced for display only; the caller's settings stay as they are.
 */
#include "kestra/terminal/credit_block.hpp"

namespace kestra {

std::string DeviceName(const std::string& com_address) {
  if (com_address.empty() || com_address == "sim") return "built-in simulated TNC";
  return com_address;
}

namespace {
// How to begin: the prompt, then a station to reach. The built-in TNC's own
// simulator answers as the echo station ECHO; tncsim's TNCs are N0CALL-1, -2, ...
// Not "cmd:" itself, which would read as a prompt the TNC gave.
std::string StartHint(const std::string& com_address) {
  if (com_address.empty() || com_address == "sim")
    return " Enter gives the TNC's prompt; C ECHO reaches the echo station.";
  return " Enter gives the TNC's prompt; C CALL connects (tncsim: N0CALL-1, -2, ...).";
}
}  // namespace

std::vector<std::string> CreditBlock(const std::array<std::string, 4>& com_addresses,
                                     const PortSettings& settings, std::uint32_t line_rate) {
  // Ports count from 1 and the array from 0, so port 2 reads element 1. A number outside 1 to 4
  // gives an empty address instead of reading past the array, and so the simulator's hint.
  const auto address = [&](int n) {
    return n >= 1 && n <= 4 ? com_addresses[static_cast<std::size_t>(n - 1)] : std::string();
  };
  const char* parity = settings.parity == 1 ? "even" : settings.parity == 2 ? "odd" : "no";
  // A value outside 5 to 8 is shown as 8; 9, for example, reads "8 data bits".
  const int data_bits = settings.data_bits >= 5 && settings.data_bits <= 8 ? settings.data_bits : 8;
  const int stop_bits = settings.stop_bits == 2 ? 2 : 1;
  std::vector<std::string> lines = {
      "                   KESTRA " STATION_VERSION "  -  packet radio station",
      "                            December 2026",
      "",
      " A terminal for the TNC on a serial port, with automatic picture",
      " transfer between two KESTRA stations, pix mode and WEFAX capture.",
      "",
      " Serial ports:",
  };
  for (int n = 1; n <= 4; ++n) {
    lines.push_back("   COM" + std::to_string(n) + ": " + DeviceName(address(n)));
  }
  // These 6 lines follow 7 of heading and 4 of ports, which makes the 17 of CreditLineCount.
  // Adding or dropping a line here means changing that constant too.
  lines.insert(lines.end(),
               {
                   "",
                   " The TNC is on COM" + std::to_string(settings.port_number) + ", " +
                       std::to_string(line_rate) + " baud, " + std::to_string(data_bits) +
                       " data bits, " + parity + " parity, " + std::to_string(stop_bits) +
                       " stop bit" + (stop_bits == 2 ? "s." : "."),
                   "",
                   " Alt-H shows the keys, Alt-Q ends the program.",
                   StartHint(address(settings.port_number)),
                   "",
               });
  return lines;
}

}  // namespace kestra
