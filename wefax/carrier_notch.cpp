#include "wefax/carrier_notch.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "wefax/fft.hpp"
#include "wefax/wefax_signal.hpp"

namespace wefax {

namespace {

// A line this far above the mean of its surroundings (7 to 70 Hz away) is a
// carrier: the fax's own spectrum, spread over hundreds of hertz, never is, and
// a carrier 20 dB below the fax still stands 30 dB above it in 0.3 Hz.
constexpr double carrier_over_surroundings = 300;
constexpr double near_hz = 7, far_hz = 70;
// And it holds a share of all the power worth taking out (a carrier 20 dB below
// the fax holds 1 %).
constexpr double least_share = 0.003;
constexpr double follow_seconds = 0.3;
constexpr int forget_after = 2;  // spectra without it
constexpr std::size_t most_carriers = 3;
// A tone's neighbouring lines hold about a fifth of its central one's power.
constexpr double companion_share = 0.02;

}  // namespace

CarrierNotch::CarrierNotch(double rate_hz)
    : rate_hz_(rate_hz),
      history_(size),
      follow_(1 / (follow_seconds * rate_hz)),
      window_(size),
      spectrum_(size) {
  for (std::size_t i = 0; i < size; ++i) {
    window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / size));
  }
}

std::complex<float> CarrierNotch::Filter(std::complex<float> sample) {
  // The spectrum is taken of the signal as received, so a carrier once removed
  // is still seen and kept.
  sum_ += sample;
  if (++count_ == step) {
    history_[at_] = sum_ / static_cast<float>(step);
    at_ = (at_ + 1) % size;
    filled_ = std::min(filled_ + 1, size);
    sum_ = 0;
    count_ = 0;
    if (++since_look_ >= size && filled_ == size) {
      since_look_ = 0;
      Look();
    }
  }
  std::complex<double> out = sample;
  for (Carrier& c : carriers_) {
    c.amplitude += follow_ * (std::complex<double>(sample) * std::conj(c.phasor) - c.amplitude);
    out -= c.amplitude * c.phasor;
    c.phasor *= c.turn;
  }
  if (!carriers_.empty() && count_ == 0 && at_ % 1024 == 0) {
    for (Carrier& c : carriers_) c.phasor /= std::abs(c.phasor);
  }
  return std::complex<float>(out);
}

std::vector<double> CarrierNotch::carriers_hz() const {
  std::vector<double> hz;
  for (const Carrier& c : carriers_) hz.push_back(c.hz);
  return hz;
}

void CarrierNotch::Look() {
  for (std::size_t i = 0; i < size; ++i) spectrum_[i] = history_[(at_ + i) % size] * window_[i];
  Fft(spectrum_);
  const double spectrum_rate = rate_hz_ / step;
  const double bin_hz = spectrum_rate / size;
  auto power = [&](long k) {
    return std::norm(spectrum_[static_cast<std::size_t>(
        (k % static_cast<long>(size) + static_cast<long>(size)) % static_cast<long>(size))]);
  };
  const auto widest = static_cast<long>(widest_hz / bin_hz);
  const auto near = static_cast<long>(near_hz / bin_hz), far = static_cast<long>(far_hz / bin_hz);
  double total = 0;
  for (const std::complex<float>& each : spectrum_) total += std::norm(each);
  for (Carrier& c : carriers_) ++c.unseen;
  // The strongest lines first, each compared with its surroundings.
  // In the middle of the band and beyond where the fax goes (a carrier there
  // still beats with black or white in the filter's skirts).
  const auto beyond = static_cast<long>(beyond_hz / bin_hz);
  const auto edge =
      std::min(static_cast<long>(edge_hz / bin_hz), static_cast<long>(size / 2) - far - 2);
  std::vector<long> peaks;
  for (long k = -edge; k <= edge; ++k) {
    if (std::abs(k) > widest && std::abs(k) < beyond) continue;
    const double p = power(k);
    if (p > power(k - 1) && p >= power(k + 1)) peaks.push_back(k);
  }
  std::sort(peaks.begin(), peaks.end(), [&](long a, long b) { return power(a) > power(b); });
  if (peaks.size() > 8) peaks.resize(8);
  for (const long k : peaks) {
    double around = 0;
    int n = 0;
    for (long d = near; d <= far; ++d) {
      around += power(k - d) + power(k + d);
      n += 2;
    }
    around /= n;
    // A Hann window spreads a line over three bins.
    const double line = power(k - 1) + power(k) + power(k + 1);
    if (line < carrier_over_surroundings * around || line < least_share * total) continue;
    // A start or stop tone is a line spectrum too, its lines the alternation's
    // frequency apart and one of them at the centre: a line with such a
    // neighbour is a tone, not a carrier (near the band's edge it has one only).
    auto stands = [&](long at) {
      const double near_line = std::max({power(at - 1), power(at), power(at + 1)});
      return near_line > companion_share * power(k);
    };
    bool tone = false;
    for (const double hz : {start_tone_576_hz, start_tone_288_hz, stop_tone_hz}) {
      const auto apart = std::lround(hz / bin_hz);
      tone = tone || stands(k - apart) || stands(k + apart);
    }
    if (tone) continue;
    const double l = std::log(power(k - 1) + 1e-30), c = std::log(power(k) + 1e-30),
                 r = std::log(power(k + 1) + 1e-30);
    const double denominator = l - 2 * c + r;
    const double hz = (k + (denominator < 0 ? 0.5 * (l - r) / denominator : 0)) * bin_hz;
    const auto known = std::find_if(carriers_.begin(), carriers_.end(), [&](const Carrier& each) {
      return std::abs(each.hz - hz) < 2 * bin_hz;
    });
    if (known != carriers_.end()) {
      known->unseen = 0;
      continue;
    }
    if (carriers_.size() >= most_carriers) continue;
    Carrier fresh;
    fresh.hz = hz;
    fresh.turn = std::polar(1.0, 2 * std::numbers::pi * hz / rate_hz_);
    carriers_.push_back(fresh);
  }
  std::erase_if(carriers_, [](const Carrier& c) { return c.unseen > forget_after; });
}

}  // namespace wefax
