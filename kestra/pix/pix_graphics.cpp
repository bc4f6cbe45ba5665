/*
 * Each switch sets the video mode and records it in PixDisplayMode, which InGraphics reads to tell
 * a picture from text.
 */
#include "kestra/pix/pix_graphics.hpp"

namespace kestra {

void PixGraphics::GraphicsTwoColour() {
  video_.set_mode(pc::video_mode::cga640);
  PixDisplayMode = PixDisplay::two_colour;
}

void PixGraphics::GraphicsFourColour() {
  video_.set_mode(pc::video_mode::cga320);
  PixDisplayMode = PixDisplay::four_colour;
}

void PixGraphics::GraphicsOff() {
  video_.set_mode(start_.StartupVideoMode());
  PixDisplayMode = PixDisplay::text;
}

}  // namespace kestra
