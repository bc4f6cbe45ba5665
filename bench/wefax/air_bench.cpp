// The receiver against a second transmitter written apart from it
// (tests/support/air_fax) over a simulated HF channel: for each condition, the
// share of 1-bit pixels at 640 agreeing with the chart as decoded (no shifting
// afterwards), the slant over 800 lines, the lines decoded against those sent,
// what the receiver found, and a plain discriminator told the exact line
// timing for reference; then the decoding speed against real time on one core.
// Arguments: words that a condition's name must contain to be run.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/air_fax.hpp"
#include "wefax/chart_decoder.hpp"

namespace {

constexpr int chart_rows = 800;

// One line of the report. Each field left alone keeps its default, so a condition states only what
// sets it apart.
struct Condition {
  std::string name;
  air_fax::Broadcast broadcast;
  air_fax::Channel channel;
  int black_rows = 0;
  // No condition sets this, so it stays 0 and the "rate not given" runs leave the rate to the
  // receiver.
  int given_lpm = 0;
  bool streamed = false;  // lines as the TNC simulator streams them, not whole charts
};

// ChartStarted grows `infos` and `charts` together, so one index names the same chart in both; Run
// relies on that when it prints the judged chart's figures. A line goes to the newest chart, so
// ChartStarted must come before the first LineDecoded.
struct Collect : wefax::ChartSink {
  std::vector<wefax::ChartInfo> infos;
  std::vector<std::vector<std::vector<std::uint8_t>>> charts;
  // One value for the whole run: a later report replaces an earlier one.
  double final_ppm = 0;
  void ChartStarted(const wefax::ChartInfo& info) override {
    infos.push_back(info);
    charts.emplace_back();
  }
  void LineDecoded(std::span<const std::uint8_t> grey) override {
    charts.back().emplace_back(grey.begin(), grey.end());
  }
  void ChartEnded(int) override {}
  void ClockErrorFinal(double ppm) override { final_ppm = ppm; }
};

std::vector<Condition> Conditions() {
  std::vector<Condition> all;
  auto add = [&](std::string name, double snr, auto&& change) {
    Condition c;
    c.name = std::move(name);
    c.channel.snr_db = snr;
    c.channel.ppm = 150;
    // Runs after the common settings, so a condition can replace the 150 ppm, as the two 1000 ppm
    // ones do.
    change(c);
    all.push_back(c);
  };
  auto plain = [](Condition&) {};
  add("10 dB", 10, plain);
  add("10 dB, -1000 ppm", 10, [](Condition& c) { c.channel.ppm = -1000; });
  add("10 dB, +1000 ppm", 10, [](Condition& c) { c.channel.ppm = 1000; });
  add("10 dB, tuned 200 Hz high", 10, [](Condition& c) { c.channel.offset_hz = 200; });
  add("10 dB, tuned 200 Hz low", 10, [](Condition& c) { c.channel.offset_hz = -200; });
  add("6 dB", 6, plain);
  add("3 dB", 3, plain);
  add("0 dB", 0, plain);
  add("-3 dB", -3, plain);
  add("IOC 288, 3 dB", 3, [](Condition& c) { c.broadcast.ioc = 288; });
  add("carrier 1900 Hz as strong as the fax, 20 dB", 20, [](Condition& c) {
    c.channel.carriers = {{1900, 0}};
  });
  add("carriers 1000 and 2700 Hz at +6 dB, 20 dB", 20, [](Condition& c) {
    c.channel.carriers = {{1000, 6}, {2700, 6}};
  });
  add("static crashes 10/s at +30 dB, 20 dB", 20, [](Condition& c) {
    c.channel.crashes_per_s = 10;
    c.channel.crash_db = 30;
  });
  add("fades of 15 dB every 20 s, 10 dB", 10, [](Condition& c) { c.channel.fade_db = 15; });
  for (const int lpm : {60, 90, 120, 240}) {
    add("joined mid-chart, " + std::to_string(lpm) + " lpm, 10 dB, rate not given", 10,
        [lpm](Condition& c) {
          c.broadcast.lines_per_minute = lpm;
          // The join is counted in line times, so each rate loses the same 200.4 lines: at 60 lpm
          // 35 + 200.4 = 235.4 s, at 240 lpm 35 + 50.1 = 85.1 s. The fraction makes the audio
          // begin inside a line.
          c.channel.join_s = 5 + 30 + 200.4 * 60.0 / lpm;
        });
  }
  add("joined mid-chart, 120 lpm, 10 dB, streamed", 10, [](Condition& c) {
    // 0.5 s is the line time at 120 lpm, which gives 135.2 s as in the 120 lpm case above; only
    // the streaming differs.
    c.channel.join_s = 5 + 30 + 200.4 * 0.5;
    c.streamed = true;
  });
  for (const bool streamed : {false, true}) {
    add(std::string("start tone, no phasing, 10 dB, ") + (streamed ? "streamed" : "whole"), 10,
        [streamed](Condition& c) {
          c.broadcast.phasing_s = 0;
          c.streamed = streamed;
        });
  }
  add("carrier drops into 30 s of noise, 10 dB", 10, [](Condition& c) {
    c.broadcast.stop_tone = false;
    c.broadcast.after_s = 30;
  });
  add("first 40 rows black, 10 dB", 10, [](Condition& c) { c.black_rows = 40; });
  return all;
}

// Makes the audio, decodes it under the clock, then scores the decoded chart and the reference
// lines with the same Judge against the same picture, so the two percentages can be compared.
void Run(const Condition& c) {
  // A line is IOC times pi pixels, cut to a whole number: 1809 for 576, 904 for 288.
  const air_fax::Picture picture = air_fax::WeatherChart(
      static_cast<int>(c.broadcast.ioc * 3.14159265358979), chart_rows, c.black_rows);
  const air_fax::Reception r = air_fax::Receive(picture, c.broadcast, c.channel);
  Collect got;
  wefax::DecoderOptions options;
  options.whole_charts = !c.streamed;
  options.width = c.streamed ? 640 : 0;
  options.lines_per_minute = c.given_lpm;
  // Only the decoder's construction, pushes, Finish and destruction are timed; making the audio
  // and the reference decoding stay outside.
  const auto began = std::chrono::steady_clock::now();
  {
    wefax::ChartDecoder decoder(r.rate_hz, options, got);
    // The last piece may be short: 10000 samples go in as 4096, 4096 and 1808.
    for (std::size_t at = 0; at < r.audio.size(); at += 4096) {
      decoder.Push(
          std::span(r.audio).subspan(at, std::min<std::size_t>(4096, r.audio.size() - at)));
    }
    // Ends a chart still open when the audio runs out, so it must come before `got` is read.
    decoder.Finish();
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const double seconds = static_cast<double>(r.audio.size()) / r.rate_hz;
  const air_fax::Score reference =
      air_fax::Judge(picture, r.first_row, air_fax::ReferenceLines(r, 640));
  // The chart with the most lines is the one judged.
  std::size_t pick = 0;
  for (std::size_t i = 0; i < got.charts.size(); ++i) {
    // On a tie the earlier chart stays picked.
    if (got.charts[i].size() > got.charts[pick].size()) pick = i;
  }
  // Without this return, `pick` would index empty vectors below.
  if (got.charts.empty()) {
    std::printf("%-56s   no chart                                         ref %5.1f %%  (%4.0fx)\n",
                c.name.c_str(), 100 * reference.agreeing, seconds / wall);
    return;
  }
  const air_fax::Score score = air_fax::Judge(picture, r.first_row, got.charts[pick]);
  const wefax::ChartInfo& info = got.infos[pick];
  // The paired figures are found against expected: lines decoded/sent, and the chart's start with
  // the first row's true time in brackets. The last figure is audio seconds per second of
  // decoding, so 400 s decoded in 2 s prints 200x.
  std::printf(
      "%-56s %5.1f %%  slant %6.1f px  shift %6.1f/%d  lines %4d/%-4d  %3d lpm IOC %d w %4d  "
      "%+7.1f ppm  charts "
      "%zu at %.2f s (%.2f)  ref %5.1f %%  (%4.0fx)\n",
      c.name.c_str(), 100 * score.agreeing, score.slant, score.shift, score.row_offset, score.lines,
      score.expected, info.lines_per_minute, info.ioc, info.width, got.final_ppm, got.charts.size(),
      info.start_seconds, r.first_row_at / r.rate_hz, 100 * reference.agreeing, seconds / wall);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("120 lines a minute, IOC 576, +150 ppm unless said; 800 rows sent\n");
  for (const Condition& c : Conditions()) {
    bool wanted = true;
    // Every argument must occur in the name, case and all; with none, everything runs. Matching is
    // by substring, so "0 dB" also picks the "10 dB" and "20 dB" conditions.
    for (int i = 1; i < argc; ++i) wanted = wanted && c.name.find(argv[i]) != std::string::npos;
    if (wanted) Run(c);
  }
  return 0;
}
