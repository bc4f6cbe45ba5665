// Terminal input bytes with the gaps between them. Input: pairs of (gap, byte);
// a gap byte's low bits say how many milliseconds passed since the last byte,
// with the Esc timeout reachable from either side.
//
// Checks: no keystroke word 0; never more keys than bytes; the Esc timer is
// never further off than its timeout, and nothing is pending once it ran or the
// input ended; the terminal's reports consistent (a cell size whole and sane);
// after any input, Esc, a pause and 'a' give 'a' again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pc/display/terminal_key_decoder.hpp"

namespace {

void fail(const char* what, std::uint64_t detail) {
  std::fprintf(stderr, "terminal_keys: %s (%llu)\n", what, static_cast<unsigned long long>(detail));
  std::abort();
}

class Checker {
 public:
  void feed(std::uint8_t byte, std::uint64_t now_ms) {
    decoder_.feed(byte, now_ms);
    ++bytes_;
    after(now_ms);
  }
  void expire(std::uint64_t now_ms) {
    decoder_.expire(now_ms);
    after(now_ms);
  }
  void finish(std::uint64_t now_ms) {
    decoder_.finish();
    after(now_ms);
    if (decoder_.pending_ms(now_ms) != -1) fail("pending after finish", 0);
  }
  std::vector<std::uint16_t> take() {
    std::vector<std::uint16_t> last;
    last.swap(last_);
    return last;
  }
  pc::TerminalKeyDecoder& decoder() { return decoder_; }

 private:
  void after(std::uint64_t now_ms) {
    const int pending = decoder_.pending_ms(now_ms);
    if (pending < -1 || pending > static_cast<int>(pc::TerminalKeyDecoder::esc_timeout_ms)) {
      fail("pending_ms out of range", static_cast<std::uint64_t>(pending));
    }
    for (const std::uint16_t word : decoder_.take_keys()) {
      if (word == 0) fail("keystroke word 0", keys_);
      ++keys_;
      last_.push_back(word);
    }
    if (keys_ > bytes_) fail("more keys than bytes", keys_);
    const pc::TerminalReports& reports = decoder_.reports();
    if (reports.sixel && !reports.device_attributes) fail("sixel without a DA1 answer", 0);
    const bool width = reports.cell_width != 0, height = reports.cell_height != 0;
    if (width != height || reports.cell_width < 0 || reports.cell_width > 1000 ||
        reports.cell_height < 0 || reports.cell_height > 1000) {
      fail("cell size out of range", static_cast<std::uint64_t>(reports.cell_width));
    }
  }

  pc::TerminalKeyDecoder decoder_;
  std::uint64_t bytes_ = 0;
  std::uint64_t keys_ = 0;
  std::vector<std::uint16_t> last_;
};

// 0, 1, ..., 39, 40, 41, then long pauses.
std::uint64_t gap_ms(std::uint8_t g) {
  if (g < 48) return g;
  return static_cast<std::uint64_t>(g - 47) * 50;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Checker checker;
  std::uint64_t now_ms = 1000;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const std::uint8_t gap = data[i];
    now_ms += gap_ms(static_cast<std::uint8_t>(gap & 0x7F));
    // The high bit lets the front-end's timer run before the byte comes.
    if (gap & 0x80) {
      checker.expire(now_ms);
      const int pending = checker.decoder().pending_ms(now_ms);
      if (pending == 0) fail("expire left a decided timeout pending", 0);
    }
    checker.feed(data[i + 1], now_ms);
  }

  // Whatever came before, the keyboard must come back: Esc, its timeout, a pause, 'a'.
  checker.take();
  now_ms += 1000;
  checker.feed(0x1B, now_ms);
  now_ms += pc::TerminalKeyDecoder::esc_timeout_ms;
  checker.expire(now_ms);
  now_ms += 1000;
  checker.feed('a', now_ms);
  const std::vector<std::uint16_t> keys = checker.take();
  if (keys.empty() || keys.back() != 0x1E61) {
    fail("'a' after a pause did not arrive as 1E61h", keys.empty() ? 0 : keys.back());
  }
  checker.finish(now_ms);
  return 0;
}
