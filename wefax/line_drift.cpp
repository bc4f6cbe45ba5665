#include "wefax/line_drift.hpp"

#include <algorithm>
#include <cmath>

#include "wefax/lanes.hpp"

namespace wefax {

namespace {

constexpr int far_reach = 8;
// A block counts when its lines and their partners are at least this much alike;
// plain paper or noise is not. Noise lowers it: identical lines at 10 dB SNR
// reach about 0.55.
constexpr double least_likeness = 0.3;
// The blocks' scatter is taken as at least this (video samples a line), so a
// few blocks that happen to agree cannot outweigh the phasing lines.
constexpr double least_scatter = 0.01;

double median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

struct Estimate {
  double mean = 0;
  double error = 0;
};

// The blocks' mean and its standard error, leaving out blocks far from the
// others (a slanting feature, a burst of noise).
Estimate Summarise(const std::vector<double>& values) {
  const double middle = median(values);
  std::vector<double> spread;
  for (const double v : values) spread.push_back(std::abs(v - middle));
  const double limit = std::max(3 * median(spread), least_scatter);
  double sum = 0, squares = 0;
  int n = 0;
  for (const double v : values) {
    if (std::abs(v - middle) > limit) continue;
    sum += v;
    squares += v * v;
    ++n;
  }
  const double mean = sum / n;
  const double scatter =
      std::max(least_scatter, std::sqrt(std::max(0.0, squares / n - mean * mean)));
  return {mean, scatter / std::sqrt(static_cast<double>(n))};
}

// The samples smoothed over a few samples (the discriminator's noise lies mostly
// at the highest video frequencies, a chart's strokes lower) and, when `local`,
// less their running mean over about a millisecond's worth.
std::vector<float> Detail(std::span<const float> samples, bool local) {
  constexpr std::size_t half = 16, smooth = 4;
  const std::size_t n = samples.size();
  std::vector<double> sums(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) sums[i + 1] = sums[i] + samples[i];
  auto mean = [&](std::size_t i, std::size_t reach) {
    const std::size_t from = i > reach ? i - reach : 0;
    const std::size_t to = std::min(n, i + reach + 1);
    return (sums[to] - sums[from]) / static_cast<double>(to - from);
  };
  std::vector<float> detail(n);
  const double whole = n > 0 ? sums[n] / static_cast<double>(n) : 0;
  for (std::size_t i = 0; i < n; ++i) {
    detail[i] = static_cast<float>(mean(i, smooth) - (local ? mean(i, half) : whole));
  }
  return detail;
}

}  // namespace

LineDrift::LineDrift(double nominal_period) : nominal_(nominal_period) {
  Start();
}

void LineDrift::Start(std::optional<double> prior, double prior_error) {
  prior_ = prior;
  prior_error_ = prior_error;
  near_ = {};
  far_ = {};
  Begin(near_, 1, static_cast<int>(std::ceil(nominal_ * widest_ppm * 1e-6)) + 2, prior.value_or(0));
  near_.running = true;
  if (prior) {
    Begin(far_, far_lag, far_reach, *prior);
    far_.running = true;
  }
}

void LineDrift::Begin(Search& search, int lag, int reach, double expected) {
  search.lag = lag;
  search.reach = reach;
  search.expected = expected;
  // Integer shifts from -reach to reach + 1: the interpolated ones lie between.
  search.scores.assign(static_cast<std::size_t>(2 * reach + 2), 0.0);
  search.energy_a = search.energy_b = 0;
  search.lines = 0;
}

double LineDrift::Needed(const Search& search) const {
  return search.lag * (nominal_ + search.expected) + nominal_ + search.reach + 3;
}

double LineDrift::ahead() const {
  return far_.running ? std::max(Needed(near_), Needed(far_)) : Needed(near_);
}

void LineDrift::Add(std::span<const float> video, std::uint64_t base, double start) {
  Take(near_, video, base, start);
  if (far_.running) Take(far_, video, base, start);
}

void LineDrift::Take(Search& search, std::span<const float> video, std::uint64_t base,
                     double start) {
  if (search.any && start < search.last_start + nominal_ / 2) return;
  const double first = std::floor(start) - static_cast<double>(base);
  const auto length = static_cast<std::size_t>(nominal_);
  const double offset = std::floor(search.lag * (nominal_ + search.expected));
  if (first < 0 || first + offset - search.reach < 0 ||
      first + offset + search.reach + 2 + static_cast<double>(length) >=
          static_cast<double>(video.size())) {
    return;
  }
  search.any = true;
  search.last_start = start;
  // Each level less the mean of its surroundings: edges and strokes make a sharp
  // peak, where wide even areas (a grey wedge) would make a broad one.
  const std::size_t spread = static_cast<std::size_t>(2 * search.reach + 2);
  // The far search keeps the levels: its peak is narrow enough, and the wide
  // areas' likeness steadies it.
  const bool near = search.lag == 1;
  const std::vector<float> a = Detail(video.subspan(static_cast<std::size_t>(first), length), near);
  const std::vector<float> b = Detail(
      video.subspan(static_cast<std::size_t>(first + offset - search.reach), length + spread),
      near);
  for (int s = 0; s <= 2 * search.reach + 1; ++s) {
    search.scores[static_cast<std::size_t>(s)] += Dot(a.data(), b.data() + s, length);
  }
  for (std::size_t i = 0; i < length; ++i) {
    const float bi = b[i + static_cast<std::size_t>(search.reach)];
    search.energy_a += a[i] * a[i];
    search.energy_b += bi * bi;
  }
  if (++search.lines == block_lines) FinishBlock(search);
}

void LineDrift::FinishBlock(Search& search) {
  // Scores at the expected shift and whole samples either side of it, the
  // partner interpolated between the integer shifts.
  const double exact = search.lag * (nominal_ + search.expected);
  const double fraction = exact - std::floor(exact);
  const int count = 2 * search.reach + 1;
  std::vector<double> scores(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    scores[static_cast<std::size_t>(i)] =
        (1 - fraction) * search.scores[static_cast<std::size_t>(i)] +
        fraction * search.scores[static_cast<std::size_t>(i + 1)];
  }
  const auto top = std::max_element(scores.begin(), scores.end());
  const auto at = static_cast<int>(top - scores.begin());
  const bool clear = at > 0 && at < count - 1 && search.energy_a > 0 && search.energy_b > 0 &&
                     *top >= least_likeness * std::sqrt(search.energy_a * search.energy_b);
  if (clear) {
    const double l = scores[static_cast<std::size_t>(at - 1)];
    const double c = *top;
    const double r = scores[static_cast<std::size_t>(at + 1)];
    const double denominator = l - 2 * c + r;
    const double peak = at - search.reach + (denominator < 0 ? 0.5 * (l - r) / denominator : 0);
    search.values.push_back(search.expected + peak / search.lag);
  }
  ++search.blocks;
  double expected = search.expected;
  if (clear) {
    expected = per_line().value_or(expected);
    if (&search == &near_) expected = median(near_.values);
  } else if (search.lag > 1 && (at == 0 || at == count - 1)) {
    // The shift lies beyond the narrow search: look further that way.
    expected += (at == 0 ? -search.reach : search.reach) / static_cast<double>(search.lag);
  }
  const int lag = &search == &far_ ? far_lag + search.blocks % far_lags : 1;
  Begin(search, lag, search.reach, expected);
  if (&search == &near_ && !far_.running && static_cast<int>(near_.values.size()) >= near_blocks) {
    Begin(far_, far_lag, far_reach, median(near_.values));
    far_.running = true;
  }
}

std::optional<double> LineDrift::per_line() const {
  std::optional<Estimate> chart;
  if (far_.values.size() >= 3) {
    chart = Summarise(far_.values);
  } else if (near_.values.size() >= 3) {
    // Past the first blocks, whose search was not yet centred.
    const auto skip = near_.values.size() > 2 * near_blocks ? near_blocks : 0;
    chart = Summarise(std::vector<double>(near_.values.begin() + static_cast<std::ptrdiff_t>(skip),
                                          near_.values.end()));
  }
  if (chart && prior_) {
    // Each estimate weighted by how sure it is.
    const double w_chart = 1 / (chart->error * chart->error);
    const double w_prior = 1 / std::max(1e-12, prior_error_ * prior_error_);
    return (chart->mean * w_chart + *prior_ * w_prior) / (w_chart + w_prior);
  }
  if (chart) return chart->mean;
  if (prior_) return prior_;
  if (!near_.values.empty()) return median(near_.values);
  return std::nullopt;
}

}  // namespace wefax
