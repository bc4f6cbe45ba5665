#pragma once
// The picture the WEFAX source sends when it was given none: a framed grid,
// a circle, both diagonals and the words "TNCSIM WEFAX TEST" in large block
// letters, so a person recognises it at once on the viewer's screen.

#include <vector>

#include "tncsim/engine/simulator_options.hpp"

namespace tncsim {

inline constexpr int test_chart_width = 640;
inline constexpr int test_chart_height = 480;

std::vector<ScanLine> make_test_chart();

[[nodiscard]] bool pixel_at(const std::vector<ScanLine>& raster, int x, int y);

}  // namespace tncsim
