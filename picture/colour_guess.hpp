#pragma once
// A guess whether a picture was made for two or four colours; the buffer
// itself does not say.

#include "picture/picture_layout.hpp"

namespace picture {

// 2 or 4. Read as four colours, a four-colour picture has runs of equal
// two-bit pixels that read as two colours become fine stripes; a two-colour
// picture is smoother read as one bit a pixel.
int guess_colour_count(PictureView picture);

}  // namespace picture
