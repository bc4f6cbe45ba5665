#include "wefax/phasing.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "wefax/wefax_signal.hpp"

namespace wefax {

namespace {

constexpr int fold_bins = 200;
constexpr double clear_pulse = 0.35;  // pulse height over the line's median level
constexpr double dark_line = 0.3;     // mean level of a phasing line beside its pulse
// A pulse is placed to about a sample at best, and that error need not scatter
// from line to line (its edges fall on the sample grid, and with a clock error
// near a whole number of samples a line they fall alike for many lines), so the
// points' scatter alone can claim a slope far surer than it is.
constexpr double least_place_error = 1.0;

}  // namespace

LineRateGuess GuessLineRate(std::span<const float> video, double video_rate_hz) {
  struct Fold {
    int rate;
    double contrast;
    double phase;
  };
  std::vector<Fold> folds;
  for (const int rate : line_rates_per_minute) {
    const double period = video_rate_hz * line_seconds(rate);
    // A period must fit three times to be folded. A short span may leave only the faster rates, or
    // none; then best stays 0 and the empty guess is returned.
    if (video.size() < 3 * period) continue;
    std::vector<double> sum(fold_bins, 0.0);
    std::vector<int> count(fold_bins, 0);
    for (std::size_t n = 0; n < video.size(); ++n) {
      const double at = std::fmod(static_cast<double>(n), period) / period;
      const int bin = std::min(fold_bins - 1, static_cast<int>(at * fold_bins));
      sum[static_cast<std::size_t>(bin)] += video[n];
      ++count[static_cast<std::size_t>(bin)];
    }
    std::vector<double> profile(fold_bins);
    for (int b = 0; b < fold_bins; ++b) {
      profile[static_cast<std::size_t>(b)] =
          count[static_cast<std::size_t>(b)] > 0
              ? sum[static_cast<std::size_t>(b)] / count[static_cast<std::size_t>(b)]
              : 0;
    }
    std::vector<double> sorted = profile;
    std::nth_element(sorted.begin(), sorted.begin() + fold_bins / 2, sorted.end());
    // The median stands for the dark level as long as the pulse fills less than half the line, so
    // its own height does not raise it.
    const double median = sorted[fold_bins / 2];
    const auto top = std::max_element(profile.begin(), profile.end());
    // The pulse's centre: the middle of the bins above half its height around the top.
    const double half = (*top + median) / 2;
    const int peak = static_cast<int>(top - profile.begin());
    int left = 0, right = 0;
    while (left < fold_bins / 2 &&
           profile[static_cast<std::size_t>((peak - left - 1 + fold_bins) % fold_bins)] > half)
      ++left;
    while (right < fold_bins / 2 &&
           profile[static_cast<std::size_t>((peak + right + 1) % fold_bins)] > half)
      ++right;
    // The half bin points at the middle of a bin rather than its edge. With the peak at bin 199,
    // left 1 and right 3, this is (199 + 1 + 0.5) / 200 = 1.0025, which wraps to 0.0025.
    const double centre = (peak + (right - left) / 2.0 + 0.5) / fold_bins;
    folds.push_back({rate, *top - median, centre - std::floor(centre)});
  }
  double best = 0;
  for (const Fold& fold : folds) best = std::max(best, fold.contrast);
  if (best < clear_pulse) return {};
  // Rates from the fastest: a whole multiple of the true period folds as clearly.
  const Fold* chosen = nullptr;
  for (const Fold& fold : folds) {
    // With contrasts of 0.8 at 120 lines a minute and 0.9 at 60, the bar is 0.675 and 120 wins.
    // The fold that set best passes its own bar, so chosen is not null after the loop.
    if (fold.contrast >= 0.75 * best && (chosen == nullptr || fold.rate > chosen->rate)) {
      chosen = &fold;
    }
  }
  return {chosen->rate, chosen->phase};
}

std::optional<Pulse> FindPulse(std::span<const float> video, std::size_t from, std::size_t to,
                               double pulse_samples) {
  to = std::min(to, video.size());
  if (from >= to) return std::nullopt;
  // Box-smoothed over a quarter of the pulse, through running sums.
  const auto box = static_cast<std::size_t>(std::max(1.0, pulse_samples / 4));
  const std::size_t n = to - from;
  // Leaves at least two smoothed values and keeps the unsigned n - box below from wrapping round.
  if (n <= box) return std::nullopt;
  std::vector<double> smooth(n - box + 1);
  double running = 0;
  for (std::size_t i = 0; i < box; ++i) running += video[from + i];
  for (std::size_t i = 0;; ++i) {
    smooth[i] = running / static_cast<double>(box);
    if (i + box >= n) break;
    running += video[from + i + box] - video[from + i];
  }
  const auto top = std::max_element(smooth.begin(), smooth.end());
  std::vector<double> sorted = smooth;
  // The lower quartile, not the median, is taken as the dark level: a window cut close round the
  // pulse may be more than half light.
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 4),
                   sorted.end());
  const double floor_level = sorted[sorted.size() / 4];
  if (*top - floor_level < clear_pulse || floor_level > dark_line) return std::nullopt;
  const double half = (*top + floor_level) / 2;
  auto peak = static_cast<std::size_t>(top - smooth.begin());
  std::size_t left = peak, right = peak;
  while (left > 0 && smooth[left - 1] > half) --left;
  while (right + 1 < smooth.size() && smooth[right + 1] > half) ++right;
  // Past this check both neighbours exist and are no higher than half, while smooth[left] and
  // smooth[right] are above it. The crossings below depend on that: they read those neighbours and
  // divide by the difference, which therefore cannot be zero.
  if (left == 0 || right + 1 == smooth.size()) return std::nullopt;  // cut by the window
  // Beside the pulse the line is dark: a chart's white gaps between lines are not one.
  const auto light =
      std::count_if(smooth.begin(), smooth.end(), [&](double v) { return v > half; });
  if (static_cast<double>(light) > 2 * pulse_samples) return std::nullopt;
  // Crossings of the half level, between samples.
  const double rise =
      static_cast<double>(left) - (smooth[left] - half) / (smooth[left] - smooth[left - 1]);
  // With right = 20, levels 0.8 there and 0.4 next, and half = 0.5, the fall lies at 20 + 0.3 /
  // 0.4 = 20.75.
  const double fall =
      static_cast<double>(right) + (smooth[right] - half) / (smooth[right] - smooth[right + 1]);
  const double width = fall - rise;
  if (width < 0.5 * pulse_samples || width > 2 * pulse_samples) return std::nullopt;
  // The box delays by half its length less half a sample.
  const double centre = (rise + fall) / 2 + (static_cast<double>(box) - 1) / 2;
  double white = 0;
  // White is averaged away from the slopes that smoothing gives the edges. With right - left = 8,
  // two values are left off each end and five are averaged.
  const std::size_t quarter = (right - left) / 4;
  for (std::size_t i = left + quarter; i <= right - quarter; ++i) white += smooth[i];
  white /= static_cast<double>(right - left - 2 * quarter + 1);
  return Pulse{static_cast<double>(from) + centre, width, floor_level, white};
}

LineFit FitLine(std::span<const double> lines, std::span<const double> positions) {
  const std::size_t count = lines.size();
  if (count == 0) return {};
  auto median = [](std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
  };
  LineFit fit;
  // First a fit that a few wild points cannot move: the median of the slopes
  // between every two points, and the median place about it (a static crash
  // or the chart's first line can put a pulse far off).
  std::vector<double> slopes;
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 1; j < count; ++j) {
      if (lines[j] != lines[i])
        slopes.push_back((positions[j] - positions[i]) / (lines[j] - lines[i]));
    }
  }
  fit.slope = slopes.empty() ? 0 : median(slopes);
  std::vector<double> places(count);
  for (std::size_t i = 0; i < count; ++i) places[i] = positions[i] - fit.slope * lines[i];
  fit.intercept = median(places);
  // Then least squares through the points near it, the nearness judged by the
  // median miss, until the points kept stay the same.
  std::vector<bool> keep(count, false);
  for (int round = 0; round < 6; ++round) {
    std::vector<double> misses(count);
    for (std::size_t i = 0; i < count; ++i) {
      misses[i] = std::abs(positions[i] - fit.intercept - fit.slope * lines[i]);
    }
    const double limit = std::max(1.0, 3 * 1.4826 * median(misses));
    bool changed = false;
    for (std::size_t i = 0; i < count; ++i) {
      const bool near = misses[i] <= limit;
      changed = changed || near != keep[i];
      keep[i] = near;
    }
    if (!changed && round > 0) break;
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (!keep[i]) continue;
      n += 1;
      sx += lines[i];
      sy += positions[i];
      sxx += lines[i] * lines[i];
      sxy += lines[i] * positions[i];
    }
    if (n < 1) return {};
    const double denominator = n * sxx - sx * sx;
    if (denominator > 0) fit.slope = (n * sxy - sx * sy) / denominator;
    fit.intercept = (sy - fit.slope * sx) / n;
    fit.used = static_cast<int>(n);
    double squares = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (!keep[i]) continue;
      const double miss = positions[i] - fit.intercept - fit.slope * lines[i];
      squares += miss * miss;
    }
    const double spread_x = sxx - sx * sx / n;
    fit.slope_error = n > 2 && spread_x > 0 ? std::sqrt(squares / (n - 2) / spread_x) : 0;
    fit.centre_line = sx / n;
    double first = 0, last = 0;
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
      if (!keep[i]) continue;
      first = any ? std::min(first, lines[i]) : lines[i];
      last = any ? std::max(last, lines[i]) : lines[i];
      any = true;
    }
    if (last > first)
      fit.slope_error = std::max(fit.slope_error, least_place_error / (last - first));
  }
  // The last line of the phasing: the last point not plainly off the fit (a
  // noisy pulse is still a phasing line; the chart's first line, white at the
  // margin, puts its pulse a few hundredths of a line early).
  std::vector<double> misses(count);
  for (std::size_t i = 0; i < count; ++i) {
    misses[i] = std::abs(positions[i] - fit.intercept - fit.slope * lines[i]);
  }
  const double limit = 4 * std::max(1.0, 3 * 1.4826 * median(misses));
  fit.last_line = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (misses[i] <= limit) fit.last_line = std::max(fit.last_line, lines[i]);
  }
  return fit;
}

}  // namespace wefax
