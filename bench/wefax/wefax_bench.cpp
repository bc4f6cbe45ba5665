// Prints, for a generated chart (lettering, lines, a grey wedge) sent at 120
// lines a minute and IOC 576, received with white noise at 10 dB SNR in a 3 kHz
// band and a 150 ppm sample-clock error: the clock error measured, the share of
// 1-bit pixels that agree with the source chart at 640 pixels (goal 97 %), the
// line start's offset from first line to last (goal within 2 pixels), the slant
// over 800 lines (goal under 1 pixel), and how many times faster than real time
// one core decodes (goal 100), at 11025 and 48000 Hz; then the same figures for
// a transmission without phasing lines and for a recording begun in the middle
// of the chart (line 200 and a bit, no start tone or phasing), where the clock
// error and the line start come from the chart alone; and, for comparison, the
// figures with the clock error left uncorrected.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tncsim/engine/block_font.hpp"
#include "wefax/bilevel.hpp"
#include "wefax/chart_decoder.hpp"
#include "wefax/transmission.hpp"

namespace {

constexpr int chart_lines = 800;
constexpr double snr_db = 10;
constexpr double noise_band_hz = 3000;
constexpr double clock_error_ppm = 150;

void Fill(wefax::GreyImage& image, int x0, int y0, int w, int h, std::uint8_t level) {
  for (int y = std::max(0, y0); y < std::min(image.height, y0 + h); ++y) {
    for (int x = std::max(0, x0); x < std::min(image.width, x0 + w); ++x) {
      image.pixels[static_cast<std::size_t>(y * image.width + x)] = level;
    }
  }
}

void Letters(wefax::GreyImage& image, const std::string& text, int x0, int y0, int scale) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto rows = tncsim::glyph_rows(text[i]);
    for (int r = 0; r < tncsim::glyph_height; ++r) {
      for (int c = 0; c < tncsim::glyph_width; ++c) {
        if ((rows[static_cast<std::size_t>(r)] >> (tncsim::glyph_width - 1 - c)) & 1) {
          Fill(image, x0 + (static_cast<int>(i) * (tncsim::glyph_width + 1) + c) * scale,
               y0 + r * scale, scale, scale, 0);
        }
      }
    }
  }
}

// A weather chart's look: white paper, a grid, curved isobars, lettering, and a
// grey wedge across the top.
wefax::GreyImage MakeChart(int width, int height) {
  wefax::GreyImage chart{width, height,
                         std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), 255)};
  for (int x = 0; x < width; ++x) {
    Fill(chart, x, 0, 1, 60, static_cast<std::uint8_t>(x * 8 / width * 255 / 7));
  }
  for (int x = 40; x < width; x += 150) Fill(chart, x, 60, 4, height, 0);
  for (int y = 100; y < height; y += 100) Fill(chart, 0, y, width, 3, 0);
  for (int k = 1; k <= 6; ++k) {
    const double radius = 60.0 * k;
    for (int a = 0; a < 4000; ++a) {
      const double t = a * 2 * 3.14159265 / 4000;
      Fill(chart, static_cast<int>(width * 0.6 + radius * 1.6 * std::cos(t)),
           static_cast<int>(height * 0.55 + radius * std::sin(t)), 3, 3, 0);
    }
  }
  Letters(chart, "SURFACE ANALYSIS 1200 UTC", 80, 130, 9);
  Letters(chart, "1008 HPA", 300, 420, 12);
  Letters(chart, "L", 1050, 400, 16);
  Letters(chart, "H", 300, 620, 16);
  return chart;
}

struct Collect : wefax::ChartSink {
  std::vector<wefax::ChartInfo> infos;
  std::vector<std::vector<std::uint8_t>> lines;
  void ChartStarted(const wefax::ChartInfo& info) override { infos.push_back(info); }
  void LineDecoded(std::span<const std::uint8_t> grey) override {
    lines.emplace_back(grey.begin(), grey.end());
  }
  void ChartEnded(int) override {}
  void ClockErrorFinal(double ppm) override { final_ppm = ppm; }
  double final_ppm = 0;
};

// The source chart's rows averaged to `width` pixels, as levels 0-255.
std::vector<double> SourceRow(const wefax::GreyImage& chart, int y, int width) {
  std::vector<double> row(static_cast<std::size_t>(width));
  const auto source = chart.row(y);
  for (int x = 0; x < width; ++x) {
    const std::size_t from =
        static_cast<std::size_t>(x) * source.size() / static_cast<std::size_t>(width);
    const std::size_t to = std::max(from + 1, static_cast<std::size_t>(x + 1) * source.size() /
                                                  static_cast<std::size_t>(width));
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += source[i];
    row[static_cast<std::size_t>(x)] = sum / static_cast<double>(to - from);
  }
  return row;
}

// The horizontal shift (in pixels, sub-pixel) of decoded lines [y0, y0 + n)
// against the source, from the peak of their cross-correlation within 24
// pixels of `near` (the shift of the block above, so a slant is followed).
double Shift(const Collect& got, const wefax::GreyImage& chart, int first_row, int offset, int y0,
             int n, int width, int near) {
  constexpr int reach = 24;
  const int margin = reach + std::abs(near);
  std::vector<double> score(2 * reach + 1, 0.0);
  for (int y = y0; y < y0 + n; ++y) {
    const std::vector<double> source = SourceRow(chart, first_row + y, width);
    const auto& line = got.lines[static_cast<std::size_t>(y + offset)];
    for (int s = -reach; s <= reach; ++s) {
      double sum = 0;
      for (int x = margin; x < width - margin; ++x) {
        sum += (line[static_cast<std::size_t>(x + near + s)] - 128.0) *
               (source[static_cast<std::size_t>(x)] - 128.0);
      }
      score[static_cast<std::size_t>(s + reach)] += sum;
    }
  }
  const auto best = static_cast<int>(std::max_element(score.begin(), score.end()) - score.begin());
  if (best == 0 || best == 2 * reach) return near + best - reach;
  const double l = score[static_cast<std::size_t>(best - 1)],
               c = score[static_cast<std::size_t>(best)],
               r = score[static_cast<std::size_t>(best + 1)];
  return near + best - reach + 0.5 * (l - r) / (l - 2 * c + r);
}

struct Scenario {
  double phasing_seconds = wefax::phasing_seconds;
  double cut_line = 0;  // the recording begins this far into the chart (no start tone, no phasing)
  std::optional<double> given_ppm;
  bool whole_charts = false;  // as pixconv decodes; otherwise as tncsim streams
};

void Run(double rate_hz, const wefax::GreyImage& chart, const Scenario& scenario = {}) {
  wefax::TransmissionOptions options;
  options.sample_rate_hz = rate_hz;
  options.clock_error_ppm = clock_error_ppm;
  options.phasing_seconds = scenario.phasing_seconds;
  std::vector<float> audio = wefax::ModulateTransmission(chart, options);
  int first_row = 0;
  if (scenario.cut_line > 0) {
    const double line = wefax::line_seconds(options.lines_per_minute);
    const double from = options.start_tone_seconds +
                        std::lround(options.phasing_seconds / line) * line +
                        scenario.cut_line * line;
    audio.erase(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(
                                                   from * rate_hz * (1 + clock_error_ppm * 1e-6)));
    first_row = static_cast<int>(std::ceil(scenario.cut_line));
  }
  // Signal power A^2 / 2; the noise's power spreads evenly up to half the rate.
  const double signal_power = options.amplitude * options.amplitude / 2.0;
  const double band_noise = signal_power / std::pow(10.0, snr_db / 10);
  const double sigma = std::sqrt(band_noise * (rate_hz / 2) / noise_band_hz);
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, static_cast<float>(sigma));
  for (float& sample : audio) sample += noise(random);
  const double audio_seconds = static_cast<double>(audio.size()) / rate_hz;

  Collect got;
  wefax::DecoderOptions decoder_options;
  decoder_options.width = wefax::bilevel_width;
  decoder_options.ppm = scenario.given_ppm;
  decoder_options.whole_charts = scenario.whole_charts;
  const auto began = std::chrono::steady_clock::now();
  wefax::ChartDecoder decoder(rate_hz, decoder_options, got);
  for (std::size_t at = 0; at < audio.size(); at += 4096) {
    decoder.Push(std::span(audio).subspan(at, std::min<std::size_t>(4096, audio.size() - at)));
  }
  decoder.Finish();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  std::printf(
      "%.0f Hz, %.0f s of audio, 120 lines a minute, IOC 576, %.0f dB SNR in 3 kHz, %+.0f ppm\n",
      rate_hz, audio_seconds, snr_db, clock_error_ppm);
  std::printf("  decoded in %.3f s: %.0f times faster than real time (goal 100)\n", wall,
              audio_seconds / wall);
  const int lines = chart_lines - first_row;
  for (const auto& info : got.infos) {
    std::printf(
        "  found %d lines a minute, IOC %d, clock error %+.1f ppm at first, %+.1f ppm at "
        "the end, starting at %.2f s\n",
        info.lines_per_minute, info.ioc, info.ppm, got.final_ppm, info.start_seconds);
  }
  if (got.infos.size() != 1 || static_cast<int>(got.lines.size()) < lines - 1) {
    std::printf("  charts found: %zu, lines: %zu of %d: FAILED\n", got.infos.size(),
                got.lines.size(), lines);
    return;
  }
  std::printf("  %zu lines\n", got.lines.size());
  // A recording begun inside a line may give that line's rest first: the decoded
  // lines are matched to the source rows where they agree best.
  auto agreeing = [&](int row_offset, int count) {
    long same = 0;
    for (int y = 0; y < count; ++y) {
      const wefax::BitLine want = wefax::ToBitLine(chart.row(first_row + y), false, y);
      const wefax::BitLine have =
          wefax::ToBitLine(got.lines[static_cast<std::size_t>(y + row_offset)], false, y);
      for (std::size_t b = 0; b < want.size(); ++b) {
        same += 8 - std::popcount(static_cast<unsigned>(want[b] ^ have[b]));
      }
    }
    return same;
  };
  int offset = 0;
  if (first_row > 0 && agreeing(1, 50) > agreeing(0, 50)) offset = 1;
  const int compared = std::min(lines, static_cast<int>(got.lines.size()) - offset);
  const double agreement =
      100.0 * static_cast<double>(agreeing(offset, compared)) / (compared * wefax::bilevel_width);
  std::printf("  1-bit pixels agreeing with the source at 640: %.2f %% (goal 97 %%)\n", agreement);
  // Shifts in blocks of 50 lines; their straight-line fit gives the slant.
  constexpr int block = 50;
  std::vector<double> shifts;
  double sx = 0, sy = 0, sxx = 0, sxy = 0, worst = 0;
  for (int y0 = 0; y0 + block <= compared; y0 += block) {
    const double shift = Shift(got, chart, first_row, offset, y0, block, wefax::bilevel_width,
                               shifts.empty() ? 0 : static_cast<int>(std::lround(shifts.back())));
    const double middle = y0 + block / 2.0;
    shifts.push_back(shift);
    worst = std::max(worst, std::abs(shift));
    sx += middle;
    sy += shift;
    sxx += middle * middle;
    sxy += middle * shift;
  }
  const double n = static_cast<double>(shifts.size());
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  std::printf("  line start: worst offset %.2f pixels from first line to last (goal within 2)\n",
              worst);
  std::printf("  slant: %.3f pixels over 800 lines (goal under 1)\n", slope * 800);
}

}  // namespace

int main() {
  const wefax::GreyImage chart = MakeChart(wefax::line_pixels(576), chart_lines);
  Run(11025, chart);
  Run(48000, chart);
  Scenario no_phasing, mid_chart, uncorrected;
  no_phasing.phasing_seconds = 0;
  mid_chart.cut_line = 200.4;
  uncorrected.given_ppm = 0.0;
  for (const bool whole : {false, true}) {
    const char* how = whole ? "whole charts, as pixconv" : "streamed, as tncsim";
    no_phasing.whole_charts = mid_chart.whole_charts = whole;
    std::printf("Without phasing lines (%s):\n", how);
    Run(11025, chart, no_phasing);
    std::printf("Begun in the middle of the chart at line 200.4 (%s):\n", how);
    Run(11025, chart, mid_chart);
  }
  // For comparison: the same signal with the clock error left uncorrected.
  std::printf("Uncorrected (--ppm 0):\n");
  Run(11025, chart, uncorrected);
  return 0;
}
