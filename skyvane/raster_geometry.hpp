#pragma once
// Where the painters put a scan byte: 80 bytes (640 pixels) a screen line, bit 7
// leftmost, on the EGA's 640 x 350 page or the CGA's interleaved 640 x 200 page.

#include <cstddef>
#include <cstdint>
#include <span>

#include "pc/video/video.hpp"
#include "skyvane/viewer_options.hpp"

namespace skyvane {

struct RasterGeometry {
  static constexpr std::uint16_t BytesPerLine = 80;

  PainterKind kind;
  std::uint8_t video_mode;
  std::uint16_t lines;
  std::uint16_t start_scans_per_line;

  constexpr std::size_t Offset(std::uint16_t line, std::uint16_t column) const {
    if (kind == PainterKind::ega) return std::size_t{BytesPerLine} * line + column;
    return std::size_t{0x2000} * (line % 2) + std::size_t{BytesPerLine} * (line / 2) + column;
  }

  // The graphics page these offsets address.
  std::span<std::uint8_t> Page(pc::Video& video) const {
    if (kind == PainterKind::ega) return video.ega_page();
    return video.cga_page();
  }
  std::span<const std::uint8_t> Page(const pc::Video& video) const {
    if (kind == PainterKind::ega) return video.ega_page();
    return video.cga_page();
  }

  static constexpr RasterGeometry For(PainterKind kind) {
    return kind == PainterKind::ega ? RasterGeometry{kind, pc::video_mode::ega640, 350, 5}
                                    : RasterGeometry{kind, pc::video_mode::cga640, 200, 6};
  }
};

}  // namespace skyvane
