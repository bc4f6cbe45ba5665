#pragma once
// The sample-clock error from the chart itself. A chart's lines are nearly alike
// from one to the next, so the video one nominal line period (or `lag` periods)
// on repeats the line, moved by the clock's error times the lag. Lines are taken
// in blocks; each block's summed correlation peaks at that movement.
//
// Two searches run side by side: over neighbouring lines, wide (any error up to
// `widest_ppm`) and sure to find alike lines; and, once that is near, a narrow
// one over lines `far_lag` to `far_lag + far_lags - 1` apart (the lag changing
// from block to block), where the same error is a larger, more precisely
// measured shift. The far one is used once it has blocks enough, the near one
// when a chart's lines differ too much that far apart. Each search centres on
// its estimate so far, the partner line interpolated between samples, so the
// peak lies near the middle where placing it between samples is most exact.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace wefax {

class LineDrift {
 public:
  static constexpr int block_lines = 16;
  static constexpr int near_blocks = 2;  // clear near blocks before the far search starts
  static constexpr int far_lag = 32;
  static constexpr int far_lags = 8;
  static constexpr double widest_ppm = 1000;

  explicit LineDrift(double nominal_period);

  // Starts over; with an estimate already known (from the phasing lines) and its
  // standard error, in video samples a line, the far search starts at once and
  // the lines refine the estimate as their own scatter allows.
  void Start(std::optional<double> prior = {}, double prior_error = 0);

  // The line of video beginning at sample `start`; `video` holds samples from
  // `base` on. A search takes a line once the video reaches its partner, and only
  // lines at least half a period after the last it took.
  void Add(std::span<const float> video, std::uint64_t base, double start);
  // How far past a line's start the video must reach for every running search.
  double ahead() const;
  [[nodiscard]] bool far_running() const { return far_.running; }

  // Video samples a line beyond the nominal period; nothing before a measure.
  std::optional<double> per_line() const;

 private:
  struct Search {
    bool running = false;
    int lag = 1;
    int reach = 0;        // shifts searched either side of the expected one
    double expected = 0;  // drift a line this block's search centres on
    std::vector<double> scores;
    double energy_a = 0, energy_b = 0;
    int lines = 0;   // in this block
    int blocks = 0;  // searched, clear or not
    bool any = false;
    double last_start = 0;
    std::vector<double> values;  // drift a line, one a clear block
  };

  void Begin(Search& search, int lag, int reach, double expected);
  void Take(Search& search, std::span<const float> video, std::uint64_t base, double start);
  void FinishBlock(Search& search);
  double Needed(const Search& search) const;

  double nominal_;
  std::optional<double> prior_;
  double prior_error_ = 0;
  Search near_, far_;
};

}  // namespace wefax
