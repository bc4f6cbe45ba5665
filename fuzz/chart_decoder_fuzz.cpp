// The WEFAX receiver, two ways; the first byte's top bit tells which.
//
// Raw audio (bit clear): every further byte is a tone level held for a short
// time, frequency-modulated as a transmitter would, so tones, pulses and lines
// can be made of it; the low bits pick the options and whether a valid start
// tone and phasing lead in (so the chart state is reached). Checked: charts
// start and end in turn, every line has the chart's width, a chart ends with the
// number of lines it delivered, at most the cap, and a measured clock error is
// reported inside the chart as a number.
//
// A described chart (bit set): every further byte is the grey level of one of
// eight equal bars across a line, eight bytes a line. A plain transmitter of
// this file's own (not the receiver's modulator) sends a start tone, phasing
// and two white lines, then those lines, with a clock error and a mistuning
// the low bits pick; the receiver must find one chart at the right rate, IOC
// and width, with the clock error within `ppm_tolerance`, and decode exactly
// the lines sent, every pixel away from a bar's edge within `grey_tolerance`
// of the bar's level.
//
// For speed the receiver waits for short signals only (its limits made small),
// the lead-in is decoded once for each set of options and every input goes on
// from a copy of that receiver, and an input is a fraction of a second of audio.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <span>
#include <vector>

#include "wefax/chart_decoder.hpp"
#include "wefax/transmission.hpp"

namespace {

constexpr double rate_hz = 8000;

// Short enough to be made of a few hundred bytes, long enough for a 50 ms tone block.
constexpr wefax::DecoderLimits limits{0.15, 0.15, 1.0, 3, 40, 6, 2};

// A described chart: bars a line, lines an input at most, and what the decoded
// lines must show. A bar's edge is smeared by the receiver's filter over about a
// millisecond (here 1/200 of a line either side is left unjudged); elsewhere a
// clean signal decodes to its level within a few grey levels, which the
// phasing's black and white (read through the mistuning) stretch by up to a
// dozen. Twelve phasing lines place the line start to a sample; the clock error
// from them may be off by a sample over those lines (about 50 ppm).
constexpr int bars = 8;
constexpr int most_lines = 2;
constexpr int phasing_lines = 12;
constexpr int lead_lines = 2;  // white lines sent before the described ones
constexpr double edge_share = 1.0 / 200;
constexpr int grey_tolerance = 24;
constexpr double ppm_tolerance = 100;
constexpr int described_lpm = 240;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "chart_decoder: %s\n", what);
  std::abort();
}

// What a described chart must decode to; empty for raw audio.
struct Model {
  bool active = false;
  int ioc = 576;
  int width = 0;
  double ppm = 0;
  std::vector<std::array<std::uint8_t, bars>> lines;  // after the white lead lines
};

class Checker : public wefax::ChartSink {
 public:
  void ChartStarted(const wefax::ChartInfo& info) override {
    if (in_chart_) fail("chart started inside a chart");
    if (info.width <= 0 || !wefax::valid_ioc(info.ioc) ||
        !wefax::valid_line_rate(info.lines_per_minute))
      fail("chart with impossible figures");
    if (model_ && model_->active) {
      if (charts_ > 0) fail("described chart: more than one chart");
      if (info.lines_per_minute != described_lpm || info.ioc != model_->ioc || info.ioc_assumed ||
          info.width != model_->width || info.line_start_from_margin) {
        std::fprintf(stderr, "%d lpm, IOC %d%s, width %d%s\n", info.lines_per_minute, info.ioc,
                     info.ioc_assumed ? " (assumed)" : "", info.width,
                     info.line_start_from_margin ? ", no phasing" : "");
        fail("described chart: wrong rate, IOC or width, or phasing not used");
      }
      if (std::abs(info.ppm - model_->ppm) > ppm_tolerance) {
        std::fprintf(stderr, "%+.1f ppm, sent %+.1f\n", info.ppm, model_->ppm);
        fail("described chart: clock error far off");
      }
    }
    ++charts_;
    in_chart_ = true;
    width_ = info.width;
    lines_ = 0;
  }
  void LineDecoded(std::span<const std::uint8_t> grey) override {
    if (!in_chart_) fail("line outside a chart");
    if (static_cast<int>(grey.size()) != width_) fail("line of the wrong width");
    if (model_ && model_->active) Compare(grey);
    ++lines_;
  }
  void ClockErrorFinal(double ppm) override {
    if (!in_chart_) fail("clock error outside a chart");
    if (!std::isfinite(ppm)) fail("clock error not a number");
    if (model_ && model_->active && std::abs(ppm - model_->ppm) > ppm_tolerance) {
      std::fprintf(stderr, "%+.1f ppm, sent %+.1f\n", ppm, model_->ppm);
      fail("described chart: final clock error far off");
    }
  }
  void ChartEnded(int lines) override {
    if (!in_chart_) fail("chart ended outside a chart");
    if (lines != lines_ || lines > limits.max_lines) fail("wrong line count");
    if (model_ && model_->active && lines != lead_lines + static_cast<int>(model_->lines.size()))
      fail("described chart: not the lines sent");
    in_chart_ = false;
  }
  bool in_chart() const { return in_chart_; }
  int charts() const { return charts_; }
  int lines() const { return lines_; }
  // Judged by `model` from now on (raw audio: never).
  void Judge(const Model* model) { model_ = model; }

 private:
  void Compare(std::span<const std::uint8_t> grey) const {
    if (lines_ >= lead_lines + static_cast<int>(model_->lines.size()))
      fail("described chart: more lines than sent");
    // The lead lines are white; each line is judged with its neighbours' bars
    // at its ends, since the smear crosses from line to line.
    auto bar = [&](int line, int b) -> int {
      if (line < lead_lines || line - lead_lines >= static_cast<int>(model_->lines.size()))
        return 255;
      return model_
          ->lines[static_cast<std::size_t>(line - lead_lines)][static_cast<std::size_t>(b)];
    };
    const int width = static_cast<int>(grey.size());
    for (int x = 0; x < width; ++x) {
      const double at = (x + 0.5) / width * bars;  // in bars
      const double from_edge = std::abs(at - std::round(at)) / bars;
      if (from_edge < edge_share) continue;
      const int want = bar(lines_, std::min(bars - 1, static_cast<int>(at)));
      if (std::abs(grey[static_cast<std::size_t>(x)] - want) > grey_tolerance) {
        std::fprintf(stderr, "line %d pixel %d of %d: %d, sent %d\n", lines_, x, width,
                     grey[static_cast<std::size_t>(x)], want);
        fail("described chart: a pixel far from what was sent");
      }
    }
  }

  const Model* model_ = nullptr;
  bool in_chart_ = false;
  int charts_ = 0;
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

// A plain weather-fax transmitter: the tone at 1500 Hz for black to 2300 Hz for
// white, phase running on, its sample clock `ppm` fast and tuned `offset_hz` off.
class Transmitter {
 public:
  Transmitter(double ppm, double offset_hz)
      : seconds_per_sample_(1 / (rate_hz * (1 + ppm * 1e-6))), offset_hz_(offset_hz) {}

  // `level(t)` (0 black, 1 white) for `seconds` of transmission.
  template <typename Level>
  void Send(double seconds, Level level, std::vector<float>& audio) {
    const double end = sent_ + seconds;
    for (; clock_ < end; clock_ += seconds_per_sample_) {
      const double hz = 1500 + 800 * level(clock_ - sent_) + offset_hz_;
      phase_ =
          std::fmod(phase_ + 2 * std::numbers::pi * hz * seconds_per_sample_, 2 * std::numbers::pi);
      audio.push_back(static_cast<float>(0.5 * std::sin(phase_)));
    }
    sent_ = end;
  }

 private:
  double seconds_per_sample_;
  double offset_hz_;
  double clock_ = 0;  // transmission time of the next sample
  double sent_ = 0;   // transmission time sent so far
  double phase_ = 0;
};

constexpr double line_s = 60.0 / described_lpm;

double DescribedPpm(std::uint8_t setup) {
  constexpr std::array<double, 4> ppm{0, 400, -400, 900};
  return ppm[setup & 3];
}
double DescribedOffset(std::uint8_t setup) {
  constexpr std::array<double, 4> hz{0, 150, -150, 60};
  return hz[(setup >> 2) & 3];
}
int DescribedIoc(std::uint8_t setup) {
  return setup & 64 ? 288 : 576;
}

// A start tone, phasing and the white lead lines, as a transmitter sends them.
std::vector<float> DescribedLeadIn(std::uint8_t setup, Transmitter& transmitter) {
  std::vector<float> audio;
  const double tone_hz = DescribedIoc(setup) == 288 ? 675 : 300;
  transmitter.Send(
      1.0, [&](double t) { return std::fmod(t * tone_hz, 1.0) < 0.5 ? 1.0 : 0.0; }, audio);
  transmitter.Send(
      phasing_lines * line_s,
      [](double t) { return std::fmod(t, line_s) < 0.05 * line_s ? 1.0 : 0.0; }, audio);
  transmitter.Send(
      lead_lines * line_s, [](double) { return 1.0; }, audio);
  return audio;
}

// A start tone and a second and a half of phasing at 240 lines a minute, made once.
const std::vector<float>& raw_lead_in() {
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

wefax::DecoderOptions RawOptions(std::uint8_t setup) {
  wefax::DecoderOptions options;
  options.limits = limits;
  if (setup & 2) options.width = 640;
  if (setup & 4) {
    options.ppm = ((setup >> 3) & 15) * 80.0 - 600;
  } else {
    // A chart without phasing is looked for at this rate, short enough for an input.
    options.lines_per_minute = setup & 8 ? 240 : 0;
    options.whole_charts = (setup & 16) != 0;
  }
  return options;
}

wefax::DecoderOptions DescribedOptions(std::uint8_t setup) {
  wefax::DecoderOptions options;
  options.limits = limits;
  options.whole_charts = (setup & 16) != 0;
  if (setup & 32) options.width = 640;
  return options;
}

Model DescribedModel(std::uint8_t setup) {
  Model model;
  model.active = true;
  model.ioc = DescribedIoc(setup);
  model.width = setup & 32 ? 640 : wefax::line_pixels(model.ioc);
  model.ppm = DescribedPpm(setup);
  return model;
}

// A receiver that has heard the lead-in for this setup byte (raw audio: the
// start tone and phasing, or nothing), its checker having seen the lead-in's
// reports, and for a described chart the transmitter to go on with; each kept.
struct Ready {
  wefax::ChartDecoder decoder;
  Checker checker;
  Transmitter transmitter;
};

Ready start(std::uint8_t setup) {
  static std::map<std::uint8_t, Ready> ready;
  auto found = ready.find(setup);
  if (found == ready.end()) {
    const bool described = (setup & 128) != 0;
    Checker heard;
    // The lead-in's chart is judged as one without described lines yet.
    const Model lead = DescribedModel(setup);
    if (described) heard.Judge(&lead);
    forward.to = &heard;
    Transmitter transmitter(described ? DescribedPpm(setup) : 0,
                            described ? DescribedOffset(setup) : 0);
    wefax::ChartDecoder decoder(rate_hz, described ? DescribedOptions(setup) : RawOptions(setup),
                                forward);
    if (described) {
      push(decoder, DescribedLeadIn(setup, transmitter));
    } else if (setup & 1) {
      push(decoder, raw_lead_in());
    }
    found = ready.emplace(setup, Ready{decoder, heard, transmitter}).first;
    found->second.checker.Judge(nullptr);  // each input gives its own
  }
  return found->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t setup = data[0];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  Ready run = start(setup);
  forward.to = &run.checker;
  std::vector<float> audio;
  Model model;
  if (setup & 128) {
    model = DescribedModel(setup);
    if (!run.checker.in_chart() || run.checker.lines() > lead_lines)
      fail("described chart: the lead-in did not start it");
    for (std::size_t at = 0; at < bytes.size() && model.lines.size() < most_lines; at += bars) {
      std::array<std::uint8_t, bars> line;
      line.fill(255);  // bars the input does not give are white
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  std::min<std::size_t>(bars, bytes.size() - at), line.begin());
      model.lines.push_back(line);
    }
    const auto& lines = model.lines;
    run.transmitter.Send(
        static_cast<double>(lines.size()) * line_s,
        [&](double t) {
          const auto k = std::min(lines.size() - 1, static_cast<std::size_t>(t / line_s));
          const double in = t / line_s - static_cast<double>(k);
          return lines[k][std::min<std::size_t>(bars - 1, static_cast<std::size_t>(in * bars))] /
                 255.0;
        },
        audio);
    // White a little longer, so the last line's end has passed the receiver's filter.
    run.transmitter.Send(
        0.02, [](double) { return 1.0; }, audio);
    run.checker.Judge(&model);
  } else {
    // Each byte: a level from below black to beyond white, for 1 to 8 samples.
    double phase = 0;
    for (const std::uint8_t b : bytes) {
      const double level = (b & 0x1F) / 31.0 * 1.5 - 0.25;
      const int samples = (b >> 5) + 1;
      for (int i = 0; i < samples; ++i) {
        phase += 2 * std::numbers::pi * (1500 + 800 * level) / rate_hz;
        audio.push_back(static_cast<float>(0.5 * std::sin(phase)));
      }
    }
  }
  push(run.decoder, audio);
  run.decoder.Finish();
  if (run.checker.in_chart()) fail("chart not ended at the end of the input");
  if (model.active && run.checker.charts() != 1) fail("described chart: not found");
  return 0;
}
