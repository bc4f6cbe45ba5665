#include "tncsim/wefax_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "image/image_files.hpp"
#include "picture/picture_file.hpp"

namespace tncsim {

namespace {

// A file that starts like a PNG or a JPEG is taken as an image, anything else as a
// picture file, so a damaged image is reported as such.
base::Result<bool> looks_like_image(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return base::fail(path + ": " + std::strerror(errno));
  std::array<char, 4> start{};
  file.read(start.data(), start.size());
  const bool png = file.gcount() == 4 && std::memcmp(start.data(), "\x89PNG", 4) == 0;
  const bool jpeg = file.gcount() >= 2 && static_cast<std::uint8_t>(start[0]) == 0xFF &&
                    static_cast<std::uint8_t>(start[1]) == 0xD8;
  return png || jpeg;
}

}  // namespace

std::vector<ScanLine> lines_of_picture(picture::PictureView page) {
  std::vector<ScanLine> lines(picture::picture_lines);
  for (int y = 0; y < picture::picture_lines; ++y) {
    std::copy_n(page.begin() + static_cast<std::ptrdiff_t>(picture::line_offset(y)),
                picture::line_bytes, lines[static_cast<std::size_t>(y)].begin());
  }
  return lines;
}

base::Result<std::vector<ScanLine>> load_wefax_file(const std::string& path) {
  const auto image_file = looks_like_image(path);
  if (!image_file) return base::fail(image_file.error());
  if (*image_file) {
    const auto image = image::read_image_file(path);
    if (!image) return base::fail(image.error());
    return picture::scan_lines_from_image(*image);
  }
  picture::PictureBytes page{};
  if (const auto read = picture::read_picture_file(path, page); !read) {
    // "NAME: reason" becomes "NAME: not a PNG or JPEG image, and reason".
    const std::string& error = read.error();
    const std::string reason =
        error.starts_with(path + ": ") ? error.substr(path.size() + 2) : error;
    return base::fail(path + ": not a PNG or JPEG image, and " + reason);
  }
  return lines_of_picture(page);
}

}  // namespace tncsim
