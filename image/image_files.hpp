#pragma once
// PNG and JPEG to and from RGB images.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/rgb_image.hpp"

namespace image {

// Each encoder fails, saying why, when the buffer does not hold width x height pixels.
bool encode_png(const RgbImage& image, std::vector<std::uint8_t>& png, std::string& error);
// One bit a pixel, grey: rows of width / 8 bytes (width a multiple of 8), most
// significant bit leftmost, set = white.
bool encode_bilevel_png(std::span<const std::uint8_t> rows, int width, int height,
                        std::vector<std::uint8_t>& png, std::string& error);
// Eight bits a pixel, grey: rows of `width` levels, 0 black to 255 white; fails
// when there are not width x height of them.
bool encode_grey_png(std::span<const std::uint8_t> pixels, int width, int height,
                     std::vector<std::uint8_t>& png, std::string& error);
// Written whole (see whole_file.hpp).
bool write_png_file(const std::string& path, const RgbImage& image, std::string& error);

// The format is told by the bytes, not the name. Transparent PNG pixels are
// taken as drawn on black.
bool decode_image(std::span<const std::uint8_t> bytes, RgbImage& image, std::string& error);
// Error "NAME: reason" when the file cannot be read or is not a PNG or JPEG image.
bool read_image_file(const std::string& path, RgbImage& image, std::string& error);

}  // namespace image
