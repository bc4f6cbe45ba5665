#pragma once
// A serial device (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*) or a pty, in raw mode.

#include <string>

#include "pc/serial/serial_line.hpp"

namespace pc {

SerialOpenResult open_device_line(const std::string& path, Waker& waker);

}  // namespace pc
