#include "image/image_files.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <iterator>

// jpeglib.h needs FILE and size_t declared first, and jerror.h needs jpeglib.h.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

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
  // The third byte is the 0xFF that opens the marker after start-of-image.
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// libpng reports fatal errors by calling the error function, which must not
// return: it jumps back to the setjmp in read_png or write_png. Those hold only
// plain values; the vectors they fill and every string belong to their callers,
// whose frames the jump never crosses.
struct PngErrors {
  char message[200];
};

void png_fail(png_structp png, png_const_charp message) {
  auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
  std::snprintf(errors->message, sizeof errors->message, "%s", message);
  png_longjmp(png, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {}

struct PngSource {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

void png_read_bytes(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > source->bytes.size() - source->at) png_error(png, "the data ends early");
  std::memcpy(out, source->bytes.data() + source->at, count);
  source->at += count;
}

void png_write_bytes(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

void png_flush_nothing(png_structp) {}

// The PNG's pixels as 8-bit RGBA rows into rgba (rows is the row table), or
// false with the reason in errors. width and height are 0 until the header is read.
bool read_png(png_structp png, png_infop info, PngSource* source, std::vector<std::uint8_t>* rgba,
              std::vector<png_bytep>* rows, png_uint_32* width, png_uint_32* height) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_read_fn(png, source, png_read_bytes);
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  if (static_cast<std::size_t>(*width) * *height > max_image_pixels) return true;
  // Every kind of PNG as 8-bit RGBA: palettes, grey and fewer bits expanded,
  // 16 bits cut to their high byte, an alpha channel added where there is none.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t row_bytes = static_cast<std::size_t>(*width) * 4;
  if (png_get_rowbytes(png, info) != row_bytes) png_error(png, "unexpected row size");
  rgba->resize(row_bytes * *height);
  rows->resize(*height);
  for (png_uint_32 y = 0; y < *height; ++y) (*rows)[y] = rgba->data() + y * row_bytes;
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  return true;
}

base::Result<RgbImage> decode_png(std::span<const std::uint8_t> bytes) {
  PngErrors errors{};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, png_fail, png_ignore_warning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return base::fail("out of memory for a PNG image");
  }
  PngSource source{bytes};
  std::vector<std::uint8_t> rgba;
  std::vector<png_bytep> rows;
  png_uint_32 width = 0, height = 0;
  const bool read = read_png(png, info, &source, &rgba, &rows, &width, &height);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!read) return base::fail(std::string("not a readable PNG image (") + errors.message + ")");
  if (static_cast<std::size_t>(width) * height > max_image_pixels) {
    return base::fail("image too large (" + std::to_string(width) + " x " + std::to_string(height) +
                      ")");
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
  return result;
}

// libjpeg reports fatal errors by calling error_exit, which must not return:
// it jumps back to decode_jpeg. Only trivially destructible objects live
// between the two points.
struct JpegErrors {
  // Must stay the first member: the handlers cast info->err, which points at manager, back to the
  // whole JpegErrors.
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

// Takes the place of libjpeg's own emit_message, so nothing is printed. Negative levels are
// warnings; only the one for data running out is noted, as libjpeg would otherwise fill the
// missing rows and carry on.
void jpeg_warning(j_common_ptr info, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) errors->ended_early = true;
}

base::Result<RgbImage> decode_jpeg(std::span<const std::uint8_t> bytes) {
  RgbImage result;
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_fail;
  errors.manager.emit_message = jpeg_warning;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return base::fail(std::string("not a readable JPEG image (") + errors.message + ")");
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (static_cast<std::size_t>(info.image_width) * info.image_height > max_image_pixels) {
    jpeg_destroy_decompress(&info);
    return base::fail("image too large");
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
    return base::fail("not a readable JPEG image (the data ends early)");
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return result;
}

// Writes the PNG into out, or returns false with the reason in the error struct.
bool write_png(png_structp png, png_infop info, const std::uint8_t* pixels, int width, int height,
               int colour_type, int bit_depth, std::size_t row_bytes,
               std::vector<std::uint8_t>* out) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, out, png_write_bytes, png_flush_nothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               bit_depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, pixels + static_cast<std::size_t>(y) * row_bytes);
  }
  png_write_end(png, nullptr);
  return true;
}

// Rows of pixels of the colour type at the bit depth, row_bytes apart, to a PNG.
base::Result<std::vector<std::uint8_t>> encode_pixels(const std::uint8_t* pixels, int width,
                                                      int height, int colour_type, int bit_depth,
                                                      std::size_t row_bytes) {
  PngErrors errors{};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, png_fail, png_ignore_warning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return base::fail("out of memory for a PNG image");
  }
  std::vector<std::uint8_t> out;
  const bool written =
      write_png(png, info, pixels, width, height, colour_type, bit_depth, row_bytes, &out);
  png_destroy_write_struct(&png, &info);
  if (!written) return base::fail(errors.message);
  return out;
}

// The encoder reads width x height pixels from the buffer whatever its size: a
// buffer of another size is refused before it can read past the end.
base::Status sized_as(std::size_t bytes, int width, int height, std::size_t bytes_a_row,
                      const char* what) {
  if (width > 0 && height > 0 && bytes == bytes_a_row * static_cast<std::size_t>(height)) return {};
  return base::fail(std::string(what) + " of " + std::to_string(bytes) + " bytes is not " +
                    std::to_string(width) + " x " + std::to_string(height));
}

}  // namespace

base::Result<std::vector<std::uint8_t>> encode_png(const RgbImage& image) {
  if (auto sized = sized_as(image.rgb.size(), image.width, image.height,
                            3 * static_cast<std::size_t>(std::max(image.width, 0)), "RGB picture");
      !sized)
    return base::fail(sized.error());
  return encode_pixels(image.rgb.data(), image.width, image.height, PNG_COLOR_TYPE_RGB, 8,
                       3 * static_cast<std::size_t>(image.width));
}

base::Result<std::vector<std::uint8_t>> encode_bilevel_png(std::span<const std::uint8_t> rows,
                                                           int width, int height) {
  // Rows of whole bytes need a width of whole bytes.
  if (width % 8 != 0)
    return base::fail("one-bit picture width " + std::to_string(width) + " is no multiple of 8");
  if (auto sized = sized_as(rows.size(), width, height,
                            static_cast<std::size_t>(std::max(width, 0)) / 8, "one-bit picture");
      !sized)
    return base::fail(sized.error());
  return encode_pixels(rows.data(), width, height, PNG_COLOR_TYPE_GRAY, 1,
                       static_cast<std::size_t>(width) / 8);
}

base::Result<std::vector<std::uint8_t>> encode_grey_png(std::span<const std::uint8_t> pixels,
                                                        int width, int height) {
  if (auto sized = sized_as(pixels.size(), width, height,
                            static_cast<std::size_t>(std::max(width, 0)), "grey picture");
      !sized)
    return base::fail(sized.error());
  return encode_pixels(pixels.data(), width, height, PNG_COLOR_TYPE_GRAY, 8,
                       static_cast<std::size_t>(width));
}

base::Status write_png_file(const std::string& path, const RgbImage& image) {
  const auto png = encode_png(image);
  if (!png) return base::fail(path + ": " + png.error());
  return write_file_whole(path, *png);
}

base::Result<RgbImage> decode_image(std::span<const std::uint8_t> bytes) {
  if (is_png(bytes)) return decode_png(bytes);
  if (is_jpeg(bytes)) return decode_jpeg(bytes);
  return base::fail("not a PNG or JPEG image");
}

base::Result<RgbImage> read_image_file(const std::string& path) {
  const auto bytes = read_file_whole(path);
  if (!bytes) return base::fail(bytes.error());
  auto image = decode_image(*bytes);
  if (!image) return base::fail(path + ": " + image.error());
  return image;
}

}  // namespace image
