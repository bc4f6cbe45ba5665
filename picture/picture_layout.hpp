#pragma once
// The picture buffer: a byte-for-byte image of the 16 KB CGA graphics page.
// Even lines from byte 0, odd lines from 2000h, 80 bytes a line; the colour
// number at 8000 and the palette number at 8001, where the adapter never looks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace picture {

inline constexpr std::size_t picture_bytes = 16384;
inline constexpr std::size_t line_bytes = 80;
inline constexpr int picture_lines = 200;
inline constexpr std::size_t odd_bank_offset = 0x2000;
inline constexpr std::size_t colour_byte = 8000;
inline constexpr std::size_t palette_byte = 8001;
inline constexpr int two_colour_width = 640;
inline constexpr int four_colour_width = 320;

using PictureBytes = std::array<std::uint8_t, picture_bytes>;
using PictureView = std::span<const std::uint8_t, picture_bytes>;
using PictureSpan = std::span<std::uint8_t, picture_bytes>;

// Offset of screen line y (0-199) in the buffer.
constexpr std::size_t line_offset(int y) {
  return odd_bank_offset * static_cast<std::size_t>(y % 2) +
         line_bytes * static_cast<std::size_t>(y / 2);
}

// 640 x 200, one bit a pixel, the high bit leftmost; true is lit.
[[nodiscard]] bool two_colour_pixel(PictureView picture, int x, int y);
void set_two_colour_pixel(PictureSpan picture, int x, int y, bool lit);

// 320 x 200, two bits a pixel, the high pair leftmost; 0 background, 1-3 palette.
std::uint8_t four_colour_pixel(PictureView picture, int x, int y);
void set_four_colour_pixel(PictureSpan picture, int x, int y, std::uint8_t value);

}  // namespace picture
