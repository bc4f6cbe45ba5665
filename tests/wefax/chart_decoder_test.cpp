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
