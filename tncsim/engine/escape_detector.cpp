#include "tncsim/engine/escape_detector.hpp"

#include <algorithm>

#include "tnc/tnc_commands.hpp"

namespace tncsim {

void EscapeDetector::reset(std::uint64_t now_us) {
  last_byte_us_ = now_us;
  held_ = 0;
}

void EscapeDetector::release(std::vector<std::uint8_t>& data) {
  data.insert(data.end(), static_cast<std::size_t>(held_), tnc::command_char);
  held_ = 0;
}

void EscapeDetector::push(std::uint8_t byte, std::uint64_t now_us,
                          std::vector<std::uint8_t>& data) {
  // Bytes stamped by different callers may come a little out of order.
  now_us = std::max(now_us, last_byte_us_);
  if (byte != tnc::command_char) {
    release(data);
    data.push_back(byte);
    last_byte_us_ = now_us;
    return;
  }
  if (held_ > 0) {
    if (held_ < tnc::escape_count && now_us - last_held_us_ < timing_.max_gap_us) {
      ++held_;
      last_held_us_ = last_byte_us_ = now_us;
      return;
    }
    // A fourth, or one too late: what was held is data; this one may begin anew.
    release(data);
  }
  if (now_us - last_byte_us_ >= timing_.silence_before_us) {
    held_ = 1;
    last_held_us_ = now_us;
  } else {
    data.push_back(byte);
  }
  last_byte_us_ = now_us;
}

bool EscapeDetector::advance(std::uint64_t now_us, std::vector<std::uint8_t>& data) {
  if (held_ == 0 || now_us < last_held_us_) return false;
  const std::uint64_t quiet_us = now_us - last_held_us_;
  if (held_ == tnc::escape_count) {
    if (quiet_us < timing_.silence_after_us) return false;
    held_ = 0;
    return true;
  }
  if (quiet_us >= timing_.max_gap_us) release(data);
  return false;
}

}  // namespace tncsim
