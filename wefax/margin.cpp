/*
 * Thresholds the profile just below its highest level, takes the longest circular run of bins
 * above that, and places the run's two edges between bins by interpolation.
 */
#include "wefax/margin.hpp"

#include <algorithm>
#include <cmath>

namespace wefax {

std::optional<double> MarginMiddle(std::span<const double> profile, double white) {
  if (profile.empty()) return std::nullopt;
  const auto [low, high] = std::minmax_element(profile.begin(), profile.end());
  if (*high - *low < 0.1 * white) return std::nullopt;
  const double light = *high - 0.15 * (*high - *low);
  const auto bins = static_cast<int>(profile.size());
  int best_length = 0, best_end = 0, run = 0;
  // Going round twice counts a run across the line's end whole: with bins 8, 9, 0 and 1 of 10
  // light, it ends at i = 11 with length 4.
  for (int i = 0; i < 2 * bins; ++i) {
    if (profile[static_cast<std::size_t>(i % bins)] >= light) {
      if (++run > best_length && run <= bins) {
        best_length = run;
        best_end = i;
      }
    } else {
      run = 0;
    }
  }
  // The run's ends between bins, where the profile crosses the light level.
  auto at = [&](int i) { return profile[static_cast<std::size_t>(((i % bins) + bins) % bins)]; };
  const int first = best_end - best_length + 1;
  double left = first, right = best_end + 1;
  // A run filling the whole circle has no dark neighbour to interpolate against.
  if (best_length < bins) {
    if (at(first) > at(first - 1))
      left = first - 0.5 + (light - at(first - 1)) / (at(first) - at(first - 1));
    if (at(best_end) > at(best_end + 1))
      right = best_end + 0.5 + (at(best_end) - light) / (at(best_end) - at(best_end + 1));
  }
  const double middle = (left + right) / 2 / bins;
  // An unwrapped run can centre at 1 or beyond, so whole lines are dropped: 1.05 becomes 0.05.
  return middle - std::floor(middle);
}

}  // namespace wefax
