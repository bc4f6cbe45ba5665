#include "image/image_files.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <iterator>
#include <memory>

// jpeglib.h needs FILE and size_t declared first, and jerror.h needs jpeglib.h.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>
#include <lodepng.h>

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

// What lodepng allocates, it allocates with malloc.
struct FreeBytes {
  void operator()(unsigned char* bytes) const { std::free(bytes); }
};
using LodepngBytes = std::unique_ptr<unsigned char, FreeBytes>;

bool decode_png(std::span<const std::uint8_t> bytes, RgbImage& image, std::string& error) {
  unsigned width = 0, height = 0;
  LodePNGState state;
  lodepng_state_init(&state);
  unsigned code = lodepng_inspect(&width, &height, &state, bytes.data(), bytes.size());
  lodepng_state_cleanup(&state);
  if (code == 0 && static_cast<std::size_t>(width) * height > max_image_pixels) {
    error = "image too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    return false;
  }
  unsigned char* decoded = nullptr;
  if (code == 0) {
    code =
        lodepng_decode_memory(&decoded, &width, &height, bytes.data(), bytes.size(), LCT_RGBA, 8);
  }
  const LodepngBytes rgba(decoded);
  if (code != 0 || rgba == nullptr) {
    error = std::string("not a readable PNG image (") + lodepng_error_text(code) + ")";
    return false;
  }
  RgbImage result;
  result.width = static_cast<int>(width);
  result.height = static_cast<int>(height);
  result.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0, pixels = static_cast<std::size_t>(width) * height; i < pixels; ++i) {
    const unsigned alpha = rgba.get()[i * 4 + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      result.rgb[i * 3 + c] =
          static_cast<std::uint8_t>((rgba.get()[i * 4 + c] * alpha + 127) / 255);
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

// Pixels as lodepng takes them (rows of the colour type at the bit depth) to a PNG.
bool encode_pixels(const std::uint8_t* pixels, int width, int height, LodePNGColorType colour_type,
                   unsigned bit_depth, std::vector<std::uint8_t>& png, std::string& error) {
  unsigned char* encoded = nullptr;
  std::size_t size = 0;
  const unsigned code =
      lodepng_encode_memory(&encoded, &size, pixels, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), colour_type, bit_depth);
  const LodepngBytes out(encoded);
  if (code != 0 || out == nullptr) {
    error = lodepng_error_text(code);
    return false;
  }
  png.assign(out.get(), out.get() + size);
  return true;
}

// lodepng reads width x height pixels from the buffer whatever its size: a buffer
// of another size is refused before it can read past the end.
bool sized_as(std::size_t bytes, int width, int height, std::size_t bytes_a_row, const char* what,
              std::string& error) {
  if (width > 0 && height > 0 && bytes == bytes_a_row * static_cast<std::size_t>(height))
    return true;
  error = std::string(what) + " of " + std::to_string(bytes) + " bytes is not " +
          std::to_string(width) + " x " + std::to_string(height);
  return false;
}

}  // namespace

bool encode_png(const RgbImage& image, std::vector<std::uint8_t>& png, std::string& error) {
  if (!sized_as(image.rgb.size(), image.width, image.height,
                3 * static_cast<std::size_t>(std::max(image.width, 0)), "RGB picture", error))
    return false;
  return encode_pixels(image.rgb.data(), image.width, image.height, LCT_RGB, 8, png, error);
}

bool encode_bilevel_png(std::span<const std::uint8_t> rows, int width, int height,
                        std::vector<std::uint8_t>& png, std::string& error) {
  // lodepng packs bits across rows, so rows of whole bytes need a width of whole bytes.
  if (width % 8 != 0) {
    error = "one-bit picture width " + std::to_string(width) + " is no multiple of 8";
    return false;
  }
  if (!sized_as(rows.size(), width, height, static_cast<std::size_t>(std::max(width, 0)) / 8,
                "one-bit picture", error))
    return false;
  return encode_pixels(rows.data(), width, height, LCT_GREY, 1, png, error);
}

bool encode_grey_png(std::span<const std::uint8_t> pixels, int width, int height,
                     std::vector<std::uint8_t>& png, std::string& error) {
  if (!sized_as(pixels.size(), width, height, static_cast<std::size_t>(std::max(width, 0)),
                "grey picture", error))
    return false;
  return encode_pixels(pixels.data(), width, height, LCT_GREY, 8, png, error);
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
