// The clock error from a chart's own lines: lines a little longer or shorter
// than nominal, made of a pattern that repeats from line to line.

#include "wefax/line_drift.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr double nominal = 2756.25;  // 11025 Hz, 240 lines a minute

// `lines` lines of `nominal + drift` samples each: the same bars of random
// widths across every line, as a chart's strokes, with noise.
std::vector<float> Lines(double drift, int lines, double sigma = 0.05) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> width(0.002, 0.02);
  std::vector<double> edges{0};
  while (edges.back() < 1) edges.push_back(edges.back() + width(random));
  std::normal_distribution<double> noise(0, sigma);
  const double period = nominal + drift;
  std::vector<float> video(static_cast<std::size_t>(lines * period));
  for (std::size_t i = 0; i < video.size(); ++i) {
    const double x = std::fmod(static_cast<double>(i), period) / period;
    const auto bar = std::upper_bound(edges.begin(), edges.end(), x) - edges.begin();
    video[i] = static_cast<float>((bar % 2 == 0 ? 0.9 : 0.1) + noise(random));
  }
  return video;
}

std::optional<double> Measured(const std::vector<float>& video, std::optional<double> prior,
                               double prior_error) {
  wefax::LineDrift drift(nominal);
  drift.Start(prior, prior_error);
  // As the receiver does: the near search until the far one starts, then both.
  for (int pass = 0; pass < 2; ++pass) {
    const bool far = drift.far_running();
    for (double start = 0;
         start + drift.ahead() < static_cast<double>(video.size()) && drift.far_running() == far;
         start += nominal) {
      drift.Add(video, 0, start);
    }
  }
  return drift.per_line();
}

TEST(LineDrift, MeasuresTheLinesMovementFromTheLinesAlone) {
  // Drifts of -1000 to +1000 ppm and none; each within 0.003 samples a line
  // (about 1 ppm), far finer than the neighbouring lines' search alone.
  for (const double drift : {-2.7, -0.41, 0.0, 0.83, 2.2}) {
    SCOPED_TRACE(drift);
    const auto got = Measured(Lines(drift, 200), std::nullopt, 0);
    ASSERT_TRUE(got);
    EXPECT_NEAR(*got, drift, 0.003);
  }
}

TEST(LineDrift, APriorIsRefinedByTheLinesAsItsErrorAllows) {
  const std::vector<float> video = Lines(0.5, 200);
  // A loose prior 0.05 off gives way to the lines; a tight one holds.
  const auto loose = Measured(video, 0.55, 0.05);
  ASSERT_TRUE(loose);
  EXPECT_NEAR(*loose, 0.5, 0.005);
  const auto tight = Measured(video, 0.52, 1e-5);
  ASSERT_TRUE(tight);
  EXPECT_NEAR(*tight, 0.52, 0.001);
}

TEST(LineDrift, PlainPaperOrNoiseMeasuresNothing) {
  std::mt19937 random(9);
  std::normal_distribution<float> noise(0.5f, 0.3f);
  std::vector<float> plain(200 * 2757, 1.0f);
  std::vector<float> hiss(200 * 2757);
  for (float& v : hiss) v = noise(random);
  EXPECT_FALSE(Measured(plain, std::nullopt, 0));
  EXPECT_FALSE(Measured(hiss, std::nullopt, 0));
}

}  // namespace
