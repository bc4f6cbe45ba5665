// Round trips through our own modulator: the chart comes back in place, at the
// rate, IOC and clock error it was sent with.

#include "wefax/chart_decoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tests/wefax/chart_fixture.hpp"
#include "wefax/transmission.hpp"

namespace {

using testing_support::CollectedCharts;
using testing_support::Decode;
using testing_support::TestChart;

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
  EXPECT_GE(testing_support::Agreement(got.image, chart), 0.97);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RoundTrip,
    ::testing::Values(RoundTripCase{120, 576, 11025, 0}, RoundTripCase{60, 576, 8000, 0},
                      RoundTripCase{90, 576, 22050, -100}, RoundTripCase{240, 576, 48000, 150},
                      RoundTripCase{120, 288, 44100, 200}, RoundTripCase{240, 288, 16000, 0},
                      RoundTripCase{120, 576, 96000, -300}));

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
    const double agreement = testing_support::Agreement(charts.charts[0].image, chart);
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
  EXPECT_GE(testing_support::Agreement(charts.charts[0].image, first), 0.97);
  EXPECT_GE(testing_support::Agreement(charts.charts[1].image, second), 0.97);
}

TEST(ChartDecoder, ARecordingCutShortEndsTheChartWithItsWholeLines) {
  const wefax::GreyImage chart = TestChart(wefax::line_pixels(576), 100);
  std::vector<float> audio = Transmission(chart);
  // Cut 40.5 lines into the chart: 15 s of start tone and phasing, a quarter second a line.
  audio.resize(static_cast<std::size_t>((15 + 40.5 * 0.25) * 11025));
  const CollectedCharts charts = Decode(audio, 11025, {});
  ASSERT_EQ(charts.charts.size(), 1u);
  EXPECT_EQ(charts.charts[0].ended_lines, 40);
  EXPECT_GE(testing_support::Agreement(charts.charts[0].image, chart), 0.97);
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
  EXPECT_GE(testing_support::Agreement(charts.charts[0].image, chart), 0.97);
  // With the start tone it is not assumed.
  EXPECT_FALSE(Decode(audio, 11025, {}).charts.at(0).info.ioc_assumed);
}

TEST(ChartDecoder, SilenceAndNoiseAreNoChart) {
  std::vector<float> quiet(60 * 11025, 0.0f);
  EXPECT_TRUE(Decode(quiet, 11025, {}).charts.empty());
  std::mt19937 random(4);
  std::normal_distribution<float> hiss(0, 0.3f);
  for (float& sample : quiet) sample = hiss(random);
  EXPECT_TRUE(Decode(quiet, 11025, {}).charts.empty());
}

// A weather chart's look inside white margins of equal width: a grid, rings
// like isobars, blocks like lettering and a grey wedge.
wefax::GreyImage ChartWithMargins(int width, int height, int margin) {
  wefax::GreyImage chart{width, height,
                         std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), 255)};
  auto fill = [&](int x0, int y0, int w, int h, std::uint8_t level) {
    for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y) {
      for (int x = std::max(margin, x0); x < std::min(width - margin, x0 + w); ++x) {
        chart.pixels[static_cast<std::size_t>(y * width + x)] = level;
      }
    }
  };
  const int inner = width - 2 * margin;
  // The wedge is not at the top, where its dark end beside the white margin would
  // pass for phasing lines.
  for (int x = 0; x < inner; ++x) {
    fill(margin + x, 30, 1, 20, static_cast<std::uint8_t>(x * 8 / inner * 255 / 7));
  }
  // Columns from 30 pixels inside one margin to 30 inside the other.
  for (int k = 0; k < 12; ++k) fill(margin + 30 + k * (inner - 64) / 11, 20, 4, height, 0);
  for (int y = 60; y < height; y += 90) fill(margin, y, inner, 3, 0);
  for (int k = 1; k <= 5; ++k) {
    for (int a = 0; a < 3000; ++a) {
      const double t = a * 2 * std::numbers::pi / 3000;
      fill(static_cast<int>(width * 0.55 + 70.0 * k * 1.7 * std::cos(t)),
           static_cast<int>(height * 0.5 + 70.0 * k * std::sin(t)), 3, 3, 0);
    }
  }
  for (int i = 0; i < 12; ++i) fill(margin + 100 + i * 37, 120 + (i % 3) * 9, 20, 28, 0);
  return chart;
}

// The share of agreeing pixels between `got` and the rows of `chart` from
// `first_row` on, with got's first line skipped when that agrees better (a
// recording begun inside a line).
double AgreementFrom(const wefax::GreyImage& got, const wefax::GreyImage& chart, int first_row) {
  double best = 0;
  for (const int skip : {0, 1}) {
    wefax::GreyImage want{chart.width, chart.height - first_row, {}};
    want.pixels.assign(chart.pixels.begin() + first_row * chart.width, chart.pixels.end());
    wefax::GreyImage have{got.width, got.height - skip, {}};
    have.pixels.assign(got.pixels.begin() + skip * got.width, got.pixels.end());
    best = std::max(best, testing_support::Agreement(have, want));
  }
  return best;
}

TEST(ChartDecoder, WithoutPhasingTheChartItselfGivesTheClockErrorAndTheLineStart) {
  struct Case {
    const char* what;
    double phasing_seconds;
    double cut_lines;  // the recording begins this far into the chart
    int lines_per_minute;
    int given_lines_per_minute;
    double ppm;
  };
  // Without phasing the line rate is the chart's own, found from its lines,
  // unless one is given.
  const Case cases[] = {
      {"a start tone, then the chart", 0, 0, 120, 0, 180},
      {"begun in the middle of the chart", 30, 40.3, 90, 0, -120},
      {"begun in the middle, at a line rate given", 30, 70.6, 240, 240, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int lines_per_minute = c.lines_per_minute;
    const int height = 260;
    const wefax::GreyImage chart = ChartWithMargins(wefax::line_pixels(576), height, 90);
    wefax::TransmissionOptions options;
    options.lines_per_minute = lines_per_minute;
    options.phasing_seconds = c.phasing_seconds;
    options.clock_error_ppm = c.ppm;
    std::vector<float> audio = wefax::ModulateTransmission(chart, options);
    const double line = wefax::line_seconds(lines_per_minute);
    if (c.cut_lines > 0) {
      const double from = options.start_tone_seconds +
                          std::round(options.phasing_seconds / line) * line + c.cut_lines * line;
      audio.erase(audio.begin(),
                  audio.begin() + static_cast<std::ptrdiff_t>(from * 11025 * (1 + c.ppm * 1e-6)));
    }
    const int first_row = static_cast<int>(std::ceil(c.cut_lines));
    for (const bool whole : {true, false}) {
      SCOPED_TRACE(whole ? "whole charts" : "streamed");
      wefax::DecoderOptions decoder_options;
      decoder_options.whole_charts = whole;
      decoder_options.lines_per_minute = c.given_lines_per_minute;
      const CollectedCharts charts = Decode(audio, 11025, decoder_options);
      ASSERT_EQ(charts.charts.size(), 1u);
      const auto& got = charts.charts[0];
      EXPECT_EQ(got.info.lines_per_minute, lines_per_minute);
      EXPECT_EQ(got.info.line_rate_assumed, c.given_lines_per_minute > 0);
      EXPECT_TRUE(got.info.line_start_from_margin);
      EXPECT_EQ(got.info.ioc_assumed, c.cut_lines > 0);
      EXPECT_NEAR(got.final_ppm, c.ppm, 3);
      EXPECT_NEAR(got.ended_lines, height - first_row, 1);
      // Placed by the whole chart, it comes back as sent; streamed, the lines go out
      // at the clock error the lines so far gave (the first 96 lines' at first),
      // so a chart slants a little until the later lines refine it.
      EXPECT_GE(AgreementFrom(got.image, chart, first_row), whole ? 0.97 : 0.85);
    }
  }
}

TEST(ChartDecoder, HatchingThatLooksLikeAToneDoesNotEndTheChart) {
  // Vertical stripes across the whole width (margins and all) for 20 lines, at
  // the periods that at 120 lines a minute and IOC 576 make the stop tone (8
  // pixels), the start tone (12) and the IOC 288 start tone (5.36): for ten
  // seconds the video alternates as those tones do, then the chart goes on. And
  // for 30 seconds, longer than any tone is sent.
  struct Case {
    const char* tone;
    double period_pixels;
    int lines;
  };
  for (const Case c : {Case{"stop", 3618.0 / 450, 20}, Case{"start 576", 3618.0 / 300, 20},
                       Case{"start 288", 3618.0 / 675, 20}, Case{"long stop", 3618.0 / 450, 60}}) {
    SCOPED_TRACE(c.tone);
    wefax::GreyImage chart = ChartWithMargins(wefax::line_pixels(576), 120, 90);
    for (int y = 50; y < 50 + c.lines; ++y) {
      for (int x = 0; x < chart.width; ++x) {
        const bool dark = std::fmod(x / c.period_pixels, 1.0) < 0.5;
        chart.pixels[static_cast<std::size_t>(y * chart.width + x)] = dark ? 0 : 255;
      }
    }
    wefax::TransmissionOptions options;
    options.phasing_seconds = 10;
    std::vector<float> audio = wefax::ModulateTransmission(chart, options);
    for (const bool whole : {false, true}) {
      wefax::DecoderOptions decoder_options;
      decoder_options.whole_charts = whole;
      const CollectedCharts charts = Decode(audio, 11025, decoder_options);
      ASSERT_EQ(charts.charts.size(), 1u);
      EXPECT_EQ(charts.charts[0].ended_lines, 120);
      EXPECT_GE(testing_support::Agreement(charts.charts[0].image, chart), 0.97);
    }
    if (c.lines > 40) {
      // A stream does not wait for the end of such a pattern: 25 s into it, the
      // lines before it and most of its own have been let go.
      CollectedCharts sink;
      wefax::ChartDecoder decoder(11025, {}, sink);
      decoder.Push(std::span(audio).first(static_cast<std::size_t>((5 + 10 + 25 + 25) * 11025)));
      ASSERT_EQ(sink.charts.size(), 1u);
      EXPECT_GE(sink.charts[0].image.height, 80);
    }
    // The real stop tone still ends it where it begins, whatever follows: black
    // as sent, the next start tone, noise, or the end of the recording.
    const std::size_t stop_at = static_cast<std::size_t>((5 + 10 + 120 * 0.5) * 11025);
    std::vector<float> then_start = audio;
    then_start.resize(stop_at + 3 * 11025);
    const std::vector<float> next = wefax::ModulateTransmission(chart, options);
    then_start.insert(then_start.end(), next.begin(), next.end());
    std::vector<float> then_noise = audio;
    then_noise.resize(stop_at + 3 * 11025);
    std::mt19937 random(8);
    std::normal_distribution<float> hiss(0, 0.3f);
    for (int i = 0; i < 12 * 11025; ++i) then_noise.push_back(hiss(random));
    std::vector<float> cut_short = audio;
    cut_short.resize(stop_at + 2 * 11025);
    for (const auto* recording : {&then_start, &then_noise, &cut_short}) {
      const CollectedCharts charts = Decode(*recording, 11025, {});
      ASSERT_GE(charts.charts.size(), 1u);
      EXPECT_EQ(charts.charts[0].ended_lines, 120);
      EXPECT_EQ(charts.charts.size(), recording == &then_start ? 2u : 1u);
    }
  }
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
