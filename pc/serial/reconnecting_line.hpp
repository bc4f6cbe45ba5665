#pragma once
// A device or network line that comes back: when the line it stands for is lost
// (an adapter pulled out, a server restarted) or was not there at start, it
// tries to open it again every second, programs the new line with the settings
// and modem lines last set, and tells the handler it is back.

#include <functional>
#include <memory>
#include <string>

#include "pc/serial/serial_line.hpp"

namespace pc {

// Opens the line once; gives up at once when cancel_fd becomes readable.
using LineOpener = std::function<SerialOpenResult(int cancel_fd)>;

// first: the result of the first try (a line, or why there is none yet).
std::unique_ptr<SerialLine> make_reconnecting_line(std::string address, LineOpener opener,
                                                   SerialOpenResult first, Waker& waker,
                                                   int retry_ms = 1000);

}  // namespace pc
