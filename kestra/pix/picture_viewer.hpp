#pragma once
// Shows the picture buffer on the graphics page in the depth that is set, lets
// the operator step its colour (Up and Down) and palette (Left and Right), and
// keeps the choice in the picture. Whatever the page showed before comes back.

#include "kestra/pix/pix_graphics.hpp"
#include "kestra/pix/pix_state.hpp"
#include "pc/machine/machine.hpp"

namespace kestra {

class PictureViewer {
 public:
  static constexpr std::uint8_t KeyUp = 0x48;     // also the letter H
  static constexpr std::uint8_t KeyDown = 0x50;   // P
  static constexpr std::uint8_t KeyLeft = 0x4B;   // K
  static constexpr std::uint8_t KeyRight = 0x4D;  // M

  PictureViewer(pc::Machine& machine, PixGraphics& graphics, PixState& state)
      : machine_(machine), graphics_(graphics), state_(state) {}

  // Expects a graphics mode to be set.
  void ViewPicture();

 private:
  // The colour service as the CGA takes it: colour number bits 0-3 the colour,
  // bit 4 the intensity of the four-colour palette; palette number bit 0. What a
  // file or a peer put in the stored bytes stays there.
  void ApplyColour();
  void ApplyPalette();

  pc::Machine& machine_;
  PixGraphics& graphics_;
  PixState& state_;
};

}  // namespace kestra
