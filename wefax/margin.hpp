#pragma once
// Where a line starts when no phasing lines told: a chart's lines averaged
// across (the profile, one value a place along the line, from the line start
// taken so far) show its margin as the widest light stretch, round the line's
// end and back; the line is taken to start in its middle.

#include <optional>
#include <span>

namespace wefax {

// The middle of the widest light stretch as a share of the line (0-1); nothing
// when the profile is too even to tell. `white`: the level of white (black is 0).
std::optional<double> MarginMiddle(std::span<const double> profile, double white);

}  // namespace wefax
