// The WEFAX receiver on audio shaped by the input. The first byte picks the
// options and whether a valid start tone and phasing lead in (so the chart
// state is reached); every further byte is a tone level held for a short time,
// frequency-modulated as a transmitter would, so tones, pulses and lines can be
// made of it. Checks: charts start and end in turn, every line has the chart's
// width, and a chart ends with the number of lines it delivered, at most the cap.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "wefax/chart_decoder.hpp"
#include "wefax/transmission.hpp"

namespace {

constexpr double rate_hz = 8000;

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
  void ChartEnded(int lines) override {
    if (!in_chart_) fail("chart ended outside a chart");
    if (lines != lines_ || lines > wefax::max_chart_lines) fail("wrong line count");
    in_chart_ = false;
  }
  bool in_chart() const { return in_chart_; }

 private:
  bool in_chart_ = false;
  int width_ = 0;
  int lines_ = 0;
};

// A start tone and six seconds of phasing at 240 lines a minute, made once.
const std::vector<float>& lead_in() {
  static const std::vector<float> audio = [] {
    wefax::TransmissionOptions options;
    options.sample_rate_hz = rate_hz;
    options.lines_per_minute = 240;
    options.phasing_seconds = 6;
    std::vector<float> all = wefax::ModulateTransmission(wefax::GreyImage{1, 1, {255}}, options);
    all.resize(static_cast<std::size_t>((options.start_tone_seconds + 6) * rate_hz));
    return all;
  }();
  return audio;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint8_t setup = input.ConsumeIntegral<std::uint8_t>();
  wefax::DecoderOptions options;
  if (setup & 2) options.width = 640;
  if (setup & 4) options.ppm = (setup >> 3) * 40.0 - 600;
  std::vector<float> audio;
  if (setup & 1) audio = lead_in();
  // Each byte: a level from below black to beyond white, for 0.5 to 4 ms.
  double phase = 0;
  while (input.remaining_bytes() > 0) {
    const std::uint8_t b = input.ConsumeIntegral<std::uint8_t>();
    const double level = (b & 0x1F) / 31.0 * 1.5 - 0.25;
    const int samples = ((b >> 5) + 1) * 4;
    for (int i = 0; i < samples; ++i) {
      phase += 2 * std::numbers::pi * (1500 + 800 * level) / rate_hz;
      audio.push_back(static_cast<float>(0.5 * std::sin(phase)));
    }
  }
  Checker checker;
  wefax::ChartDecoder decoder(rate_hz, options, checker);
  for (std::size_t at = 0; at < audio.size(); at += 1000) {
    decoder.Push(std::span(audio).subspan(at, std::min<std::size_t>(1000, audio.size() - at)));
  }
  decoder.Finish();
  if (checker.in_chart()) fail("chart not ended at the end of the input");
  return 0;
}
