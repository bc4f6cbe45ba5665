#pragma once
// PNG and JPEG to and from RGB images.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "image/rgb_image.hpp"

namespace image {

// Each encoder fails, saying why, when the buffer does not hold width x height pixels.
base::Result<std::vector<std::uint8_t>> encode_png(const RgbImage& image);
// One bit a pixel, grey: rows of width / 8 bytes (width a multiple of 8), most
// significant bit leftmost, set = white.
base::Result<std::vector<std::uint8_t>> encode_bilevel_png(std::span<const std::uint8_t> rows,
                                                           int width, int height);
// Eight bits a pixel, grey: rows of `width` levels, 0 black to 255 white; fails
// when there are not width x height of them.
base::Result<std::vector<std::uint8_t>> encode_grey_png(std::span<const std::uint8_t> pixels,
                                                        int width, int height);
// Written whole (see whole_file.hpp).
base::Status write_png_file(const std::string& path, const RgbImage& image);

// The format is told by the bytes, not the name. Transparent PNG pixels are
// taken as drawn on black.
base::Result<RgbImage> decode_image(std::span<const std::uint8_t> bytes);
// Error "NAME: reason" when the file cannot be read or is not a PNG or JPEG image.
base::Result<RgbImage> read_image_file(const std::string& path);

}  // namespace image
