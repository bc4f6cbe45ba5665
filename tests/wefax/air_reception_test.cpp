// The receiver against a second transmitter and an HF channel written apart
// from it (tests/support/air_fax): conditions where getting in step is what
// fails, each judged by the pixels agreeing as decoded and the lines decoded.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/support/air_fax.hpp"
#include "tests/wefax/chart_fixture.hpp"

namespace {

// What one run of Hear leaves for a test to check. The count covers every chart the decoder gave,
// while the score, info and final clock error come from the tallest one alone and keep their
// defaults when there was none, so tests assert the count first.
struct Heard {
  air_fax::Score score;
  wefax::ChartInfo info;
  std::size_t charts = 0;
  double final_ppm = 0;
};

// The default for Hear; the tests of streaming pass options of their own that leave this flag
// unset.
wefax::DecoderOptions WholeCharts() {
  wefax::DecoderOptions options;
  options.whole_charts = true;
  return options;
}

// Draws a chart, sends it through the channel, decodes the audio at the rate it was received at
// and scores the result against the drawing. The picture is pi times the IOC wide, cut to a whole
// pixel: 1809 for 576, 904 for 288.
Heard Hear(const air_fax::Broadcast& broadcast, const air_fax::Channel& channel, int rows,
           const wefax::DecoderOptions& options = WholeCharts()) {
  const air_fax::Picture picture =
      air_fax::WeatherChart(static_cast<int>(broadcast.ioc * 3.14159265358979), rows);
  const air_fax::Reception r = air_fax::Receive(picture, broadcast, channel);
  const testing_support::CollectedCharts got = testing_support::Decode(r.audio, r.rate_hz, options);
  Heard heard;
  heard.charts = got.charts.size();
  // Returning here keeps front() below off an empty vector; the caller sees a count of 0.
  if (got.charts.empty()) return heard;
  // The longest chart is the one judged.
  const testing_support::DecodedChart* pick = &got.charts.front();
  for (const auto& chart : got.charts) {
    // Strictly greater, so of charts equally tall the earliest is kept.
    if (chart.image.height > pick->image.height) pick = &chart;
  }
  std::vector<std::vector<std::uint8_t>> lines;
  const auto width = static_cast<std::size_t>(pick->image.width);
  // The image is one row-major block, but the judge takes a vector for each line.
  for (int y = 0; y < pick->image.height; ++y) {
    const auto* row = pick->image.pixels.data() + static_cast<std::size_t>(y) * width;
    lines.emplace_back(row, row + width);
  }
  heard.score = air_fax::Judge(picture, r.first_row, lines);
  heard.info = pick->info;
  heard.final_ppm = pick->final_ppm;
  return heard;
}

// One kind of reception: `change` edits a default broadcast and channel in place, and entries that
// give no row count send 240.
struct Case {
  std::string name;
  std::function<void(air_fax::Broadcast&, air_fax::Channel&)> change;
  double least_agreeing;
  int rows = 240;
};

TEST(AirReception, HoldsStepThroughWhatTheAirDoes) {
  const Case cases[] = {
      {"a fade of 15 dB in the phasing",
       [](air_fax::Broadcast&, air_fax::Channel& c) {
         c.snr_db = 10;
         c.fade_db = 15;
       },
       0.85, 800},
      {"static crashes 10/s at +30 dB",
       [](air_fax::Broadcast&, air_fax::Channel& c) {
         c.snr_db = 20;
         c.crashes_per_s = 10;
       },
       0.93},
      {"a carrier in the band as strong as the fax",
       [](air_fax::Broadcast&, air_fax::Channel& c) {
         c.snr_db = 20;
         // 1900 Hz is the middle of the fax band, with black and white 400 Hz either side.
         c.carriers = {{1900, 0}};
       },
       0.95},
      {"carriers either side of the band, 6 dB over the fax",
       [](air_fax::Broadcast&, air_fax::Channel& c) {
         c.snr_db = 20;
         // Outside the 1500 to 2300 Hz that the picture uses, by 500 Hz below and 400 Hz above.
         c.carriers = {{1000, 6}, {2700, 6}};
       },
       0.95},
      {"0 dB", [](air_fax::Broadcast&, air_fax::Channel& c) { c.snr_db = 0; }, 0.85, 800},
      {"the carrier goes instead of a stop tone, then 30 s of noise",
       [](air_fax::Broadcast& b, air_fax::Channel& c) {
         c.snr_db = 10;
         b.stop_tone = false;
         b.after_s = 30;
       },
       0.97},
      {"recorded at 96 kHz",
       [](air_fax::Broadcast& b, air_fax::Channel& c) {
         b.rate_hz = 96000;
         c.snr_db = 10;
       },
       0.97},
      {"IOC 288 at 3 dB",
       [](air_fax::Broadcast& b, air_fax::Channel& c) {
         b.ioc = 288;
         c.snr_db = 3;
       },
       0.90},
  };
  for (const Case& each : cases) {
    const int rows = each.rows;
    SCOPED_TRACE(each.name);
    air_fax::Broadcast broadcast;
    air_fax::Channel channel;
    // Set before the case's own change, which may not touch it: the check on final_ppm below
    // expects 150 for every case.
    channel.ppm = 150;
    each.change(broadcast, channel);
    const Heard heard = Hear(broadcast, channel, rows);
    // A failure here leaves the whole test, so later cases do not run.
    ASSERT_EQ(heard.charts, 1u);
    EXPECT_GE(heard.score.agreeing, each.least_agreeing);
    EXPECT_NEAR(heard.score.lines, rows, 3);
    EXPECT_EQ(heard.info.ioc, broadcast.ioc);
    EXPECT_FALSE(heard.info.ioc_assumed);
    EXPECT_NEAR(heard.final_ppm, 150, 5);
    // Left uncorrected, 150 ppm would shift each 1809-pixel line by 0.27 pixel, about 65 pixels
    // over 240 rows.
    EXPECT_LE(std::abs(heard.score.slant), 4);
  }
}

TEST(AirReception, JoinedMidChartFindsTheLineRateClockAndLineStart) {
  constexpr int rows = 480;
  for (const int lpm : {60, 90, 120, 240}) {
    SCOPED_TRACE(lpm);
    air_fax::Broadcast broadcast;
    broadcast.lines_per_minute = lpm;
    air_fax::Channel channel;
    channel.snr_db = 10;
    channel.ppm = 150;
    // Into the chart by 80.4 lines: the start tone and phasing are long gone.
    channel.join_s = broadcast.start_tone_s + broadcast.phasing_s + 80.4 * 60.0 / lpm;
    const Heard heard = Hear(broadcast, channel, rows);
    ASSERT_EQ(heard.charts, 1u);
    EXPECT_EQ(heard.info.lines_per_minute, lpm);
    // No rate is given in the options, so the decoder has to find it from the chart's lines.
    EXPECT_FALSE(heard.info.line_rate_assumed);
    EXPECT_NEAR(heard.final_ppm, 150, 5);
    // Measured against the judge's expected count, not `rows`, since the lines sent before the
    // join are never heard.
    EXPECT_NEAR(heard.score.lines, heard.score.expected, 3);
    EXPECT_GE(heard.score.agreeing, 0.95);
  }
}

TEST(AirReception, AStreamJoinedMidChartComesOutAsTheWholeChartDoes) {
  // As the TNC simulator streams it: 640 pixels a line, each line let go while
  // the chart goes on, the first ones once enough have come to place them.
  air_fax::Broadcast broadcast;
  air_fax::Channel channel;
  channel.snr_db = 10;
  channel.ppm = 150;
  // The 0.5 is the seconds a line takes at 120 lines a minute, so it must follow the broadcast's
  // rate if that is changed.
  channel.join_s = broadcast.start_tone_s + broadcast.phasing_s + 80.4 * 0.5;
  wefax::DecoderOptions streamed;
  // The judge then gets 640-pixel lines to hold against the 1809-pixel picture.
  streamed.width = 640;
  const Heard heard = Hear(broadcast, channel, 480, streamed);
  const Heard whole = Hear(broadcast, channel, 480);
  ASSERT_EQ(heard.charts, 1u);
  EXPECT_NEAR(heard.score.lines, heard.score.expected, 3);
  EXPECT_GE(heard.score.agreeing, 0.95);
  EXPECT_GE(heard.score.agreeing, whole.score.agreeing - 0.02);
}

TEST(AirReception, AStartToneWithoutPhasingLosesNoLineStreamedOrWhole) {
  // The phasing wiped out after the start tone was heard: the chart's own lines
  // place it, from its first line on, streamed as well as whole.
  air_fax::Broadcast broadcast;
  // The start tone is still sent, which is why the IOC must not come out as assumed below.
  broadcast.phasing_s = 0;
  air_fax::Channel channel;
  channel.snr_db = 10;
  channel.ppm = 150;
  wefax::DecoderOptions streamed;
  streamed.width = 640;
  const Heard whole = Hear(broadcast, channel, 480);
  const Heard heard = Hear(broadcast, channel, 480, streamed);
  for (const Heard* each : {&whole, &heard}) {
    SCOPED_TRACE(each == &whole ? "whole" : "streamed");
    ASSERT_EQ(each->charts, 1u);
    EXPECT_FALSE(each->info.ioc_assumed);
    // Exact here, where the other tests allow three lines either way: not even the first line may
    // be lost while the chart is being placed.
    EXPECT_EQ(each->score.row_offset, 0);
    EXPECT_EQ(each->score.lines, each->score.expected);
    EXPECT_GE(each->score.agreeing, 0.95);
    EXPECT_LE(std::abs(each->score.slant), 4);
  }
  EXPECT_GE(heard.score.agreeing, whole.score.agreeing - 0.02);
}

}  // namespace
