/*
 * Measures how much of each block's variation sits at each tone and keeps a separate run for each.
 * Push gathers samples and calls FinishBlock when a block is full, so shares and runs change only
 * at block ends.
 */
#include "wefax/tone_detector.hpp"

#include <cmath>
#include <numbers>

#include "wefax/wefax_signal.hpp"

namespace wefax {

namespace {

constexpr double block_seconds = 0.05;

double tone_hz(Tone tone) {
  switch (tone) {
    case Tone::start_576:
      return start_tone_576_hz;
    case Tone::start_288:
      return start_tone_288_hz;
    case Tone::stop:
      break;
  }
  return stop_tone_hz;
}

}  // namespace

ToneDetector::ToneDetector(double video_rate_hz)
    : video_rate_hz_(video_rate_hz),
      block_size_(static_cast<std::size_t>(std::lround(video_rate_hz * block_seconds))) {
  block_.reserve(block_size_);
  for (const Tone tone : all_tones) {
    coefficient_[index(tone)] = 2 * std::cos(2 * std::numbers::pi * tone_hz(tone) / video_rate_hz);
  }
}

bool ToneDetector::Push(float level) {
  block_.push_back(level);
  ++samples_;
  if (block_.size() < block_size_) return false;
  FinishBlock();
  block_.clear();
  return true;
}

void ToneDetector::FinishBlock() {
  const auto n = static_cast<double>(block_.size());
  double mean = 0;
  for (const float v : block_) mean += v;
  mean /= n;
  double energy = 0;
  for (const float v : block_) energy += (v - mean) * (v - mean);
  for (const Tone tone : all_tones) {
    const std::size_t t = index(tone);
    // Goertzel: the block's power at the tone's frequency.
    double s1 = 0, s2 = 0;
    for (const float v : block_) {
      const double s0 = (v - mean) + coefficient_[t] * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient_[t] * s1 * s2;
    // A pure sine of amplitude A has power (A * n / 2)^2 and energy n * A^2 / 2, which makes this
    // 1. A flat block has almost no energy and gets 0 instead of a division by zero.
    share_[t] = energy > 1e-9 ? 2 * power / (n * energy) : 0;
    if (share_[t] >= present_share) {
      if (run_blocks_[t] == 0) run_start_[t] = samples_ - block_.size();
      // A forgiven block is counted once the tone returns: three blocks, one miss and another
      // block make 3 + 1 + 1 = 5. A second miss in a row ends the run.
      run_blocks_[t] += 1 + missed_[t];
      missed_[t] = 0;
      run_end_[t] = samples_;
    } else if (run_blocks_[t] > 0 && ++missed_[t] > 1) {
      run_blocks_[t] = 0;
      missed_[t] = 0;
    }
  }
}

double ToneDetector::run_seconds(Tone tone) const {
  return run_blocks_[index(tone)] * static_cast<double>(block_size_) / video_rate_hz_;
}

}  // namespace wefax
