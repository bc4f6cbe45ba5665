#pragma once
// Frames of the AGW network interface of a software AX.25 stack: a 36-byte
// header (radio port, kind, PID, the two call signs, the data length, all
// little-endian) and its data. A push parser takes the stream a byte at a
// time and hands back each whole frame; the encoder writes one.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tncsim::agw {

inline constexpr std::size_t header_bytes = 36;
inline constexpr std::size_t call_field_bytes = 10;
// Far beyond any AX.25 frame; a longer length means the stream is not AGW.
inline constexpr std::uint32_t max_data_bytes = 64 * 1024;
inline constexpr std::uint8_t pid_no_layer3 = 0xF0;

// The kinds this bridge sends or reads (others are parsed and passed over).
namespace kind {
inline constexpr char register_call = 'X';
inline constexpr char unregister_call = 'x';
inline constexpr char connect = 'C';
inline constexpr char data = 'D';
inline constexpr char disconnect = 'd';
inline constexpr char outstanding_on_port = 'y';
inline constexpr char outstanding_on_link = 'Y';
inline constexpr char version = 'R';
}  // namespace kind

struct Frame {
  std::uint8_t port = 0;
  char kind = 0;
  std::uint8_t pid = 0;
  std::string call_from{};  // at most 9 characters; the field is NUL-padded
  std::string call_to{};
  std::vector<std::uint8_t> data{};
  std::uint32_t user = 0;
  bool operator==(const Frame&) const = default;
};

// Appends the frame's bytes to out. Calls are cut to 9 characters so the field
// always ends with a NUL.
void Encode(const Frame& frame, std::vector<std::uint8_t>& out);

// The 32-bit count in an outstanding-frames answer, if it carries one.
std::optional<std::uint32_t> OutstandingCount(const Frame& frame);
// A one-byte register answer: true when the stack took the call.
[[nodiscard]] bool RegisterAccepted(const Frame& frame);

class Parser {
 public:
  // One byte in; a frame out when it completes it.
  std::optional<Frame> push(std::uint8_t byte);
  // A header announced more data than max_data_bytes: the stream is unusable
  // (nothing after it can be trusted to be in step) and push() returns nothing.
  [[nodiscard]] bool broken() const { return broken_; }

 private:
  std::uint8_t header_[header_bytes]{};
  std::size_t have_ = 0;  // header bytes so far
  std::uint32_t data_length_ = 0;
  Frame frame_;
  bool broken_ = false;
};

}  // namespace tncsim::agw
