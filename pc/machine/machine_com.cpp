// Kept apart from machine.cpp so that a program or test that opens no port does
// not need the serial backends linked in.
#include "pc/machine/machine.hpp"

namespace pc {

SerialOpenResult Machine::open_com(int n) {
  if (n < 1 || n > 4) return {nullptr, "COM" + std::to_string(n) + ": no such port"};
  return open_serial_line(com_address(n), clock, waker, options_.sim_line);
}

}  // namespace pc
