/*
 * Compares cross products, so choosing the limiting side loses nothing to rounding: a 1920 x 1080
 * output gives 1440 x 1080 at x 240, and an output without area gives an empty Viewport.
 */
#include "pc/display/four_by_three.hpp"

namespace pc {

Viewport fit_four_by_three(int window_width, int window_height) {
  Viewport v;
  if (window_width <= 0 || window_height <= 0) return v;
  if (window_width * 3 >= window_height * 4) {
    v.height = window_height;
    v.width = window_height * 4 / 3;
  } else {
    v.width = window_width;
    v.height = window_width * 3 / 4;
  }
  v.x = (window_width - v.width) / 2;
  v.y = (window_height - v.height) / 2;
  return v;
}

}  // namespace pc
