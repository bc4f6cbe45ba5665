#pragma once
// Pictures for the simulated WEFAX stream: a PNG or JPEG image, or a 16384-byte
// picture file (the CGA page, even lines first), as 80-byte scan lines of one bit
// a pixel (set bit: white, leftmost pixel in the high bit).

#include <string>
#include <type_traits>
#include <vector>

#include "base/result.hpp"
#include "picture/picture_layout.hpp"
#include "picture/scan_lines.hpp"
#include "tncsim/engine/simulator_options.hpp"

namespace tncsim {

// The loaded lines go to the engine as they are.
static_assert(std::is_same_v<ScanLine, picture::ScanLine>);

// The lines, or "FILE: reason".
base::Result<std::vector<ScanLine>> load_wefax_file(const std::string& path);

// A picture file's 200 lines, top to bottom.
std::vector<ScanLine> lines_of_picture(picture::PictureView page);

}  // namespace tncsim
