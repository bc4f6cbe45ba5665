// The viewer's waits for the TNC: bytes from the input arrive in the receive ring,
// then WaitForText looks for a pattern and ReadReplyLine reads what follows.
// The first byte sets the waits' poll budget (1 to 4081 polls: past the ring's
// size, so a budget can outlast the bytes or run out among them; the full budget
// would cost every input 60000 polls). The second picks the pattern (the ones the
// viewer waits for, or one from the input). The clock is virtual, so the silence
// at the end costs no real time.
//
// Checks: a full ring drops exactly the bytes beyond its 2047; a found pattern is
// what the consumed bytes end with (letter case aside); a pattern not found
// either spent the budget on bytes (then at least that many bytes were taken and
// no time passed) or took every byte and ended within the budget's time; the
// reply line is the bytes up to the next carriage return, at most 29 of them kept,
// and no more bytes are taken than the line and its return, or the budget.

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
constexpr std::uint64_t budget_us(int budget) {
  return std::uint64_t(budget + 1) * skyvane::PollPacer::EmptyPollUs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int budget = 1 + data[0] * 16;
  static constexpr std::string_view patterns[] = {"cmd:", "MAXUSERS\r\n", "WEFAX 1280\r\n"};
  std::string pattern;
  std::size_t at = 2;
  if ((data[1] & 3) < 3) {
    pattern = patterns[data[1] & 3];
  } else {
    const std::size_t length = std::min<std::size_t>(data[1] >> 2, size - 2);
    pattern.assign(reinterpret_cast<const char*>(data + 2), length);
    at += length;
  }
  const std::string received(reinterpret_cast<const char*>(data + at), size - at);

  pc::VirtualClock clock;
  pc::Waker waker;
  skyvane::PollPacer pacer(clock, waker);
  skyvane::ViewerPort port({}, pacer);
  skyvane::TncDialogue dialogue(port, pacer, budget);
  for (const char c : received) port.on_receive(static_cast<std::uint8_t>(c));

  const std::size_t kept =
      std::min<std::size_t>(received.size(), skyvane::ViewerRing::size_bytes - 1);
  if (port.DroppedCount() != received.size() - kept) fail("ring dropped", port.DroppedCount());
  if (port.Ring().unread_count() != kept) fail("ring holds", port.Ring().unread_count());
  const std::string_view in_ring = std::string_view(received).substr(0, kept);

  const std::uint64_t start_us = clock.now_us();
  const bool found = dialogue.WaitForText(pattern);
  const std::size_t consumed = kept - port.Ring().unread_count();
  if (found) {
    if (!ends_with_folded(in_ring.substr(0, consumed), pattern))
      fail("found what was not there", consumed);
  } else if (consumed != kept) {
    // Only mismatched bytes spend the budget while bytes are waiting.
    if (consumed < static_cast<std::size_t>(budget)) fail("gave up early", consumed);
    if (clock.now_us() != start_us) fail("waited with bytes unread", kept - consumed);
  } else if (clock.now_us() - start_us > budget_us(budget)) {
    fail("wait overran its budget", clock.now_us() - start_us);
  }

  const std::string_view rest = in_ring.substr(consumed);
  const std::size_t line_end = rest.find('\r');
  const std::uint64_t reply_start_us = clock.now_us();
  const std::string reply = dialogue.ReadReplyLine();
  // Every byte and every empty poll spends one of the budget.
  const std::size_t taken =
      std::min<std::size_t>(static_cast<std::size_t>(budget),
                            line_end == std::string_view::npos ? rest.size() : line_end + 1);
  const std::string_view line = rest.substr(0, std::min(taken, line_end));
  if (reply != line.substr(0, skyvane::TncDialogue::ReplyCapacity))
    fail("reply line", reply.size());
  if (port.Ring().unread_count() != rest.size() - taken)
    fail("reply took", port.Ring().unread_count());
  if (clock.now_us() - reply_start_us > budget_us(budget))
    fail("reply overran its budget", clock.now_us() - reply_start_us);
  return 0;
}
