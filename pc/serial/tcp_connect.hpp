#pragma once
// Connecting a TCP socket for the network lines.

#include <string>
#include <string_view>

namespace pc {

struct TcpConnectResult {
  int fd = -1;        // connected, non-blocking, TCP_NODELAY; -1 on failure
  std::string error;  // why, without the address
};

// "host:port" or "[ipv6]:port"; gives up after timeout_ms.
TcpConnectResult tcp_connect(std::string_view host_port, int timeout_ms);

}  // namespace pc
