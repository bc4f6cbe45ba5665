/*
 * Copies the graphics page into contiguous rows, encodes them as a PNG and writes it under the
 * first number not yet taken. RasterGeometry resolves the page layout, so EGA and CGA pages reach
 * the encoder in the same form. Nothing is remembered between calls: each save searches from 1
 * again.
 */
#include "skyvane/picture_saver.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/image_files.hpp"
#include "image/whole_file.hpp"
#include "pc/dos/file_system.hpp"
#include "pc/video/video.hpp"

namespace skyvane {

namespace {

constexpr int max_picture_number = 999;

std::string PictureName(int number) {
  // "WEFAX999.PNG" is 12 characters plus the terminator, so 16 bytes hold every number up to
  // max_picture_number.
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

base::Result<std::string> SavePicture(const pc::Video& video, const RasterGeometry& geometry,
                                      const pc::FileSystem& files) {
  // One bit a pixel, most significant first, 1 white: the page's own packing.
  const std::vector<std::uint8_t> rows = PaintedRows(video, geometry);
  const auto png =
      image::encode_bilevel_png(rows, RasterGeometry::BytesPerLine * 8, geometry.lines);
  if (!png) return base::fail(png.error());
  for (int number = 1; number <= max_picture_number; ++number) {
    std::string name = PictureName(number);
    const std::optional<std::string> path = files.host_path(name);
    if (!path) return base::fail("no such drive");
    // Never over a picture saved before; a failed write leaves no partial file.
    const int failed = image::write_new_file_whole(*path, *png);
    // Only a taken name leads to the next number; any other error ends the search.
    if (failed == EEXIST) continue;
    if (failed != 0) return base::fail(std::strerror(failed));
    return name;
  }
  return base::fail("no free picture name");
}

}  // namespace skyvane
