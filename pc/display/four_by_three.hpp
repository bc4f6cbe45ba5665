#pragma once
// The PC monitor's 4:3 picture fitted into an output of another shape.

namespace pc {

struct Viewport {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Viewport&) const = default;
};
// The largest 4:3 area centred in a window_width x window_height output.
Viewport fit_four_by_three(int window_width, int window_height);

}  // namespace pc
