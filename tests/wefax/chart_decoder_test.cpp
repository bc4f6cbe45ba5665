// Round trips through our own modulator: the chart comes back in place, at the
// rate, IOC and clock error it was sent with.

#include "wefax/chart_decoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/wefax/chart_fixture.hpp"
#include "wefax/transmission.hpp"

namespace {

using wefax_testing::CollectedCharts;
using wefax_testing::Decode;
using wefax_testing::TestChart;

struct RoundTripCase {
  int lines_per_minute;
  int ioc;
  double sample_rate_hz;
  double ppm;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ComesBackInPlace) {
  const RoundTripCase c = GetParam();
  const wefax::GreyImage chart = TestChart(wefax::line_pixels(c.ioc), 60);
  wefax::TransmissionOptions options;
  options.sample_rate_hz = c.sample_rate_hz;
  options.lines_per_minute = c.lines_per_minute;
  options.ioc = c.ioc;
  options.phasing_seconds = 20;
  options.clock_error_ppm = c.ppm;
  const std::vector<float> audio = wefax::ModulateTransmission(chart, options);
  const CollectedCharts charts = Decode(audio, c.sample_rate_hz, {});
  ASSERT_EQ(charts.charts.size(), 1u);
  const auto& got = charts.charts[0];
  EXPECT_EQ(got.info.lines_per_minute, c.lines_per_minute);
  EXPECT_EQ(got.info.ioc, c.ioc);
  EXPECT_NEAR(got.info.ppm, c.ppm, 15);
  // In the receiver's time, which runs fast with its clock.
  const double start = (options.start_tone_seconds + options.phasing_seconds) * (1 + c.ppm * 1e-6);
  EXPECT_NEAR(got.info.start_seconds, start, 0.01 * wefax::line_seconds(c.lines_per_minute));
  ASSERT_EQ(got.image.height, chart.height);
  ASSERT_EQ(got.image.width, chart.width);
  EXPECT_GE(wefax_testing::Agreement(got.image, chart), 0.97);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RoundTrip,
    ::testing::Values(RoundTripCase{120, 576, 11025, 0}, RoundTripCase{60, 576, 8000, 0},
                      RoundTripCase{90, 576, 22050, -100}, RoundTripCase{240, 576, 48000, 150},
                      RoundTripCase{120, 288, 44100, 200}, RoundTripCase{240, 288, 16000, 0}));

}  // namespace

namespace {

std::vector<float> Transmission(const wefax::GreyImage& chart, double ppm = 0) {
  wefax::TransmissionOptions options;
  options.lines_per_minute = 240;
  options.phasing_seconds = 10;
  options.clock_error_ppm = ppm;
  return wefax::ModulateTransmission(chart, options);
}

TEST(ChartDecoder, AGivenClockErrorIsUsedInsteadOfTheMeasuredOne) {
  const wefax::GreyImage chart = TestChart(wefax::line_pixels(576), 200);
  const std::vector<float> audio = Transmission(chart, 300);
  struct Case {
    double given;
    double least_agreement, most_agreement;
  };
  // The right figure keeps the chart straight; a wrong one slants it.
  for (const Case c : {Case{300, 0.97, 1.0}, Case{-300, 0.0, 0.9}}) {
    SCOPED_TRACE(c.given);
    wefax::DecoderOptions options;
    options.ppm = c.given;
    const CollectedCharts charts = Decode(audio, 11025, options);
    ASSERT_EQ(charts.charts.size(), 1u);
    EXPECT_EQ(charts.charts[0].info.ppm, c.given);
    EXPECT_FALSE(charts.charts[0].info.ppm_measured);
    const double agreement = wefax_testing::Agreement(charts.charts[0].image, chart);
    EXPECT_GE(agreement, c.least_agreement);
    EXPECT_LE(agreement, c.most_agreement);
  }
}

TEST(ChartDecoder, EachChartOfARecordingIsItsOwn) {
  const wefax::GreyImage first = TestChart(wefax::line_pixels(576), 40);
  wefax::GreyImage second = TestChart(wefax::line_pixels(576), 70);
  for (auto& pixel : second.pixels) pixel = static_cast<std::uint8_t>(255 - pixel);
  std::vector<float> audio = Transmission(first);
  const std::vector<float> more = Transmission(second);
  audio.insert(audio.end(), more.begin(), more.end());
  const CollectedCharts charts = Decode(audio, 11025, {});
  ASSERT_EQ(charts.charts.size(), 2u);
  EXPECT_EQ(charts.charts[0].ended_lines, 40);
  EXPECT_EQ(charts.charts[1].ended_lines, 70);
  EXPECT_GE(wefax_testing::Agreement(charts.charts[0].image, first), 0.97);
  EXPECT_GE(wefax_testing::Agreement(charts.charts[1].image, second), 0.97);
}

TEST(ChartDecoder, ARecordingCutShortEndsTheChartWithItsWholeLines) {
  const wefax::GreyImage chart = TestChart(wefax::line_pixels(576), 100);
  std::vector<float> audio = Transmission(chart);
  // Cut 40.5 lines into the chart: 15 s of start tone and phasing, a quarter second a line.
  audio.resize(static_cast<std::size_t>((15 + 40.5 * 0.25) * 11025));
  const CollectedCharts charts = Decode(audio, 11025, {});
  ASSERT_EQ(charts.charts.size(), 1u);
  EXPECT_EQ(charts.charts[0].ended_lines, 40);
  EXPECT_GE(wefax_testing::Agreement(charts.charts[0].image, chart), 0.97);
}

TEST(ChartDecoder, PhasingWithoutAStartToneIsAChartOfTheUsualIoc) {
  const wefax::GreyImage chart = TestChart(wefax::line_pixels(576), 100);
  const std::vector<float> audio = Transmission(chart, 120);
  // The recording begins a second into the phasing: no start tone was heard.
  const std::vector<float> late(audio.begin() + 6 * 11025, audio.end());
  const CollectedCharts charts = Decode(late, 11025, {});
  ASSERT_EQ(charts.charts.size(), 1u);
  EXPECT_EQ(charts.charts[0].info.ioc, 576);
  EXPECT_TRUE(charts.charts[0].info.ioc_assumed);
  EXPECT_EQ(charts.charts[0].info.lines_per_minute, 240);
  EXPECT_NEAR(charts.charts[0].info.ppm, 120, 15);
  EXPECT_EQ(charts.charts[0].ended_lines, 100);
  EXPECT_GE(wefax_testing::Agreement(charts.charts[0].image, chart), 0.97);
  // With the start tone it is not assumed.
  EXPECT_FALSE(Decode(audio, 11025, {}).charts.at(0).info.ioc_assumed);
}

TEST(ChartDecoder, NoChartWithoutPhasing) {
  const wefax::GreyImage chart = TestChart(wefax::line_pixels(576), 100);
  // A start tone followed straight by the picture, with no phasing.
  wefax::TransmissionOptions options;
  options.phasing_seconds = 0;
  EXPECT_TRUE(Decode(wefax::ModulateTransmission(chart, options), 11025, {}).charts.empty());
  // Silence and noise.
  std::vector<float> quiet(30 * 11025, 0.0f);
  EXPECT_TRUE(Decode(quiet, 11025, {}).charts.empty());
}

}  // namespace

namespace {

TEST(ChartDecoder, AReceiverTunedALittleOffKeepsTheGreyLevels) {
  // A grey wedge across the line; with black and white taken from the phasing
  // lines, every level comes back within a few steps.
  const int width = wefax::line_pixels(576);
  wefax::GreyImage wedge{width, 20, {}};
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < width; ++x)
      wedge.pixels.push_back(static_cast<std::uint8_t>(x * 255 / (width - 1)));
  }
  for (const double offset : {-120.0, 0.0, 90.0}) {
    SCOPED_TRACE(offset);
    wefax::TransmissionOptions options;
    options.lines_per_minute = 240;
    options.phasing_seconds = 10;
    options.tuning_offset_hz = offset;
    const CollectedCharts charts = Decode(wefax::ModulateTransmission(wedge, options), 11025, {});
    ASSERT_EQ(charts.charts.size(), 1u);
    const wefax::GreyImage& got = charts.charts[0].image;
    ASSERT_EQ(got.height, 20);
    double worst = 0;
    // Away from the line's ends, where the filter spreads the jump from white to black.
    for (int y = 2; y < 18; ++y) {
      for (int x = width / 20; x < width - width / 20; ++x) {
        const double miss = std::abs(got.pixels[static_cast<std::size_t>(y * width + x)] -
                                     wedge.pixels[static_cast<std::size_t>(y * width + x)]);
        worst = std::max(worst, miss);
      }
    }
    EXPECT_LE(worst, 12);
  }
}

}  // namespace
