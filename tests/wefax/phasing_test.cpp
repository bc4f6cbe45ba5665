// The phasing lines: the line rate told from the pulse's repetition, the pulse
// found to a fraction of a sample, and the fit through the pulses.

#include "wefax/phasing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "wefax/wefax_signal.hpp"

namespace {

constexpr double rate_hz = 8000;

// Phasing lines with the pulse's centre at `phase` of the line, each line
// `period` samples long, with noise of `sigma`. Sample i holds the share of
// [i, i + 1) that the pulse covers (the pulse smoothed, taken at i + 1/2), so a
// pulse between samples shows.
std::vector<float> Phasing(double period, double phase, double seconds, float sigma = 0) {
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0, sigma > 0 ? sigma : 1);
  const double width = wefax::phasing_pulse_share * period;
  std::vector<float> video(static_cast<std::size_t>(seconds * rate_hz));
  for (std::size_t i = 0; i < video.size(); ++i) {
    const double x = static_cast<double>(i);
    const double centre = phase * period + std::round((x - phase * period) / period) * period;
    const double covered =
        std::max(0.0, std::min(x + 1, centre + width / 2) - std::max(x, centre - width / 2));
    video[i] = static_cast<float>(covered) + (sigma > 0 ? noise(random) : 0.0f);
  }
  return video;
}

TEST(GuessLineRate, TellsEachRateAndWhereThePulseIs) {
  for (const int rate : wefax::line_rates_per_minute) {
    for (const double phase : {0.1, 0.5, 0.93}) {
      SCOPED_TRACE(testing::Message() << rate << " lines a minute, pulse at " << phase);
      const double period = rate_hz * wefax::line_seconds(rate);
      const auto guess = wefax::GuessLineRate(Phasing(period, phase, 6, 0.3f), rate_hz);
      EXPECT_EQ(guess.lines_per_minute, rate);
      EXPECT_NEAR(guess.pulse_phase, phase, 0.01);
    }
  }
}

TEST(GuessLineRate, FindsNothingWithoutPulses) {
  std::vector<float> video(6 * static_cast<std::size_t>(rate_hz), 0.0f);
  EXPECT_EQ(wefax::GuessLineRate(video, rate_hz).lines_per_minute, 0);
  std::mt19937 random(1);
  std::uniform_real_distribution<float> level(0, 1);
  for (float& v : video) v = level(random);
  EXPECT_EQ(wefax::GuessLineRate(video, rate_hz).lines_per_minute, 0);
}

TEST(FindPulse, PlacesThePulseToAFractionOfASample) {
  const double period = 4000;
  for (const double phase : {0.25, 0.25 + 0.3 / period, 0.25 + 0.7 / period}) {
    const auto video = Phasing(period, phase, 1);
    const auto pulse = wefax::FindPulse(video, 500, 1500, 200);
    ASSERT_TRUE(pulse.has_value());
    EXPECT_NEAR(pulse->centre, phase * period - 0.5, 0.1);
    EXPECT_NEAR(pulse->width, 200, 2);
  }
}

TEST(FindPulse, RefusesWhatIsNoPhasingPulse) {
  const double period = 4000;
  const auto video = Phasing(period, 0.25, 1);
  // Cut by the window's edge.
  EXPECT_FALSE(wefax::FindPulse(video, 950, 1500, 200).has_value());
  // Far wider than a phasing pulse, or on a light line.
  std::vector<float> wide(2000, 0.0f);
  std::fill(wide.begin() + 500, wide.begin() + 1200, 1.0f);
  EXPECT_FALSE(wefax::FindPulse(wide, 0, 2000, 200).has_value());
  std::vector<float> light(2000, 0.8f);
  std::fill(light.begin() + 900, light.begin() + 1100, 1.0f);
  EXPECT_FALSE(wefax::FindPulse(light, 0, 2000, 200).has_value());
}

TEST(FitLine, FindsTheSlopeAndDropsAStrayPoint) {
  std::vector<double> lines, positions;
  for (int m = 0; m < 50; ++m) {
    lines.push_back(m);
    positions.push_back(100 + 0.6 * m + (m % 2 == 0 ? 0.2 : -0.2));
  }
  positions[20] += 300;  // a pulse taken from a noise burst
  const wefax::LineFit fit = wefax::FitLine(lines, positions);
  EXPECT_NEAR(fit.slope, 0.6, 0.01);
  EXPECT_NEAR(fit.intercept, 100, 0.2);
  EXPECT_EQ(fit.used, 49);
}

}  // namespace
