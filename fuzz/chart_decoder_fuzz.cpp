// The WEFAX receiver on audio shaped by the input. The first byte picks the
// options and whether a valid start tone and phasing lead in (so the chart
// state is reached); every further byte is a tone level held for a short time,
// frequency-modulated as a transmitter would, so tones, pulses and lines can be
// made of it. Checks: charts start and end in turn, every line has the chart's
// width, a chart ends with the number of lines it delivered, at most the cap, and
// a measured clock error is reported inside the chart as a number.
//
// For speed the receiver waits for short signals only (its limits made small),
// and the lead-in is decoded once for each set of options: every input goes on
// from a copy of that receiver.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <vector>

#include "wefax/chart_decoder.hpp"
#include "wefax/transmission.hpp"

namespace {

constexpr double rate_hz = 8000;

// Short enough to be made of a few hundred bytes, long enough for a 50 ms tone block.
constexpr wefax::DecoderLimits limits{0.15, 0.15, 1.0, 3, 40, 6, 2};

void fail(const char* what) {
  std::fprintf(stderr, "chart_decoder: %s\n", what);
  std::abort();
}

class Checker : public wefax::ChartSink {
 public:
  void ChartStarted(const wefax::ChartInfo& info) override {
    if (in_chart_) fail("chart started inside a chart");
    if (info.width <= 0 || !wefax::valid_ioc(info.ioc) ||
        !wefax::valid_line_rate(info.lines_per_minute))
      fail("chart with impossible figures");
    in_chart_ = true;
    width_ = info.width;
    lines_ = 0;
  }
  void LineDecoded(std::span<const std::uint8_t> grey) override {
    if (!in_chart_) fail("line outside a chart");
    if (static_cast<int>(grey.size()) != width_) fail("line of the wrong width");
    ++lines_;
  }
  void ClockErrorFinal(double ppm) override {
    if (!in_chart_) fail("clock error outside a chart");
    if (!std::isfinite(ppm)) fail("clock error not a number");
  }
  void ChartEnded(int lines) override {
    if (!in_chart_) fail("chart ended outside a chart");
    if (lines != lines_ || lines > limits.max_lines) fail("wrong line count");
    in_chart_ = false;
  }
  bool in_chart() const { return in_chart_; }

 private:
  bool in_chart_ = false;
  int width_ = 0;
  int lines_ = 0;
};

// Passes the receiver's reports to the checker of the input under way.
class Forward : public wefax::ChartSink {
 public:
  void ChartStarted(const wefax::ChartInfo& info) override { to->ChartStarted(info); }
  void LineDecoded(std::span<const std::uint8_t> grey) override { to->LineDecoded(grey); }
  void ChartEnded(int lines) override { to->ChartEnded(lines); }
  void ClockErrorFinal(double ppm) override { to->ClockErrorFinal(ppm); }
  wefax::ChartSink* to = nullptr;
};

Forward forward;

// A start tone and a second and a half of phasing at 240 lines a minute, made once.
const std::vector<float>& lead_in() {
  static const std::vector<float> audio = [] {
    wefax::TransmissionOptions options;
    options.sample_rate_hz = rate_hz;
    options.lines_per_minute = 240;
    options.start_tone_seconds = 0.3;
    options.phasing_seconds = 1.5;
    std::vector<float> all = wefax::ModulateTransmission(wefax::GreyImage{1, 1, {255}}, options);
    all.resize(static_cast<std::size_t>((options.start_tone_seconds + 1.5) * rate_hz));
    return all;
  }();
  return audio;
}

void push(wefax::ChartDecoder& decoder, std::span<const float> audio) {
  for (std::size_t at = 0; at < audio.size(); at += 1000) {
    decoder.Push(audio.subspan(at, std::min<std::size_t>(1000, audio.size() - at)));
  }
}

// A receiver with these options that has heard the lead-in (or nothing), kept for
// each setup byte; the checker sees the lead-in's reports too.
wefax::ChartDecoder start(std::uint8_t setup, const wefax::DecoderOptions& options,
                          Checker& checker) {
  static std::map<std::uint8_t, std::pair<wefax::ChartDecoder, Checker>> ready;
  auto found = ready.find(setup);
  if (found == ready.end()) {
    Checker heard;
    forward.to = &heard;
    wefax::ChartDecoder decoder(rate_hz, options, forward);
    if (setup & 1) push(decoder, lead_in());
    found = ready.emplace(setup, std::pair{decoder, heard}).first;
  }
  checker = found->second.second;
  forward.to = &checker;
  return found->second.first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint8_t setup = input.ConsumeIntegral<std::uint8_t>();
  wefax::DecoderOptions options;
  options.limits = limits;
  if (setup & 2) options.width = 640;
  if (setup & 4) {
    options.ppm = (setup >> 3) * 40.0 - 600;
  } else {
    // A chart without phasing is looked for at this rate, short enough for an input.
    options.lines_per_minute = setup & 8 ? 240 : 0;
    options.whole_charts = (setup & 16) != 0;
  }
  Checker checker;
  wefax::ChartDecoder decoder = start(setup, options, checker);
  // Each byte: a level from below black to beyond white, for 1 to 8 samples.
  std::vector<float> audio;
  double phase = 0;
  while (input.remaining_bytes() > 0) {
    const std::uint8_t b = input.ConsumeIntegral<std::uint8_t>();
    const double level = (b & 0x1F) / 31.0 * 1.5 - 0.25;
    const int samples = (b >> 5) + 1;
    for (int i = 0; i < samples; ++i) {
      phase += 2 * std::numbers::pi * (1500 + 800 * level) / rate_hz;
      audio.push_back(static_cast<float>(0.5 * std::sin(phase)));
    }
  }
  push(decoder, audio);
  decoder.Finish();
  if (checker.in_chart()) fail("chart not ended at the end of the input");
  return 0;
}
