#pragma once
// Saves the painted graphics page as a black-and-white PNG file, under the first
// free name WEFAX001.PNG to WEFAX999.PNG in the current directory; an existing
// file is never overwritten.

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "skyvane/raster_geometry.hpp"

namespace pc {
class FileSystem;
class Video;
}  // namespace pc

namespace skyvane {

// The page as rows of 80 bytes from the top line down, bit 7 leftmost, set = lit.
std::vector<std::uint8_t> PaintedRows(const pc::Video& video, const RasterGeometry& geometry);

// The DOS-style name written ("WEFAX001.PNG"), or why nothing was.
base::Result<std::string> SavePicture(const pc::Video& video, const RasterGeometry& geometry,
                                      const pc::FileSystem& files);

}  // namespace skyvane
