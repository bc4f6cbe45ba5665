#include "wefax/video_demodulator.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

#include "wefax/lanes.hpp"
#include "wefax/wefax_signal.hpp"

namespace wefax {

namespace {

// The filter passes the tone's swing and the video's finer detail and rejects
// noise beyond; its width in audio samples grows with the rate to keep the
// same transition band.
constexpr double cutoff_hz = 700.0;
constexpr double transition_hz = 300.0;
constexpr double video_rate_floor_hz = 8000.0;
// A sample with this many times the recent mean power is a crash (a 4.5 sigma
// peak of noise, never a steady tone); a crash's quieter tail is blanked as well.
constexpr double crash_power = 20.0;
constexpr double crash_tail_seconds = 0.008;
constexpr double power_seconds = 0.2;
constexpr double least_power = 1e-6;

int filter_length(double sample_rate_hz) {
  return static_cast<int>(std::ceil(3.3 * sample_rate_hz / transition_hz)) | 1;
}

std::vector<float> low_pass(double sample_rate_hz) {
  const int length = filter_length(sample_rate_hz);
  std::vector<float> taps(static_cast<std::size_t>(length));
  const double fc = cutoff_hz / sample_rate_hz;
  const int middle = length / 2;
  double sum = 0;
  for (int n = 0; n < length; ++n) {
    const int k = n - middle;
    const double sinc =
        k == 0 ? 2 * fc : std::sin(2 * std::numbers::pi * fc * k) / (std::numbers::pi * k);
    const double hamming = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * n / (length - 1));
    taps[static_cast<std::size_t>(n)] = static_cast<float>(sinc * hamming);
    sum += sinc * hamming;
  }
  for (float& tap : taps) tap = static_cast<float>(tap / sum);
  // Zeros in front (on the oldest samples) to a whole number of vector steps:
  // the delay stays that of the real taps.
  const std::size_t padded = (taps.size() + 2 * lane_count - 1) / (2 * lane_count) * 2 * lane_count;
  taps.insert(taps.begin(), padded - taps.size(), 0.0f);
  return taps;
}

// atan2 to float precision (a polynomial for atan on [0, 1], within 2e-8 of it,
// and the octant by symmetry), several times faster than the library's; 0 for
// (0, 0) as the library gives.
float phase_of(float y, float x) {
  const float ax = std::abs(x), ay = std::abs(y);
  const float big = std::max(ax, ay);
  if (!(big > 0)) return 0;
  const float z = std::min(ax, ay) / big;
  // Powers of z squared side by side rather than one long chain of steps.
  const float w = z * z, w2 = w * w, w4 = w2 * w2, w8 = w4 * w4;
  const float low = (1.0f - 0.3333314528f * w) + w2 * (0.1999355085f - 0.1420889944f * w);
  const float high = (0.1065626393f - 0.0752896400f * w) + w2 * (0.0429096138f - 0.0161657367f * w);
  float a = z * (low + w4 * high + w8 * 0.0028662257f);
  constexpr auto half_pi = static_cast<float>(std::numbers::pi / 2);
  constexpr auto pi = static_cast<float>(std::numbers::pi);
  if (ay > ax) a = half_pi - a;
  if (x < 0) a = pi - a;
  return y < 0 ? -a : a;
}

}  // namespace

VideoDemodulator::VideoDemodulator(double sample_rate_hz)
    : sample_rate_hz_(sample_rate_hz),
      decimation_(std::max(1, static_cast<int>(sample_rate_hz / video_rate_floor_hz))),
      video_rate_hz_(sample_rate_hz / decimation_),
      taps_(low_pass(sample_rate_hz)),
      real_taps_(filter_length(sample_rate_hz)),
      ring_i_(2 * taps_.size()),
      ring_q_(2 * taps_.size()),
      notch_(video_rate_hz_),
      level_scale_(
          static_cast<float>(video_rate_hz_ / (2 * std::numbers::pi) / (2 * deviation_hz))) {
  const double step = -2 * std::numbers::pi * centre_hz / sample_rate_hz_;
  step_re_ = std::cos(step);
  step_im_ = std::sin(step);
  power_follow_ = 1 / (power_seconds * sample_rate_hz);
  blank_after_ = static_cast<int>(crash_tail_seconds * sample_rate_hz);
}

double VideoDemodulator::delay_seconds() const {
  // Video sample k is the filter's output after audio sample k * decimation + decimation - 1.
  return ((real_taps_ - 1) / 2.0 - (decimation_ - 1)) / sample_rate_hz_;
}

void VideoDemodulator::Push(std::span<const float> audio, std::vector<float>& video,
                            std::vector<EnvelopeBlock>* envelope) {
  const std::size_t length = taps_.size();
  for (float sample : audio) {
    const double power = static_cast<double>(sample) * sample;
    const double limit = crash_power * std::max(power_, least_power);
    if (power > limit) blanking_ = blank_after_;
    // The level follows slowly and no faster than the limit lets it, so a crash
    // hardly moves it while a signal that grows is soon followed.
    power_ += power_follow_ * (std::min(power, limit) - power_);
    if (blanking_ > 0) {
      --blanking_;
      sample = 0;
      holding_ = real_taps_ / 2 / decimation_ + 1;
    }
    const auto mixed_i = static_cast<float>(sample * osc_re_);
    const auto mixed_q = static_cast<float>(sample * osc_im_);
    ring_i_[ring_at_] = ring_i_[ring_at_ + length] = mixed_i;
    ring_q_[ring_at_] = ring_q_[ring_at_ + length] = mixed_q;
    ring_at_ = ring_at_ + 1 == length ? 0 : ring_at_ + 1;
    const double re = osc_re_ * step_re_ - osc_im_ * step_im_;
    osc_im_ = osc_re_ * step_im_ + osc_im_ * step_re_;
    osc_re_ = re;
    if (++since_normalise_ == 1024) {
      const double norm = std::hypot(osc_re_, osc_im_);
      osc_re_ /= norm;
      osc_im_ /= norm;
      since_normalise_ = 0;
    }
    if (++phase_count_ < decimation_) continue;
    phase_count_ = 0;
    // The window's oldest sample is at ring_at_; the taps run over it in
    // vector lanes, two sums a channel side by side.
    const float* window_i = ring_i_.data() + ring_at_;
    const float* window_q = ring_q_.data() + ring_at_;
    Lanes i_even{}, i_odd{}, q_even{}, q_odd{};
    for (std::size_t n = 0; n < length; n += 2 * lane_count) {
      const Lanes t0 = LoadLanes(taps_.data() + n), t1 = LoadLanes(taps_.data() + n + lane_count);
      i_even += t0 * LoadLanes(window_i + n);
      q_even += t0 * LoadLanes(window_q + n);
      i_odd += t1 * LoadLanes(window_i + n + lane_count);
      q_odd += t1 * LoadLanes(window_q + n + lane_count);
    }
    const Lanes i_all = i_even + i_odd, q_all = q_even + q_odd;
    float i = (i_all[0] + i_all[1]) + (i_all[2] + i_all[3]);
    float q = (q_all[0] + q_all[1]) + (q_all[2] + q_all[3]);
    const std::complex<float> clean = notch_.Filter({i, q});
    i = clean.real();
    q = clean.imag();
    // Phase step between video samples: the tone's offset from the centre.
    const float cross = q * last_i_ - i * last_q_;
    const float dot = i * last_i_ + q * last_q_;
    last_i_ = i;
    last_q_ = q;
    const bool held = holding_ > 0;
    if (held) {
      if (blanking_ == 0) --holding_;
    } else {
      held_ = 0.5f + phase_of(cross, dot) * level_scale_;
      const double strength = static_cast<double>(i) * i + static_cast<double>(q) * q;
      block_.magnitude += std::sqrt(strength);
      block_.power += strength;
      ++block_.count;
    }
    video.push_back(held_);
    if (++block_samples_ == envelope_block) {
      if (envelope) envelope->push_back(block_);
      block_ = {};
      block_samples_ = 0;
    }
  }
}

double EnvelopeSpread(std::span<const EnvelopeBlock> blocks) {
  double magnitude = 0, power = 0;
  long count = 0;
  for (const EnvelopeBlock& b : blocks) {
    magnitude += b.magnitude;
    power += b.power;
    count += b.count;
  }
  if (count == 0 || magnitude <= 0) return 0;
  const double mean = magnitude / static_cast<double>(count);
  return power / static_cast<double>(count) / (mean * mean);
}

}  // namespace wefax
