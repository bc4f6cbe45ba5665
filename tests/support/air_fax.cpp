/*
 * Draws a synthetic chart, turns it into the audio a receiver would hear, and measures how well
 * decoded rows match the chart. A Picture from WeatherChart goes into Receive, which returns the
 * audio together with the exact line timing in received samples. ReferenceLines uses that timing
 * to slice the demodulated audio into rows, so it needs a filled Reception, while Judge takes the
 * Picture, the first whole row and decoded rows from either source. Random draws come from
 * generators with a fixed or given seed, so equal inputs repeat the same result.
 */
#include "tests/support/air_fax.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace air_fax {

namespace {

// Peak of the unfaded fax sine. Its power, 0.3 * 0.3 / 2 = 0.045, is what noise, carriers and
// crashes are scaled against.
constexpr double amplitude = 0.3;
constexpr double two_pi = 2 * std::numbers::pi;
constexpr int judged_width = 640;

// Clips to the picture and truncates both edges to whole pixels, so a thin box can vanish: x0 =
// 10.2 with w = 0.5 covers nothing. Callers with scaled widths add 0.5 or 1 for this reason.
void Box(Picture& p, double x0, double y0, double w, double h, std::uint8_t level) {
  const int xa = std::max(0, static_cast<int>(x0)), ya = std::max(0, static_cast<int>(y0));
  const int xb = std::min(p.width, static_cast<int>(x0 + w)),
            yb = std::min(p.height, static_cast<int>(y0 + h));
  for (int y = ya; y < yb; ++y) {
    for (int x = xa; x < xb; ++x) {
      p.grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
             static_cast<std::size_t>(x)] = level;
    }
  }
}

// Pixels of `width` averaged to the judged width.
std::vector<double> Narrow(const std::uint8_t* row, int width) {
  std::vector<double> out(judged_width);
  for (int x = 0; x < judged_width; ++x) {
    // Integer bounds leave no gap between neighbours: at width 1809 pixel 0 averages columns 0 to
    // 1 and pixel 1 columns 2 to 4. Below 640 wide, the max on the next line repeats source pixels
    // rather than dividing by zero.
    const int from = x * width / judged_width;
    const int to = std::max(from + 1, (x + 1) * width / judged_width);
    double sum = 0;
    for (int i = from; i < to; ++i) sum += row[i];
    out[static_cast<std::size_t>(x)] = sum / (to - from);
  }
  return out;
}

}  // namespace

Picture WeatherChart(int width, int height, int black_rows) {
  Picture p{width, height,
            std::vector<std::uint8_t>(
                static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255)};
  const double sx = width / 1809.0;  // the same chart at either IOC
  // A land mass in dark grey.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // u and v are distances from the centre in half-axes, so u * u + v * v < 1 would be a plain
      // ellipse; the sine term in the test makes its coast irregular.
      const double u = (x - 0.25 * width) / (0.18 * width), v = (y - 0.7 * height) / (0.2 * height);
      if (u * u + v * v + 0.3 * std::sin(7 * u) * std::cos(5 * v) < 1) {
        p.grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)] = 90;
      }
    }
  }
  for (int k = 0; k < 12; ++k) Box(p, (60 + 145.0 * k) * sx, 0, 3 * sx + 1, height, 0);
  for (int y = 90; y < height; y += 110) Box(p, 0, y, width, 2, 0);
  for (int k = 1; k <= 7; ++k) {
    // With 6000 stamps even the widest ring, 595 pixels at full scale, moves under one pixel a
    // step, so the curve has no gaps.
    for (int a = 0; a < 6000; ++a) {
      const double t = a * two_pi / 6000;
      Box(p, width * 0.62 + 85.0 * k * sx * std::cos(t), height * 0.45 + 48.0 * k * std::sin(t),
          3 * sx + 1, 3, 0);
    }
  }
  // Lettering: rows of random 5 x 7 glyphs.
  std::mt19937 random(4242);
  for (int block = 0; block < 14; ++block) {
    const double x0 = std::uniform_real_distribution<double>(40, 1400)(random) * sx;
    // The range must not be reversed, so the height has to be at least 100.
    const double y0 = std::uniform_real_distribution<double>(60, height - 40)(random);
    const double scale = block % 3 == 0 ? 4 : 2;
    const int glyphs = std::uniform_int_distribution<int>(4, 18)(random);
    for (int g = 0; g < glyphs; ++g) {
      for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 5; ++c) {
          if (random() % 3 == 0) continue;
          Box(p, x0 + (g * 6 + c) * scale * sx, y0 + r * scale, scale * sx + 0.5, scale, 0);
        }
      }
    }
  }
  // A grey wedge across the top.
  for (int x = 0; x < width; ++x)
    Box(p, x, 0, 1, 40, static_cast<std::uint8_t>(x * 8 / width * 36));
  // The paper's white margin at either edge, 3 % of the line each.
  Box(p, 0, 0, 0.03 * width, height, 255);
  Box(p, 0.97 * width, 0, 0.03 * width + 1, height, 255);
  // Drawn last so that the black rows run through the white margins too.
  Box(p, 0, 0, width, std::min(black_rows, height), 0);
  return p;
}

// Time t is in broadcast seconds with 0 at the start tone. The timing fields are worked out first,
// then each sample looks up its level, advances the carrier's phase and adds the channel's
// disturbances.
Reception Receive(const Picture& picture, const Broadcast& b, const Channel& ch) {
  const double line = 60.0 / b.lines_per_minute;
  // Whole phasing lines keep the pulses in step with the chart's lines: at 0.5 s a line, 5.2 s
  // becomes 10 lines or 5 s.
  const double phasing = std::round(b.phasing_s / line) * line;
  const double chart_from = b.start_tone_s + phasing;
  const double chart_to = chart_from + picture.height * line;
  const double stop_to = b.stop_tone ? chart_to + b.stop_tone_s + b.black_s : chart_to;
  const double begin = ch.join_s > 0 ? ch.join_s : -b.before_s;
  // A fast clock takes more samples of the same broadcast, while rate_hz stays nominal: at 100 ppm
  // a 0.5 s line is 5513.05 samples instead of 5512.5.
  const double dt = 1 / (b.rate_hz * (1 + ch.ppm * 1e-6));  // broadcast time a received sample

  Reception r;
  r.rate_hz = b.rate_hz;
  r.line_samples = line / dt;
  // Joining at 40.2 s with the chart from 35 s and 0.5 s lines gives 10.4, so row 11 is the first
  // whole one. The 1e-9 stops rounding error from skipping a row when joining exactly on a
  // boundary.
  r.first_row = std::max(0, static_cast<int>(std::ceil((begin - chart_from) / line - 1e-9)));
  r.first_row_at = (chart_from + r.first_row * line - begin) / dt;
  r.chart_end_at = (chart_to - begin) / dt;
  // The recording has to begin before stop_to + after_s, as a negative length cannot become a
  // size.
  const auto samples = static_cast<std::size_t>((stop_to + b.after_s - begin) / dt);
  r.audio.resize(samples);

  auto square = [](double t, double hz) { return std::fmod(t * hz, 1.0) < 0.5 ? 1.0 : 0.0; };
  // Level 0 (black) to 1 (white), or below 0 with no fax carrier.
  auto level = [&](double t) -> double {
    if (t < 0 || t >= stop_to) return -1;
    if (t < b.start_tone_s) return square(t, b.ioc == 288 ? 675 : 300);
    if (t < chart_from) return std::fmod(t - b.start_tone_s, line) < 0.05 * line ? 1 : 0;
    if (t < chart_to) {
      const double in = (t - chart_from) / line;
      // The min guards against rounding at the very end of the chart or of a line, which would
      // index one past the picture.
      const int y = std::min(picture.height - 1, static_cast<int>(in));
      const int x = std::min(picture.width - 1, static_cast<int>((in - y) * picture.width));
      return picture.at(x, y) / 255.0;
    }
    // Reached only with a stop tone; without one stop_to equals chart_to and the first test has
    // already returned -1.
    if (t < chart_to + b.stop_tone_s) return square(t - chart_to, 450);
    return 0;
  };

  std::mt19937 random(ch.seed);
  const double signal_power = amplitude * amplitude / 2;
  // The SNR is defined in 3 kHz but the samples' noise fills rate / 2, so its power grows by that
  // ratio: 5512.5 / 3000 = 1.84 at 11025 Hz.
  const double sigma =
      std::sqrt(signal_power / std::pow(10.0, ch.snr_db / 10) * (b.rate_hz / 2) / 3000);
  std::normal_distribution<double> gauss(0, 1);
  // The distribution needs a positive rate even when there are no crashes; next_crash at 1e30 then
  // keeps it from being used.
  std::exponential_distribution<double> gap(ch.crashes_per_s > 0 ? ch.crashes_per_s : 1);
  const double crash_sigma = std::sqrt(signal_power * std::pow(10.0, ch.crash_db / 10));
  double next_crash = ch.crashes_per_s > 0 ? gap(random) : 1e30;
  double crash_at = -1;
  double phase = 0;
  for (std::size_t n = 0; n < samples; ++n) {
    const double t = begin + static_cast<double>(n) * dt;
    const double l = level(t);
    double v = 0;
    if (l >= 0) {
      // Summing the phase, rather than computing it from t, keeps the wave continuous when the
      // level changes.
      phase += two_pi * (1500 + 800 * l + ch.offset_hz) * dt;
      if (phase > two_pi) phase -= two_pi;
      double gain = 1;
      if (ch.fade_db > 0) {
        // Runs from full strength at t = 0 to fade_db down half a period later: 20 dB gives a gain
        // of 0.1. Noise and carriers are added afterwards and do not fade.
        gain =
            std::pow(10.0, -ch.fade_db / 20 * 0.5 * (1 - std::cos(two_pi * t / ch.fade_period_s)));
      }
      v = amplitude * gain * std::sin(phase);
    }
    for (const Carrier& c : ch.carriers) {
      // A sine's power is half its amplitude squared, so 0 dB gives 0.3, the fax's own amplitude.
      v +=
          std::sqrt(2 * signal_power * std::pow(10.0, c.db / 10)) * std::sin(two_pi * c.hz * t + 1);
    }
    v += sigma * gauss(random);
    // A static crash: a burst of noise rising at once and dying away over milliseconds.
    const double since = static_cast<double>(n) * dt;
    if (since >= next_crash) {
      crash_at = next_crash;
      next_crash += gap(random);
    }
    // The burst decays with a 3 ms time constant and is cut at 12 ms, when under 2 % of its
    // amplitude is left.
    if (crash_at >= 0 && since - crash_at < 0.012) {
      v += crash_sigma * std::exp(-(since - crash_at) / 0.003) * gauss(random);
    }
    r.audio[n] = static_cast<float>(v);
  }
  return r;
}

std::vector<std::vector<std::uint8_t>> ReferenceLines(const Reception& reception, int width) {
  const double fs = reception.rate_hz;
  // Complex low-pass of 900 Hz around 1900 Hz: 1000 to 2800 Hz.
  const int taps = static_cast<int>(std::ceil(3.3 * fs / 400)) | 1;
  // The tap count is forced odd so the filter is symmetric about a middle tap and delays by whole
  // samples; 11025 Hz gives 91.
  std::vector<double> h(static_cast<std::size_t>(taps));
  double sum = 0;
  for (int n = 0; n < taps; ++n) {
    const int k = n - taps / 2;
    const double fc = 900 / fs;
    const double sinc = k == 0 ? 2 * fc : std::sin(two_pi * fc * k) / (std::numbers::pi * k);
    h[static_cast<std::size_t>(n)] = sinc * (0.54 - 0.46 * std::cos(two_pi * n / (taps - 1)));
    sum += h[static_cast<std::size_t>(n)];
  }
  for (double& v : h) v /= sum;
  const std::size_t n_all = reception.audio.size();
  std::vector<double> mi(n_all), mq(n_all);
  for (std::size_t n = 0; n < n_all; ++n) {
    // Shifts 1900 Hz to zero, which puts black at -400 Hz and white at +400 Hz.
    const double a = -two_pi * 1900 * static_cast<double>(n) / fs;
    mi[n] = reception.audio[n] * std::cos(a);
    mq[n] = reception.audio[n] * std::sin(a);
  }
  // Level at each sample, from the phase step into it.
  std::vector<float> levels(n_all, 0.f);
  double li = 0, lq = 0;
  // Starts where the filter has a full history; earlier levels stay 0.
  for (std::size_t n = static_cast<std::size_t>(taps); n < n_all; ++n) {
    double i = 0, q = 0;
    for (int k = 0; k < taps; ++k) {
      i += h[static_cast<std::size_t>(k)] * mi[n - static_cast<std::size_t>(k)];
      q += h[static_cast<std::size_t>(k)] * mq[n - static_cast<std::size_t>(k)];
    }
    // The angle between this filtered sample and the last, as a frequency. Signal strength cancels
    // out, so fades do not change the level.
    const double hz = std::atan2(q * li - i * lq, i * li + q * lq) * fs / two_pi;
    li = i;
    lq = q;
    levels[n] = static_cast<float>((hz + 400) / 800);
  }
  // The filter's delay plus half a sample, because a phase step lies between two samples: 45.5 for
  // 91 taps.
  const double delay = (taps - 1) / 2.0 + 0.5;
  std::vector<std::vector<std::uint8_t>> lines;
  for (int k = 0;; ++k) {
    const double start = reception.first_row_at + k * reception.line_samples + delay;
    // Stops before a line that would run past the audio, or whose middle lies beyond the chart's
    // end; testing the middle tolerates rounding in the timing.
    if (start + reception.line_samples >= static_cast<double>(n_all) ||
        reception.first_row_at + (k + 0.5) * reception.line_samples > reception.chart_end_at) {
      break;
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
      const auto from = static_cast<std::size_t>(start + x * reception.line_samples / width);
      const auto to = std::max(
          from + 1, static_cast<std::size_t>(start + (x + 1) * reception.line_samples / width));
      double s = 0;
      for (std::size_t i = from; i < to; ++i) s += levels[i];
      row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(
          std::lround(std::clamp(s / static_cast<double>(to - from), 0.0, 1.0) * 255));
    }
    lines.push_back(std::move(row));
  }
  return lines;
}

// Finds the whole-row offset that agrees best, then uses it to measure sideways shift block by
// block. first_row must be below the picture's height, since the share is divided by the expected
// rows.
Score Judge(const Picture& picture, int first_row,
            const std::vector<std::vector<std::uint8_t>>& decoded) {
  Score score;
  score.lines = static_cast<int>(decoded.size());
  score.expected = picture.height - first_row;
  std::vector<std::vector<double>> want, have;
  for (int y = first_row; y < picture.height; ++y) {
    want.push_back(
        Narrow(&picture.grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width)],
               picture.width));
  }
  for (const auto& line : decoded) {
    // An empty line becomes flat 128, which counts as white in the agreement and adds nothing to
    // the shift correlation.
    have.push_back(line.empty() ? std::vector<double>(judged_width, 128)
                                : Narrow(line.data(), static_cast<int>(line.size())));
  }
  // Rows matched as decoded; a recording begun inside a line may start with its rest.
  auto agreeing = [&](int offset, int rows) {
    long same = 0;
    for (int y = 0; y < rows; ++y) {
      const int k = y + offset;
      // Rows with no decoded partner match nothing but still count in the total, so lost lines
      // lower the share.
      if (k < 0 || k >= static_cast<int>(have.size())) continue;
      for (int x = 0; x < judged_width; ++x) {
        same += (want[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] >= 128) ==
                (have[static_cast<std::size_t>(k)][static_cast<std::size_t>(x)] >= 128);
      }
    }
    return same;
  };
  int offset = 0;
  long most = agreeing(0, score.expected);
  // Another offset must agree strictly better, so a tie keeps the one tried earlier, starting with
  // 0.
  for (const int o : {1, -1, 2}) {
    const long same = agreeing(o, score.expected);
    if (same > most) {
      offset = o;
      most = same;
    }
  }
  score.agreeing = static_cast<double>(most) / (static_cast<double>(score.expected) * judged_width);
  // Slant: each block of 50 rows' shift against the picture, followed from block to
  // block, and the straight line through them.
  constexpr int block = 50, reach = 24;
  double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
  int near = 0;
  for (int y0 = 0; y0 + block <= score.expected; y0 += block) {
    // A block with rows not decoded (the first, when the first row was lost) is
    // left out; past the decoded rows the rest are too.
    if (y0 + offset < 0) continue;
    std::vector<double> s(2 * reach + 1, 0.0);
    bool all = true;
    for (int y = y0; y < y0 + block; ++y) {
      const int k = y + offset;
      if (k >= static_cast<int>(have.size())) {
        all = false;
        break;
      }
      for (int d = -reach; d <= reach; ++d) {
        double sum = 0;
        // The margin of 50 keeps x + near + d between 2 and 637, as near and d are each at most 24
        // either way.
        for (int x = 2 * reach + 2; x < judged_width - 2 * reach - 2; ++x) {
          sum += (have[static_cast<std::size_t>(k)][static_cast<std::size_t>(x + near + d)] - 128) *
                 (want[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] - 128);
        }
        s[static_cast<std::size_t>(d + reach)] += sum;
      }
    }
    if (!all) break;
    const int best = static_cast<int>(std::max_element(s.begin(), s.end()) - s.begin());
    double shift = near + best - reach;
    // A parabola through the peak and its neighbours gives a fraction of a pixel: 80, 100, 90
    // moves it by +0.17. A peak at either end lacks a neighbour and stays whole.
    if (best > 0 && best < 2 * reach) {
      const double l = s[static_cast<std::size_t>(best - 1)], c = s[static_cast<std::size_t>(best)],
                   r = s[static_cast<std::size_t>(best + 1)];
      if (l - 2 * c + r < 0) shift += 0.5 * (l - r) / (l - 2 * c + r);
    }
    // Centres the next block's search on this shift, so a steady slant can be followed beyond 24
    // pixels; the clamp keeps the column index in range.
    near = std::clamp(static_cast<int>(std::lround(shift)), -reach, reach);
    const double middle = y0 + block / 2.0;
    n += 1;
    sx += middle;
    sy += shift;
    sxx += middle * middle;
    sxy += middle * shift;
  }
  if (n >= 1) score.shift = sy / n;
  // Least-squares slope in pixels a row, times 800: shifts of 0 at row 25 and 1 at row 75 give
  // 0.02, hence 16. With fewer than two blocks slant stays 0.
  if (n >= 2) score.slant = (n * sxy - sx * sy) / (n * sxx - sx * sx) * 800;
  score.row_offset = offset;
  return score;
}

}  // namespace air_fax
