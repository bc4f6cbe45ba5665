#pragma once
// Pictures for the simulated WEFAX stream: a 16384-byte picture file (the CGA
// page, even lines first) or a PNG, as 80-byte scan lines of one bit a pixel
// (set bit: white, leftmost pixel in the high bit).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tncsim {

using ScanLine = std::array<std::uint8_t, 80>;

struct WefaxFileResult {
  std::vector<ScanLine> lines;  // empty on failure
  std::string error;            // "FILE: reason"
};

WefaxFileResult load_wefax_file(const std::string& path);

// A picture file's 16384 bytes as its 200 lines, top to bottom.
std::vector<ScanLine> lines_of_picture(const std::vector<std::uint8_t>& page);
// Grey pixels (0-255), width x height, scaled to 640 wide and thresholded at half.
std::vector<ScanLine> lines_of_grey(const std::vector<std::uint8_t>& grey, unsigned width,
                                    unsigned height);

}  // namespace tncsim
