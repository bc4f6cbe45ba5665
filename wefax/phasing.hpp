#pragma once
// The phasing lines: which line rate they repeat at, where each line's white
// pulse lies, and the straight line through those places, whose slope is the
// sample-clock error and whose intercept is the line start.

#include <optional>
#include <span>

namespace wefax {

struct LineRateGuess {
  int lines_per_minute = 0;  // 0: no phasing found
  double pulse_phase = 0;    // where the pulse's centre lies, as a share of the line (0-1)
};

// Folds the video at every standard line period; the shortest period at which a
// pulse stands out (nearly) as clearly as at the best one is the line rate.
LineRateGuess GuessLineRate(std::span<const float> video, double video_rate_hz);

struct Pulse {
  double centre = 0;  // video samples from the start of the span
  double width = 0;
  double black = 0, white = 1;  // the line's level beside the pulse and in its middle
};

// The white pulse of about `pulse_samples` inside video[from, to); nothing when
// the window has no clear pulse of about that width on a dark line.
std::optional<Pulse> FindPulse(std::span<const float> video, std::size_t from, std::size_t to,
                               double pulse_samples);

struct LineFit {
  double intercept = 0;  // position at line 0
  double slope = 0;      // samples a line beyond the nominal period, as fitted
  // Its standard error, from the points' scatter about the fit, and no less than
  // a sample over the lines' span.
  double slope_error = 0;
  int used = 0;            // points that were kept
  double last_line = 0;    // the last line among them
  double centre_line = 0;  // their mean, where the fitted place is surest
};

// A straight line through (line[i], position[i]) that points far from the others
// do not pull: least squares through those near a median fit.
LineFit FitLine(std::span<const double> lines, std::span<const double> positions);

}  // namespace wefax
