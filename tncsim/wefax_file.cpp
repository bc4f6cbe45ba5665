#include "tncsim/wefax_file.hpp"

#include <lodepng.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tncsim {

namespace {
constexpr std::size_t picture_bytes = 16384;
constexpr std::size_t bank_offset = 8192;
constexpr unsigned line_pixels = 640;
constexpr std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Taller pictures are cut: a fax page is a few thousand lines at most.
constexpr unsigned max_lines = 8000;
}  // namespace

std::vector<ScanLine> lines_of_picture(const std::vector<std::uint8_t>& page) {
  std::vector<ScanLine> lines(200);
  for (std::size_t line = 0; line < lines.size(); ++line) {
    const std::size_t start = (line % 2 == 0 ? 0 : bank_offset) + 80 * (line / 2);
    std::memcpy(lines[line].data(), page.data() + start, 80);
  }
  return lines;
}

std::vector<ScanLine> lines_of_grey(const std::vector<std::uint8_t>& grey, unsigned width,
                                    unsigned height) {
  std::vector<ScanLine> lines;
  if (width == 0 || height == 0) return lines;
  const unsigned out_height = std::min<unsigned>(
      max_lines,
      std::max<unsigned>(1, static_cast<unsigned>(std::uint64_t{height} * line_pixels / width)));
  lines.resize(out_height);
  for (unsigned y = 0; y < out_height; ++y) {
    const unsigned source_y = static_cast<unsigned>(std::uint64_t{y} * height / out_height);
    ScanLine& line = lines[y];
    line.fill(0);
    for (unsigned x = 0; x < line_pixels; ++x) {
      const unsigned source_x = static_cast<unsigned>(std::uint64_t{x} * width / line_pixels);
      if (grey[std::size_t{source_y} * width + source_x] >= 128) {
        line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return lines;
}

WefaxFileResult load_wefax_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {{}, path + ": " + std::strerror(errno)};
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
  if (file.bad()) return {{}, path + ": read error"};
  const bool is_png = bytes.size() >= sizeof png_signature &&
                      std::memcmp(bytes.data(), png_signature, sizeof png_signature) == 0;
  if (is_png) {
    std::vector<unsigned char> grey;
    unsigned width = 0;
    unsigned height = 0;
    if (const unsigned error = lodepng::decode(grey, width, height, bytes, LCT_GREY, 8)) {
      return {{}, path + ": " + lodepng_error_text(error)};
    }
    return {lines_of_grey(grey, width, height), {}};
  }
  if (bytes.size() < picture_bytes) {
    return {{},
            path + ": not a PNG and too short for a picture file (" + std::to_string(bytes.size()) +
                " of 16384 bytes)"};
  }
  return {lines_of_picture(bytes), {}};
}

}  // namespace tncsim
