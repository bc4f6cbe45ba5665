#pragma once
// A guess whether a picture was made for two or four colours; the buffer
// itself does not say.

#include "picture/picture_layout.hpp"

namespace picture {

// 2 or 4. Even areas of a four-colour picture read as one bit a pixel become
// fine vertical stripes; a two-colour picture is smoother read that way.
int guess_colour_count(PictureView picture);

}  // namespace picture
