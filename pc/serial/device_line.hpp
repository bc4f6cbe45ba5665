#pragma once
// A serial device (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*) or a pty, in raw mode.

#include <string>
#include <vector>

#include "pc/serial/serial_line.hpp"
#include "pc/serial/uucp_lock.hpp"

namespace pc {

struct DeviceOpenOptions {
  std::vector<std::string> lock_dirs = default_lock_dirs;  // for the UUCP lock file
};

// Takes the device for itself: an exclusive flock and a UUCP lock file; a device
// another program holds is refused. Put back (settings, modem lines, lock) at
// stop, and on a fatal signal.
SerialOpenResult open_device_line(const std::string& path, Waker& waker,
                                  const DeviceOpenOptions& options = {});

}  // namespace pc
