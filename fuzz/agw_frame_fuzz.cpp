// The AGW frame codec. Every input is used two ways:
//  1. as a stream from a stack: frames come out only whole, within their
//     bounds, never more bytes than came in, and each one encodes and parses
//     back to itself;
//  2. as a script of frames to send: encoding them all and parsing the bytes
//     one at a time gives exactly the same frames back.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tncsim/agw/agw_frame.hpp"

namespace {

namespace agw = tncsim::agw;
using Bytes = std::vector<std::uint8_t>;

void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "agw_frame: %s (%zu)\n", what, detail);
  std::abort();
}

void check_call(const std::string& call) {
  if (call.size() > agw::call_field_bytes) fail("call longer than its field", call.size());
  if (call.find('\0') != std::string::npos) fail("NUL inside a call", 0);
  if (!call.empty() && call.back() == ' ') fail("call keeps a trailing blank", 0);
}

agw::Frame parse_back(const agw::Frame& frame) {
  Bytes wire;
  agw::Encode(frame, wire);
  if (wire.size() != agw::header_bytes + frame.data.size()) fail("encoded size", wire.size());
  agw::Parser parser;
  std::optional<agw::Frame> got;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    if (got) fail("a frame before its last byte", i);
    got = parser.push(wire[i]);
  }
  if (!got) fail("an encoded frame did not parse", wire.size());
  return *got;
}

void parse_raw(const std::uint8_t* data, std::size_t size) {
  agw::Parser parser;
  std::size_t accounted = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const auto frame = parser.push(data[i]);
    if (!frame) continue;
    accounted += agw::header_bytes + frame->data.size();
    if (accounted != i + 1) fail("frame boundaries do not match the bytes", i);
    if (frame->data.size() > agw::max_data_bytes) fail("data over its bound", frame->data.size());
    check_call(frame->call_from);
    check_call(frame->call_to);
    // Calls of ten characters are cut to nine on the way out; the rest stays.
    agw::Frame expected = *frame;
    expected.call_from.resize(std::min<std::size_t>(expected.call_from.size(), 9));
    expected.call_to.resize(std::min<std::size_t>(expected.call_to.size(), 9));
    while (!expected.call_from.empty() && expected.call_from.back() == ' ')
      expected.call_from.pop_back();
    while (!expected.call_to.empty() && expected.call_to.back() == ' ') expected.call_to.pop_back();
    if (!(parse_back(expected) == expected)) fail("a parsed frame does not encode back", i);
  }
  if (parser.broken() && accounted == size) fail("broken without a bad header", size);
}

std::string call_from(FuzzedDataProvider& in) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
  std::string call;
  const int length = in.ConsumeIntegralInRange(0, 9);
  for (int i = 0; i < length; ++i) call += alphabet[in.ConsumeIntegralInRange<std::size_t>(0, 36)];
  return call;
}

void round_trip(FuzzedDataProvider& in) {
  std::vector<agw::Frame> sent;
  Bytes wire;
  while (in.remaining_bytes() > 0 && sent.size() < 64) {
    agw::Frame frame;
    frame.port = in.ConsumeIntegral<std::uint8_t>();
    frame.kind = static_cast<char>(in.ConsumeIntegral<std::uint8_t>());
    frame.pid = in.ConsumeIntegral<std::uint8_t>();
    frame.call_from = call_from(in);
    frame.call_to = call_from(in);
    frame.user = in.ConsumeIntegral<std::uint32_t>();
    frame.data = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 600));
    agw::Encode(frame, wire);
    sent.push_back(std::move(frame));
  }
  agw::Parser parser;
  std::vector<agw::Frame> got;
  for (const std::uint8_t byte : wire) {
    if (auto frame = parser.push(byte)) got.push_back(std::move(*frame));
  }
  if (got != sent) fail("round trip changed the frames", got.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  parse_raw(data, size);
  FuzzedDataProvider script(data, size);
  round_trip(script);
  return 0;
}
