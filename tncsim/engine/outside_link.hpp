#pragma once
// A TNC whose link is carried by an outside AX.25 stack instead of the
// simulated air: what it asks of the stack, and the state of its link.

#include <cstdint>
#include <string>

namespace tncsim {

enum class LinkState { down, connecting, up, disconnecting };

struct LinkRequest {
  enum class Kind { register_call, unregister_call, connect, disconnect };
  Kind kind = Kind::register_call;
  std::string call;  // own call to (un)register, or the station to (dis)connect
  bool operator==(const LinkRequest&) const = default;
};

// Bytes on a real link go out in packets of at most this many (PACLEN).
inline constexpr int default_packet_bytes = 128;
inline constexpr int max_packet_bytes = 255;
// In transparent mode a packet shorter than PACLEN goes once the computer has
// sent nothing for this long (timed by when the bytes left it).
inline constexpr std::uint64_t packet_wait_us = 100'000;

}  // namespace tncsim
