#pragma once
// A graphics page on a text terminal: sixel, the kitty graphics protocol, or
// braille characters (2 x 4 dots a cell, 160 x 100 dots for the whole page).
// Each function returns the bytes that draw the image from the top left corner.

#include <string>

#include "pc/display/tty_text_renderer.hpp"
#include "pc/video/render.hpp"

namespace pc {

enum class GraphicsProtocol { braille, sixel, kitty };

std::string braille_page(const RgbImage& image, const TtyTextRenderer& colours);
// scale_x and scale_y repeat pixels, so 320 x 200 and 640 x 200 pages keep their aspect.
std::string sixel_image(const RgbImage& image, int scale_x, int scale_y);
// Image id 1 placed over 80 x 25 cells; sending it again replaces it.
std::string kitty_image(const RgbImage& image);
// Removes what kitty_image placed.
std::string kitty_delete();

}  // namespace pc
