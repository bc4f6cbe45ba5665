#pragma once
// The WEFAX graphics scan: every byte taken from the TNC is stored straight into
// the graphics page at the scan's position, ScanCount + 1 incoming lines to a
// screen line, wrapping to the top; the two bytes after a wrap are also the
// picture's colour and palette numbers. A snapshot copies the page into the
// picture buffer.
//
// skyvane's WefaxRaster paints scan bytes too, but stays its own: this scan walks
// the CGA page by ScanPosition, which the picture transfer walks as well, repeats
// a line ScanCount + 1 times and keeps the bytes after a wrap as the picture's
// colours; the viewer's paints either the EGA or the CGA page, counts scans per
// line from its digit keys, slips a byte on Left and Right, and keeps no picture.
// What both do alike, store a byte at an offset, is one line.

#include <cstdint>

#include "kestra/pix/pix_graphics.hpp"
#include "kestra/pix/pix_state.hpp"

namespace kestra {

class GraphicsScan {
 public:
  enum class Depth { two_colour, four_colour };

  GraphicsScan(PixGraphics& graphics, PixState& state) : graphics_(graphics), state_(state) {}

  // Back to the top of a cleared screen in the given depth, same ScanCount.
  void StartScan(Depth depth);
  void ScanByte(std::uint8_t b);
  void Snapshot();

 private:
  PixGraphics& graphics_;
  PixState& state_;
};

}  // namespace kestra
