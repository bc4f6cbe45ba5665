#pragma once
// Finds the transparent-mode escape in the computer's byte stream: a silence,
// the command character three times in quick succession, and a silence after.
// Every other byte, and every command character that turns out not to belong
// to an escape, is data and passes on in its original order.

#include <cstdint>
#include <vector>

namespace tncsim {

struct EscapeTiming {
  std::uint64_t silence_before_us = 1'000'000;  // at least this quiet before the first
  std::uint64_t max_gap_us = 1'000'000;         // the next one comes sooner than this
  std::uint64_t silence_after_us = 1'000'000;   // and this quiet after the third
};

class EscapeDetector {
 public:
  explicit EscapeDetector(EscapeTiming timing = {}) : timing_(timing) {}

  // Entering transparent mode counts as the last byte received.
  void reset(std::uint64_t now_us);
  // Takes a byte from the computer; appends to data what is now known to be data.
  void push(std::uint8_t byte, std::uint64_t now_us, std::vector<std::uint8_t>& data);
  // Moves time on. True once the escape is complete (its bytes are dropped);
  // command characters that timed out as data are appended to data.
  [[nodiscard]] bool advance(std::uint64_t now_us, std::vector<std::uint8_t>& data);

  int held() const { return held_; }

 private:
  void release(std::vector<std::uint8_t>& data);

  EscapeTiming timing_;
  std::uint64_t last_byte_us_ = 0;
  std::uint64_t last_held_us_ = 0;
  int held_ = 0;
};

}  // namespace tncsim
