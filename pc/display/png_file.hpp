#pragma once
// Writes an RGB image as a PNG file.

#include <string>

#include "pc/video/render.hpp"

namespace pc {

// False with error set when the file cannot be written.
bool write_png(const std::string& path, const RgbImage& image, std::string& error);

}  // namespace pc
