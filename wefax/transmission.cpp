/*
 * Lays out the start time of every section first, then walks the samples once. Each sample's time
 * selects a section, the section gives a level from 0 (black) to 1 (white), and the level sets the
 * frequency of a single running oscillator. After the stop tone the level stays 0, which sends
 * black to the end.
 */
#include "wefax/transmission.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wefax {

namespace {

// Black and white alternating `tone_hz` times a second.
float alternation(double t, double tone_hz) {
  return static_cast<long long>(std::floor(t * tone_hz * 2)) % 2 == 0 ? 1.0f : 0.0f;
}

}  // namespace

std::vector<float> ModulateTransmission(const GreyImage& chart,
                                        const TransmissionOptions& options) {
  const double line = line_seconds(options.lines_per_minute);
  // Rounded to whole lines so that the chart starts on a line boundary: 30.2 s at 0.5 s a line
  // gives 60 lines.
  const int phasing_lines = static_cast<int>(std::lround(options.phasing_seconds / line));
  const double phasing_from = options.start_tone_seconds;
  const double chart_from = phasing_from + phasing_lines * line;
  const double stop_from = chart_from + chart.height * line;
  const double black_from = stop_from + stop_tone_seconds;
  const double total = black_from + stop_black_seconds;

  // A fast clock takes samples closer together in the transmitter's time.
  const double dt = 1 / (options.sample_rate_hz * (1 + options.clock_error_ppm * 1e-6));
  const auto count = static_cast<std::size_t>(total / dt);
  std::vector<float> samples(count);
  const double start_tone = start_tone_hz(options.ioc);
  double phase = 0;
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) * dt;
    float level = 0;
    if (t < phasing_from) {
      level = alternation(t, start_tone);
    } else if (t < chart_from) {
      const double into_line = std::fmod(t - phasing_from, line) / line;
      level = into_line < phasing_pulse_share ? 1.0f : 0.0f;
    } else if (t < stop_from) {
      const double lines = (t - chart_from) / line;
      // At 2.25 lines into a chart 1000 wide, this is row 2, pixel 250. The limits hold rounding
      // at the very end to the last row and pixel.
      const int y = std::min(chart.height - 1, static_cast<int>(lines));
      const int x = std::min(chart.width - 1, static_cast<int>((lines - y) * chart.width));
      level = chart.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(chart.width) +
                           static_cast<std::size_t>(x)] /
              255.0f;
    } else if (t < black_from) {
      level = alternation(t - stop_from, stop_tone_hz);
    }
    // Phase is summed step by step, not computed from t, so a change of level bends the frequency
    // without a jump in the wave.
    phase += 2 * std::numbers::pi *
             (black_hz + options.tuning_offset_hz + level * (white_hz - black_hz)) * dt;
    // Keeps the phase small so that its precision does not fade over a long transmission.
    if (phase > 2 * std::numbers::pi) phase -= 2 * std::numbers::pi;
    samples[n] = options.amplitude * static_cast<float>(std::sin(phase));
  }
  return samples;
}

}  // namespace wefax
