#pragma once
// The HF weather-fax signal: a tone between black and white frequencies, lines
// at a fixed rate, and the start, phasing and stop signals around a chart.

#include <array>
#include <cmath>
#include <numbers>

namespace wefax {

inline constexpr double black_hz = 1500.0;
inline constexpr double white_hz = 2300.0;
inline constexpr double centre_hz = (black_hz + white_hz) / 2;
inline constexpr double deviation_hz = (white_hz - black_hz) / 2;

inline constexpr std::array<int, 4> line_rates_per_minute = {60, 90, 120, 240};
inline constexpr int default_lines_per_minute = 120;
inline constexpr int default_ioc = 576;

// Start tone (black and white alternating) for each index of cooperation, and the stop tone.
inline constexpr double start_tone_576_hz = 300.0;
inline constexpr double start_tone_288_hz = 675.0;
inline constexpr double stop_tone_hz = 450.0;

inline constexpr double start_tone_seconds = 5.0;
inline constexpr double phasing_seconds = 30.0;
inline constexpr double stop_tone_seconds = 5.0;
inline constexpr double stop_black_seconds = 10.0;
// A phasing line is black but for a white pulse at its start of this share of the line.
inline constexpr double phasing_pulse_share = 0.05;

[[nodiscard]] inline constexpr bool valid_ioc(int ioc) {
  return ioc == 576 || ioc == 288;
}

[[nodiscard]] inline constexpr bool valid_line_rate(int lines_per_minute) {
  for (const int rate : line_rates_per_minute) {
    if (rate == lines_per_minute) return true;
  }
  return false;
}

// Pixels a line at full resolution: the index of cooperation times pi (1809 for 576).
inline int line_pixels(int ioc) {
  return static_cast<int>(ioc * std::numbers::pi);
}

inline constexpr double start_tone_hz(int ioc) {
  return ioc == 288 ? start_tone_288_hz : start_tone_576_hz;
}

inline constexpr double line_seconds(int lines_per_minute) {
  return 60.0 / lines_per_minute;
}

}  // namespace wefax
