#pragma once
// A serial device (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*) or a pty, in raw mode.

#include <functional>
#include <string>
#include <vector>

#include "pc/serial/reconnecting_line.hpp"
#include "pc/serial/serial_line.hpp"
#include "pc/serial/uucp_lock.hpp"

namespace pc {

struct DeviceOpenOptions {
  std::vector<std::string> lock_dirs = default_lock_dirs;  // for the UUCP lock file
  // Asked about the descriptor right after it was opened, before anything is
  // done to it; a result with an error refuses the device.
  std::function<SerialOpenResult(int fd)> vet = nullptr;
};

// Takes the device for itself: an exclusive flock and a UUCP lock file; a device
// another program holds is refused. Put back (settings, modem lines, lock) at
// stop, and on a fatal signal.
SerialOpenResult open_device_line(const std::string& path, Waker& waker,
                                  const DeviceOpenOptions& options = {});

// Opens the device for a line that comes back (make_reconnecting_line): each
// try takes only the device the operator meant (a pty as PtyGuard says).
LineOpener device_line_opener(std::string path, Waker& waker, DeviceOpenOptions options = {});

}  // namespace pc
