#pragma once
// The modulator: a grey chart as a whole transmission (start tone, phasing
// lines, the chart a line at a time, stop tone, black), as audio samples.

#include <cstdint>
#include <vector>

#include "wefax/grey_image.hpp"
#include "wefax/wefax_signal.hpp"

namespace wefax {

struct TransmissionOptions {
  double sample_rate_hz = 11025;
  int lines_per_minute = default_lines_per_minute;
  int ioc = default_ioc;
  double start_tone_seconds = wefax::start_tone_seconds;
  double phasing_seconds = wefax::phasing_seconds;
  // A receiver whose sample clock runs this much fast: more samples a line than nominal.
  double clock_error_ppm = 0;
  float amplitude = 0.5f;
  // Every frequency moved by this much, as by a receiver tuned a little off.
  double tuning_offset_hz = 0;
};

// Each chart row fills one line, its pixels spread evenly over the line.
std::vector<float> ModulateTransmission(const GreyImage& chart, const TransmissionOptions& options);

}  // namespace wefax
