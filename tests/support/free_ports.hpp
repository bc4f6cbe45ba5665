#pragma once
// Ports for a program a test starts to listen on. A port the kernel hands out
// for port 0 comes from the ephemeral range, where any connection another test
// makes in the meantime may take it before the program binds it; these come from
// below that range, where nothing is handed out unasked, at a random place so
// that tests running side by side do not pick the same ones.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>

namespace testing_support {

// Whether 127.0.0.1:port can be listened on now.
inline bool PortFree(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return free;
}

// The first of count consecutive free ports below the ephemeral range; 0 if none
// was found.
inline int FreeListenPorts(int count = 1) {
  int ephemeral_low = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeral_low;
  constexpr int lowest = 10000;
  if (ephemeral_low - count <= lowest) return 0;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pick(lowest, ephemeral_low - count - 1);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int base = pick(random);
    bool all_free = true;
    for (int i = 0; i < count && all_free; ++i) all_free = PortFree(base + i);
    if (all_free) return base;
  }
  return 0;
}

}  // namespace testing_support
