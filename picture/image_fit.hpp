#pragma once
// Fitting an image of square pixels onto the PC screen, whose pixels are not
// square: the screen shows its 640 or 320 x 200 pixels at 4:3.

#include "pc/video/render.hpp"

namespace picture {

// The image scaled to fit width x height with its shape kept as the screen
// shows it, centred, the rest filled with `fill`. An image already of the
// screen's size, or of the size with doubled lines (640 x 400) that the PNG
// export writes, is taken as a screen picture and only reduced to size.
pc::RgbImage fit_to_screen(const pc::RgbImage& image, int width, int height, pc::Rgb fill);

// Area-averaged resampling to exactly width x height.
pc::RgbImage resample(const pc::RgbImage& image, int width, int height);

}  // namespace picture
