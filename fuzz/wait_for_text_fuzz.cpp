// The viewer's waits for the TNC: bytes from the input arrive in the receive ring,
// then WaitForText looks for a pattern and ReadReplyLine reads what follows.
// The first byte picks the pattern (the ones the viewer waits for, or one from the
// input); the clock is virtual, so the silence at the end costs no real time.
//
// Checks: a full ring drops exactly the bytes beyond its 2047; a found pattern is
// what the consumed bytes end with (letter case aside), a pattern not found leaves
// nothing unread and ends within the poll budget's time; the reply line is the
// bytes up to the next carriage return, at most 29 of them, and nothing else is
// taken from the ring.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/clock/clock.hpp"
#include "pc/clock/waker.hpp"
#include "skyvane/poll_pacer.hpp"
#include "skyvane/tnc_dialogue.hpp"
#include "skyvane/viewer_port.hpp"

namespace {

void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "wait_for_text: %s (%zu)\n", what, detail);
  std::abort();
}

bool ends_with_folded(std::string_view text, std::string_view pattern) {
  if (text.size() < pattern.size()) return false;
  const std::string_view end = text.substr(text.size() - pattern.size());
  return std::equal(end.begin(), end.end(), pattern.begin(), [](char a, char b) {
    return skyvane::FoldCase(static_cast<std::uint8_t>(a)) ==
           skyvane::FoldCase(static_cast<std::uint8_t>(b));
  });
}

// The longest a wait may take on the virtual clock: every poll of its budget
// empty, each a slice long, and a slice of slack.
constexpr std::uint64_t budget_us =
    std::uint64_t{skyvane::TncDialogue::PollBudget + 1} * skyvane::PollPacer::EmptyPollUs;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static constexpr std::string_view patterns[] = {"cmd:", "MAXUSERS\r\n", "WEFAX 1280\r\n"};
  std::string pattern;
  std::size_t at = 1;
  if ((data[0] & 3) < 3) {
    pattern = patterns[data[0] & 3];
  } else {
    const std::size_t length = std::min<std::size_t>(data[0] >> 2, size - 1);
    pattern.assign(reinterpret_cast<const char*>(data + 1), length);
    at += length;
  }
  const std::string received(reinterpret_cast<const char*>(data + at), size - at);

  pc::VirtualClock clock;
  pc::Waker waker;
  skyvane::PollPacer pacer(clock, waker);
  skyvane::ViewerPort port({}, pacer);
  skyvane::TncDialogue dialogue(port, pacer);
  for (const char c : received) port.on_receive(static_cast<std::uint8_t>(c));

  const std::size_t kept =
      std::min<std::size_t>(received.size(), skyvane::ViewerRing::SizeBytes - 1);
  if (port.DroppedCount() != received.size() - kept) fail("ring dropped", port.DroppedCount());
  if (port.Ring().UnreadCount() != kept) fail("ring holds", port.Ring().UnreadCount());
  const std::string_view in_ring = std::string_view(received).substr(0, kept);

  const std::uint64_t start_us = clock.now_us();
  const bool found = dialogue.WaitForText(pattern);
  const std::size_t consumed = kept - port.Ring().UnreadCount();
  if (found) {
    if (!ends_with_folded(in_ring.substr(0, consumed), pattern))
      fail("found what was not there", consumed);
  } else {
    if (consumed != kept) fail("gave up with bytes unread", kept - consumed);
    if (clock.now_us() - start_us > budget_us)
      fail("wait overran its budget", clock.now_us() - start_us);
  }

  const std::string_view rest = in_ring.substr(consumed);
  const std::size_t line_end = rest.find('\r');
  const std::string reply = dialogue.ReadReplyLine();
  const std::string_view line = rest.substr(0, line_end);
  if (reply != line.substr(0, skyvane::TncDialogue::ReplyCapacity))
    fail("reply line", reply.size());
  const std::size_t taken = line_end == std::string_view::npos ? rest.size() : line_end + 1;
  if (port.Ring().UnreadCount() != rest.size() - taken)
    fail("reply took", port.Ring().UnreadCount());
  return 0;
}
