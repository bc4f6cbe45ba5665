/*
 * Reads and writes single pixels in the packed, interleaved buffer. Each function checks the
 * coordinates, finds the byte through line_offset, then shifts or masks out the pixel's bits. Off
 * the picture, reads give 0 or false and writes do nothing.
 */
#include "picture/picture_layout.hpp"

namespace picture {

namespace {

bool on_picture(int x, int y, int width) {
  return x >= 0 && x < width && y >= 0 && y < picture_lines;
}

}  // namespace

bool two_colour_pixel(PictureView picture, int x, int y) {
  if (!on_picture(x, y, two_colour_width)) return false;
  const std::uint8_t byte = picture[line_offset(y) + static_cast<std::size_t>(x / 8)];
  // For x = 10 this is byte 1 of the line, shifted right by 5.
  return ((byte >> (7 - x % 8)) & 1) != 0;
}

void set_two_colour_pixel(PictureSpan picture, int x, int y, bool lit) {
  if (!on_picture(x, y, two_colour_width)) return;
  std::uint8_t& byte = picture[line_offset(y) + static_cast<std::size_t>(x / 8)];
  const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
  // Only the masked bit changes; the other seven pixels of the byte are kept.
  byte = static_cast<std::uint8_t>(lit ? (byte | mask) : (byte & ~mask));
}

std::uint8_t four_colour_pixel(PictureView picture, int x, int y) {
  if (!on_picture(x, y, four_colour_width)) return 0;
  const std::uint8_t byte = picture[line_offset(y) + static_cast<std::size_t>(x / 4)];
  return static_cast<std::uint8_t>((byte >> (6 - 2 * (x % 4))) & 0x03);
}

void set_four_colour_pixel(PictureSpan picture, int x, int y, std::uint8_t value) {
  if (!on_picture(x, y, four_colour_width)) return;
  std::uint8_t& byte = picture[line_offset(y) + static_cast<std::size_t>(x / 4)];
  // For x = 5 this is byte 1 with shift 4, so the pixel is bits 5-4.
  const int shift = 6 - 2 * (x % 4);
  byte = static_cast<std::uint8_t>((byte & ~(0x03 << shift)) | ((value & 0x03) << shift));
}

}  // namespace picture
