/*
 * Converts between Frame values and the byte stream. Encode() and Parser::push() share the offsets
 * below, so both change together; the header bytes no offset names are sent as zero and ignored on
 * receipt. The two answer readers work on frames the parser has completed.
 */
#include "tncsim/agw/agw_frame.hpp"

#include <algorithm>

namespace tncsim::agw {
namespace {

constexpr std::size_t port_at = 0;
constexpr std::size_t kind_at = 4;
constexpr std::size_t pid_at = 6;
constexpr std::size_t call_from_at = 8;
constexpr std::size_t call_to_at = 18;
constexpr std::size_t length_at = 28;
constexpr std::size_t user_at = 32;

// Low byte first on any host: 300 becomes 2C 01 00 00.
void put_u32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get_u32(const std::uint8_t* at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

void put_call(std::uint8_t* at, std::string_view call) {
  // Leaves the tenth byte alone; it is NUL because Encode() zeroes the header first.
  const std::size_t n = std::min(call.size(), call_field_bytes - 1);
  std::copy_n(call.begin(), n, at);
}

// Up to the first NUL (or the whole field), without trailing blanks.
std::string get_call(const std::uint8_t* at) {
  std::size_t n = 0;
  while (n < call_field_bytes && at[n] != 0) ++n;
  while (n > 0 && at[n - 1] == ' ') --n;
  return std::string(reinterpret_cast<const char*>(at), n);
}

}  // namespace

void Encode(const Frame& frame, std::vector<std::uint8_t>& out) {
  std::uint8_t header[header_bytes]{};
  header[port_at] = frame.port;
  header[kind_at] = static_cast<std::uint8_t>(frame.kind);
  header[pid_at] = frame.pid;
  put_call(header + call_from_at, frame.call_from);
  put_call(header + call_to_at, frame.call_to);
  put_u32(header + length_at, static_cast<std::uint32_t>(frame.data.size()));
  put_u32(header + user_at, frame.user);
  out.insert(out.end(), header, header + header_bytes);
  out.insert(out.end(), frame.data.begin(), frame.data.end());
}

std::optional<std::uint32_t> OutstandingCount(const Frame& frame) {
  if (frame.kind != kind::outstanding_on_link && frame.kind != kind::outstanding_on_port) {
    return std::nullopt;
  }
  if (frame.data.size() < 4) return std::nullopt;
  return get_u32(frame.data.data());
}

bool RegisterAccepted(const Frame& frame) {
  return frame.kind == kind::register_call && !frame.data.empty() && frame.data[0] == 1;
}

// Collects 36 header bytes, then data until the announced length is there. A frame without data
// completes on its 36th byte, one with 3 data bytes on its 39th.
std::optional<Frame> Parser::push(std::uint8_t byte) {
  if (broken_) return std::nullopt;
  if (have_ < header_bytes) {
    header_[have_++] = byte;
    if (have_ < header_bytes) return std::nullopt;
    data_length_ = get_u32(header_ + length_at);
    // Checked before the reserve below, so a wrong length cannot claim up to 4 GiB; exactly 65536
    // is still accepted.
    if (data_length_ > max_data_bytes) {
      broken_ = true;
      return std::nullopt;
    }
    frame_ = Frame{};
    frame_.port = header_[port_at];
    frame_.kind = static_cast<char>(header_[kind_at]);
    frame_.pid = header_[pid_at];
    frame_.call_from = get_call(header_ + call_from_at);
    frame_.call_to = get_call(header_ + call_to_at);
    frame_.user = get_u32(header_ + user_at);
    frame_.data.reserve(data_length_);
  } else {
    frame_.data.push_back(byte);
  }
  if (frame_.data.size() < data_length_) return std::nullopt;
  // The next byte starts a new header; frame_ is moved out here and made anew when that header is
  // full.
  have_ = 0;
  return std::move(frame_);
}

}  // namespace tncsim::agw
