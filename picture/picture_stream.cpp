/*
 * Copies between the interleaved buffer and the serial form, both ways through
 * stream_to_buffer_offset.
 */
#include "picture/picture_stream.hpp"

namespace picture {

PictureStream picture_stream(PictureView picture) {
  PictureStream stream{};
  for (std::size_t i = 0; i < picture_stream_bytes; ++i) {
    stream[i] = picture[stream_to_buffer_offset(i)];
  }
  return stream;
}

void place_picture_stream(std::span<const std::uint8_t, picture_stream_bytes> stream,
                          PictureSpan picture) {
  for (std::size_t i = 0; i < picture_stream_bytes; ++i) {
    picture[stream_to_buffer_offset(i)] = stream[i];
  }
}

}  // namespace picture
