/*
 * Turns a host:port text into a connected, non-blocking TCP socket. tcp_connect() checks the text,
 * resolves the name and hands the addresses found to connect_one() in turn until one connects. A
 * failed attempt closes its own socket and leaves its code in error, so the message returned is
 * that of the last address tried.
 */
#include "pc/serial/tcp_connect.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace pc {

namespace {

struct HostPort {
  std::string host;
  std::string port;
};

bool split_host_port(std::string_view text, HostPort& out) {
  std::string_view host;
  std::string_view port;
  if (text.starts_with('[')) {
    // In "[::1]:2217" the bracket closes at index 4 and the colon is at 5, so host becomes "::1"
    // and port "2217".
    const auto close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return false;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  unsigned number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // from_chars() stops at the first non-digit, so "22a" fails the end check; an empty or
  // overflowing port sets error.
  if (host.empty() || error != std::errc{} || end != port.data() + port.size() || number == 0 ||
      number > 65535) {
    return false;
  }
  out = {std::string(host), std::string(port)};
  return true;
}

// One address: a connected socket, or -1 with errno-like code in error.
int connect_one(const addrinfo& address, int timeout_ms, int cancel_fd, int& error) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        address.ai_protocol);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      error = errno;
      close(fd);
      return -1;
    }
    pollfd entries[2] = {{fd, POLLOUT, 0}, {cancel_fd, POLLIN, 0}};
    // Without a cancel_fd only the socket is polled and the second revents stays 0. When both are
    // ready, the outcome of the connection counts, not the cancel.
    const int ready = poll(entries, cancel_fd >= 0 ? 2 : 1, timeout_ms);
    // Readiness only says that the attempt has ended; SO_ERROR holds its result, 0 when connected.
    int status = 0;
    socklen_t length = sizeof status;
    if (ready == 0) {
      status = ETIMEDOUT;
    } else if (ready > 0 && entries[1].revents != 0 && entries[0].revents == 0) {
      status = ECANCELED;
    } else if (ready < 0) {
      status = errno;
    } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length) != 0) {
      status = errno;
    }
    if (status != 0) {
      error = status;
      close(fd);
      return -1;
    }
  }
  const int one = 1;
  // The lines write single bytes, which Nagle's algorithm could otherwise hold back until earlier
  // ones are acknowledged.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

}  // namespace

TcpConnectResult tcp_connect(std::string_view host_port, int timeout_ms, int cancel_fd) {
  HostPort parts;
  if (!split_host_port(host_port, parts)) return {-1, "expected host:port", true};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int status = getaddrinfo(parts.host.c_str(), parts.port.c_str(), &hints, &found);
      status != 0) {
    // Not marked unusable, since a failed lookup may succeed on a later try.
    return {-1, gai_strerror(status)};
  }
  int error = 0;
  int fd = -1;
  for (const addrinfo* address = found; address != nullptr && fd < 0; address = address->ai_next) {
    fd = connect_one(*address, timeout_ms, cancel_fd, error);
  }
  freeaddrinfo(found);
  if (fd < 0) return {-1, std::strerror(error)};
  return {fd, {}};
}

}  // namespace pc
