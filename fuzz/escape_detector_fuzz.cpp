// The transparent-mode escape finder, on the computer's bytes with the gaps
// between them. Input: pairs of (gap, byte); the gap byte's low bit lets time
// move on (advance) before the byte, its other bits are the gap in 40 ms steps,
// so the one-second silences and gaps are reached from both sides.
//
// Checks after every step: no byte is lost, made up or reordered (the data out
// is the bytes in without the escapes' command characters, and what is held
// back); at most three command characters are held; an escape completes only
// after three of them in a row.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tnc/tnc_commands.hpp"
#include "tncsim/engine/escape_detector.hpp"

namespace {

void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "escape_detector: %s (%zu)\n", what, detail);
  std::abort();
}

class Checker {
 public:
  explicit Checker(std::uint64_t now_us) { detector_.reset(now_us); }

  void push(std::uint8_t byte, std::uint64_t now_us) {
    in_.push_back(byte);
    run_ = byte == tnc::command_char ? run_ + 1 : 0;
    detector_.push(byte, now_us, out_);
    check();
  }
  void advance(std::uint64_t now_us) {
    if (detector_.advance(now_us, out_)) {
      if (run_ < 3) fail("escape without three command characters", run_);
      escaped_ += 3;
      run_ = 0;
    }
    check();
  }

 private:
  // out_ must be in_ with escaped_ command characters taken out, and held() of the
  // newest still to come.
  void check() const {
    const int held = detector_.held();
    if (held < 0 || held > 3) fail("held count out of range", static_cast<std::size_t>(held));
    const std::size_t accounted = out_.size() + escaped_ + static_cast<std::size_t>(held);
    if (accounted != in_.size()) fail("bytes lost or made up", accounted);
    for (std::size_t i = in_.size() - static_cast<std::size_t>(held); i < in_.size(); ++i) {
      if (in_[i] != tnc::command_char) fail("held a byte that is not a command character", i);
    }
    std::size_t skipped = 0, o = 0;
    for (std::size_t i = 0; i < in_.size() - static_cast<std::size_t>(held); ++i) {
      if (o < out_.size() && out_[o] == in_[i]) {
        ++o;
      } else if (in_[i] == tnc::command_char) {
        ++skipped;
      } else {
        fail("data out of order or changed", i);
      }
    }
    if (o != out_.size() || skipped != escaped_) fail("escape count does not match", skipped);
  }

  tncsim::EscapeDetector detector_;
  std::vector<std::uint8_t> in_;
  std::vector<std::uint8_t> out_;
  std::size_t escaped_ = 0;
  std::size_t run_ = 0;  // command characters at the end of in_
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t now_us = 10'000'000;
  Checker checker(now_us);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const std::uint64_t gap_us = static_cast<std::uint64_t>(data[i] >> 1) * 40'000;
    now_us += gap_us;
    if (data[i] & 1) checker.advance(now_us);
    checker.push(data[i + 1], now_us);
  }
  now_us += 5'000'000;
  checker.advance(now_us);
  return 0;
}
