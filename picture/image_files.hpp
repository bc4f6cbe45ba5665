#pragma once
// PNG and JPEG to and from RGB images.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/video/render.hpp"

namespace picture {

bool encode_png(const pc::RgbImage& image, std::vector<std::uint8_t>& png, std::string& error);
// Written whole (see whole_file.hpp).
bool write_png_file(const std::string& path, const pc::RgbImage& image, std::string& error);

// The format is told by the bytes, not the name. Transparent PNG pixels are
// taken as drawn on black.
bool decode_image(std::span<const std::uint8_t> bytes, pc::RgbImage& image, std::string& error);
// Error "NAME: reason" when the file cannot be read or is not a PNG or JPEG image.
bool read_image_file(const std::string& path, pc::RgbImage& image, std::string& error);

}  // namespace picture
