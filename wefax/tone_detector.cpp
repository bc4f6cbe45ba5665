#include "wefax/tone_detector.hpp"

#include <cmath>
#include <numbers>

#include "wefax/wefax_signal.hpp"

namespace wefax {

namespace {

constexpr double block_seconds = 0.05;
// A block holds the tone when its component along the window's sum is this
// share of the strongest block's.
constexpr double tone_block_share = 0.35;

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
    step_[index(tone)] = std::polar(1.0, -2 * std::numbers::pi * tone_hz(tone) / video_rate_hz);
    phasor_[index(tone)] = 1;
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

int ToneDetector::FirstToneBlock(std::size_t t) const {
  std::complex<double> sum = 0;
  for (const auto& part : parts_) sum += part[t];
  if (std::abs(sum) == 0) return 0;
  const std::complex<double> along = std::conj(sum) / std::abs(sum);
  double strongest = 0;
  for (const auto& part : parts_) strongest = std::max(strongest, (part[t] * along).real());
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    if ((parts_[k][t] * along).real() >= tone_block_share * strongest) return static_cast<int>(k);
  }
  return 0;
}

int ToneDetector::LastToneBlock(std::size_t t) const {
  std::complex<double> sum = 0;
  for (const auto& part : parts_) sum += part[t];
  const auto last = static_cast<int>(parts_.size()) - 1;
  if (std::abs(sum) == 0) return last;
  const std::complex<double> along = std::conj(sum) / std::abs(sum);
  double strongest = 0;
  for (const auto& part : parts_) strongest = std::max(strongest, (part[t] * along).real());
  for (int k = last; k >= 0; --k) {
    if ((parts_[static_cast<std::size_t>(k)][t] * along).real() >= tone_block_share * strongest) {
      return k;
    }
  }
  return last;
}

void ToneDetector::FinishBlock() {
  const auto n = static_cast<double>(block_.size());
  double mean = 0;
  for (const float v : block_) mean += v;
  mean /= n;
  double energy = 0;
  for (const float v : block_) energy += (v - mean) * (v - mean);
  std::array<std::complex<double>, 3> part{};
  for (std::size_t t = 0; t < 3; ++t) {
    // The block's component at the tone, its phase counted from the first sample
    // ever, so that blocks add up in phase.
    // The products written out: the library's also checks every result for
    // infinities, which costs as much again.
    double sum_re = 0, sum_im = 0, re = phasor_[t].real(), im = phasor_[t].imag();
    const double step_re = step_[t].real(), step_im = step_[t].imag();
    for (const float v : block_) {
      sum_re += (v - mean) * re;
      sum_im += (v - mean) * im;
      const double next_re = re * step_re - im * step_im;
      im = re * step_im + im * step_re;
      re = next_re;
    }
    const std::complex<double> sum{sum_re, sum_im}, phasor{re, im};
    phasor_[t] = phasor / std::abs(phasor);
    part[t] = sum;
  }
  parts_.push_back(part);
  energies_.push_back(energy);
  if (static_cast<int>(parts_.size()) > window_blocks) {
    parts_.erase(parts_.begin());
    energies_.erase(energies_.begin());
  }
  double energies = 0;
  for (const double e : energies_) energies += e;
  const double window = n * static_cast<double>(parts_.size());
  const std::uint64_t window_from = samples_ - static_cast<std::uint64_t>(window);
  for (std::size_t t = 0; t < 3; ++t) {
    std::complex<double> sum = 0;
    for (const auto& each : parts_) sum += each[t];
    share_[t] = energies > 1e-9 ? 2 * std::norm(sum) / (window * energies) : 0;
    // And the alternation swings most of the way between black and white, where
    // a chart's lettering or hatching that happens to repeat at the tone's
    // frequency fills only part of each line.
    const double amplitude = 2 * std::abs(sum) / window;
    const bool present = share_[t] >= present_share && amplitude >= least_amplitude;
    if (present && !running_[t]) {
      running_[t] = true;
      run_start_[t] = window_from + static_cast<std::uint64_t>(FirstToneBlock(t)) * block_size_;
    }
    if (present) {
      run_end_[t] = window_from + static_cast<std::uint64_t>(LastToneBlock(t) + 1) * block_size_;
    } else if (running_[t]) {
      running_[t] = false;
    }
  }
}

double ToneDetector::run_seconds(Tone tone) const {
  const std::size_t t = index(tone);
  if (!running_[t]) return 0;
  return static_cast<double>(run_end_[t] - run_start_[t]) / video_rate_hz_;
}

}  // namespace wefax
