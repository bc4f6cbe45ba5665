#pragma once
// Connecting a TCP socket for the network lines.

#include <string>
#include <string_view>

namespace pc {

struct TcpConnectResult {
  int fd = -1;            // connected, non-blocking, TCP_NODELAY; -1 on failure
  std::string error;      // why, without the address
  bool unusable = false;  // malformed: no later try can succeed
};

// "host:port" or "[ipv6]:port"; gives up after timeout_ms, or at once when
// cancel_fd (if not -1) becomes readable. unusable: the address is malformed.
TcpConnectResult tcp_connect(std::string_view host_port, int timeout_ms, int cancel_fd = -1);

}  // namespace pc
