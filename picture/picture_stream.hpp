#pragma once
// The serial form of a picture: its 200 lines top to bottom (16000 bytes),
// then the colour number and the palette number.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "picture/picture_layout.hpp"

namespace picture {

// The lines, then the two numbers.
inline constexpr std::size_t stream_image_bytes =
    static_cast<std::size_t>(picture_lines) * line_bytes;
inline constexpr std::size_t picture_stream_bytes = stream_image_bytes + 2;

using PictureStream = std::array<std::uint8_t, picture_stream_bytes>;

// Where byte i (0-16001) of the stream lives in the buffer.
constexpr std::size_t stream_to_buffer_offset(std::size_t i) {
  if (i >= stream_image_bytes) return colour_byte + (i - stream_image_bytes);
  return line_offset(static_cast<int>(i / line_bytes)) + i % line_bytes;
}

PictureStream picture_stream(PictureView picture);
// Places a stream into a buffer; the bytes outside the lines and the two
// numbers keep what they held.
void place_picture_stream(std::span<const std::uint8_t, picture_stream_bytes> stream,
                          PictureSpan picture);

}  // namespace picture
