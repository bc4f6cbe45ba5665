#pragma once
// A guess whether a picture was made for two or four colours; the buffer
// itself does not say.

#include "picture/picture_layout.hpp"

namespace picture {

// 2 or 4. In a four-colour picture the bit pairs at even offsets are pixels:
// where a few colours meet they take fewer patterns than the pairs that
// straddle two pixels. In a two-colour picture both kinds of pair look alike.
// Large areas of the colours 1 or 2, vertical one-pixel stripes when read in
// two colours, also count as four.
// Pictures of only the colours 0 and 3 read alike both ways and count as two.
int guess_colour_count(PictureView picture);

}  // namespace picture
