#pragma once
// "tcp://host:port": raw bytes over TCP; no line settings, CTS always on.

#include <string>
#include <string_view>

#include "pc/serial/serial_line.hpp"

namespace pc {

// address is the whole "tcp://host:port"; host_port the part after the scheme.
SerialOpenResult open_tcp_line(const std::string& address, std::string_view host_port, Waker& waker,
                               int cancel_fd = -1);

}  // namespace pc
