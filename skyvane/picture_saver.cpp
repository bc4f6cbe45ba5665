#include "skyvane/picture_saver.hpp"

#include <lodepng.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "pc/dos/file_system.hpp"
#include "pc/video/video.hpp"

namespace skyvane {

namespace {

constexpr int max_picture_number = 999;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string PictureName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "WEFAX%03d.PNG", number);
  return name;
}

}  // namespace

std::vector<std::uint8_t> PaintedRows(const pc::Video& video, const RasterGeometry& geometry) {
  std::vector<std::uint8_t> rows(std::size_t{RasterGeometry::BytesPerLine} * geometry.lines);
  const std::span<const std::uint8_t> page = geometry.Page(video);
  for (std::uint16_t line = 0; line < geometry.lines; ++line) {
    for (std::uint16_t column = 0; column < RasterGeometry::BytesPerLine; ++column) {
      rows[std::size_t{line} * RasterGeometry::BytesPerLine + column] =
          page[geometry.Offset(line, column)];
    }
  }
  return rows;
}

SaveResult SavePicture(const pc::Video& video, const RasterGeometry& geometry,
                       const pc::FileSystem& files) {
  // One bit a pixel, most significant first, 1 white: the page's own packing.
  const std::vector<std::uint8_t> rows = PaintedRows(video, geometry);
  std::vector<unsigned char> png;
  if (const unsigned failed = lodepng::encode(png, rows.data(), RasterGeometry::BytesPerLine * 8,
                                              geometry.lines, LCT_GREY, 1)) {
    return {{}, lodepng_error_text(failed)};
  }
  for (int number = 1; number <= max_picture_number; ++number) {
    SaveResult result{PictureName(number), {}};
    const std::optional<std::string> path = files.host_path(result.name);
    if (!path) return {result.name, "no such drive"};
    // "x": never overwrite a picture saved before.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path->c_str(), "wbx"));
    if (!file) {
      if (errno == EEXIST) continue;
      return {result.name, std::strerror(errno)};
    }
    if (std::fwrite(png.data(), 1, png.size(), file.get()) != png.size() ||
        std::fclose(file.release()) != 0) {
      return {result.name, std::strerror(errno)};
    }
    return result;
  }
  return {{}, "no free picture name"};
}

}  // namespace skyvane
