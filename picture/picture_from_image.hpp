#pragma once
// A picture made from an ordinary image.

#include <cstdint>

#include "pc/video/render.hpp"
#include "picture/colour_reduce.hpp"
#include "picture/picture_layout.hpp"

namespace picture {

struct ImageConversion {
  bool four_colours = false;
  // Byte 8000: the colour of lit pixels in two colours, the background in four.
  std::uint8_t colour = 15;
  std::uint8_t palette = 0;  // byte 8001
  Dither dither = Dither::floyd;
};

// Fitted to the screen, reduced to the picture's colours; the bytes outside
// the lines are zero.
PictureBytes picture_from_image(const pc::RgbImage& image, const ImageConversion& conversion);

}  // namespace picture
