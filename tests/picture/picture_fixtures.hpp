/*
 * Builds solid-colour images, reads single pixels back, compresses an image to JPEG in memory and
 * moves whole files to and from byte vectors. The image helpers share one layout: three bytes a
 * pixel in r, g, b order, rows from the top with no padding. PrintTo stands in namespace pc
 * because GoogleTest finds it there by argument-dependent lookup on Rgb.
 */
#pragma once
// Small fixtures for picture tests: the temporary directory, whole-file reads
// and writes, and a JPEG encoder for inputs.

#include <gtest/gtest.h>

#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/video/render.hpp"
#include "tests/support/temp_dir.hpp"

namespace testing_support {

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename Bytes>
void write_bytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline pc::RgbImage solid_image(int width, int height, pc::Rgb colour) {
  pc::RgbImage image;
  image.width = width;
  image.height = height;
  for (int i = 0; i < width * height; ++i) {
    image.rgb.insert(image.rgb.end(), {colour.r, colour.g, colour.b});
  }
  return image;
}

inline pc::Rgb pixel(const pc::RgbImage& image, int x, int y) {
  // The cast widens the product before it can overflow int. In a 640-wide image pixel (2, 1)
  // starts at (640 + 2) * 3 = 1926; x and y must lie inside the image.
  const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
  return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

inline std::vector<std::uint8_t> encode_jpeg(const pc::RgbImage& image, int quality = 95) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output with malloc and stores its final address and length on finishing,
  // so both are read only after that and the buffer is ours to free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; the quality then rescales
  // the tables installed here.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(
        image.rgb.data() + static_cast<std::size_t>(info.next_scanline) * image.width * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

}  // namespace testing_support

namespace pc {
// For readable failures.
inline void PrintTo(const Rgb& colour, std::ostream* out) {
  // Six hex digits and the terminator take seven bytes.
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", colour.r, colour.g, colour.b);
  *out << text;
}
}  // namespace pc
