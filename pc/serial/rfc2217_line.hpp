#pragma once
// "rfc2217://host:port": a remote serial port over Telnet with the Com Port
// Control option. Settings, DTR, RTS and break go out as commands whose answers
// are not waited for; CTS comes from the server's modem-state notifications.

#include <string>
#include <string_view>

#include "pc/serial/serial_line.hpp"

namespace pc {

SerialOpenResult open_rfc2217_line(const std::string& address, std::string_view host_port,
                                   Waker& waker, int cancel_fd = -1);

}  // namespace pc
