#include "image/image_files.hpp"

// jpeglib.h needs FILE declared first, jerror.h needs jpeglib.h.
#include <cstdio>

#include <jpeglib.h>

#include <jerror.h>
#include <lodepng.h>

#include <algorithm>
#include <csetjmp>
#include <fstream>
#include <iterator>

#include "image/whole_file.hpp"

namespace image {

namespace {

// Larger images are refused rather than decoded into gigabytes.
constexpr std::size_t max_image_pixels = 64u * 1024u * 1024u;

bool is_png(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= sizeof signature &&
         std::equal(std::begin(signature), std::end(signature), bytes.begin());
}

bool is_jpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool decode_png(std::span<const std::uint8_t> bytes, RgbImage& image, std::string& error) {
  unsigned width = 0, height = 0;
  lodepng::State state;
  unsigned code = lodepng_inspect(&width, &height, &state, bytes.data(), bytes.size());
  if (code == 0 && static_cast<std::size_t>(width) * height > max_image_pixels) {
    error = "image too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    return false;
  }
  std::vector<unsigned char> rgba;
  if (code == 0) code = lodepng::decode(rgba, width, height, bytes.data(), bytes.size());
  if (code != 0) {
    error = std::string("not a readable PNG image (") + lodepng_error_text(code) + ")";
    return false;
  }
  RgbImage result;
  result.width = static_cast<int>(width);
  result.height = static_cast<int>(height);
  result.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0, pixels = static_cast<std::size_t>(width) * height; i < pixels; ++i) {
    const unsigned alpha = rgba[i * 4 + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      result.rgb[i * 3 + c] = static_cast<std::uint8_t>((rgba[i * 4 + c] * alpha + 127) / 255);
    }
  }
  image = std::move(result);
  return true;
}

// libjpeg reports fatal errors by calling error_exit, which must not return:
// it jumps back to decode_jpeg. Only trivially destructible objects live
// between the two points.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool ended_early;
};

void jpeg_fail(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void jpeg_warning(j_common_ptr info, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) errors->ended_early = true;
}

bool decode_jpeg(std::span<const std::uint8_t> bytes, RgbImage& image, std::string& error) {
  RgbImage result;
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_fail;
  errors.manager.emit_message = jpeg_warning;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    error = std::string("not a readable JPEG image (") + errors.message + ")";
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (static_cast<std::size_t>(info.image_width) * info.image_height > max_image_pixels) {
    jpeg_destroy_decompress(&info);
    error = "image too large";
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  result.width = static_cast<int>(info.output_width);
  result.height = static_cast<int>(info.output_height);
  const std::size_t row_bytes = static_cast<std::size_t>(info.output_width) * 3;
  result.rgb.resize(row_bytes * info.output_height);
  while (info.output_scanline < info.output_height && !errors.ended_early) {
    JSAMPROW row = result.rgb.data() + row_bytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  if (errors.ended_early) {
    jpeg_destroy_decompress(&info);
    error = "not a readable JPEG image (the data ends early)";
    return false;
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  image = std::move(result);
  return true;
}

}  // namespace

bool encode_png(const RgbImage& image, std::vector<std::uint8_t>& png, std::string& error) {
  std::vector<unsigned char> out;
  const unsigned code = lodepng::encode(out, image.rgb.data(), static_cast<unsigned>(image.width),
                                        static_cast<unsigned>(image.height), LCT_RGB, 8);
  if (code != 0) {
    error = lodepng_error_text(code);
    return false;
  }
  png.assign(out.begin(), out.end());
  return true;
}

bool encode_bilevel_png(std::span<const std::uint8_t> rows, int width, int height,
                        std::vector<std::uint8_t>& png, std::string& error) {
  std::vector<unsigned char> out;
  const unsigned code = lodepng::encode(out, rows.data(), static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), LCT_GREY, 1);
  if (code != 0) {
    error = lodepng_error_text(code);
    return false;
  }
  png.assign(out.begin(), out.end());
  return true;
}

bool encode_grey_png(std::span<const std::uint8_t> pixels, int width, int height,
                     std::vector<std::uint8_t>& png, std::string& error) {
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    error = "grey picture of " + std::to_string(pixels.size()) + " pixels is not " +
            std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  std::vector<unsigned char> out;
  const unsigned code = lodepng::encode(out, pixels.data(), static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), LCT_GREY, 8);
  if (code != 0) {
    error = lodepng_error_text(code);
    return false;
  }
  png.assign(out.begin(), out.end());
  return true;
}

bool write_png_file(const std::string& path, const RgbImage& image, std::string& error) {
  std::vector<std::uint8_t> png;
  if (!encode_png(image, png, error)) {
    error = path + ": " + error;
    return false;
  }
  return write_file_whole(path, png, error);
}

bool decode_image(std::span<const std::uint8_t> bytes, RgbImage& image, std::string& error) {
  if (is_png(bytes)) return decode_png(bytes, image, error);
  if (is_jpeg(bytes)) return decode_jpeg(bytes, image, error);
  error = "not a PNG or JPEG image";
  return false;
}

bool read_image_file(const std::string& path, RgbImage& image, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!read_file_whole(path, bytes, error)) return false;
  if (!decode_image(bytes, image, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace image
