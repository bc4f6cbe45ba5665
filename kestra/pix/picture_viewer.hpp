#pragma once
// Shows the picture buffer on the graphics page in the depth that is set, lets
// the operator step its colour (Up and Down) and palette (Left and Right), and
// keeps the choice in the picture. Whatever the page showed before comes back.

#include "kestra/pix/pix_graphics.hpp"
#include "kestra/pix/pix_state.hpp"
#include "pc/console/console.hpp"
#include "pc/keyboard/scan_code.hpp"
#include "pc/video/video.hpp"

namespace kestra {

class PictureViewer {
 public:
  PictureViewer(pc::Console& console, pc::Video& video, PixGraphics& graphics, PixState& state)
      : console_(console), video_(video), graphics_(graphics), state_(state) {}

  // Expects a graphics mode to be set.
  void ViewPicture();

 private:
  // The colour service as the CGA takes it: colour number bits 0-3 the colour,
  // bit 4 the intensity of the four-colour palette; palette number bit 0. What a
  // file or a peer put in the stored bytes stays there.
  void ApplyColour();
  void ApplyPalette();

  pc::Console& console_;
  pc::Video& video_;
  PixGraphics& graphics_;
  PixState& state_;
};

}  // namespace kestra
