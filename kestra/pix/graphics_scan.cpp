#include "kestra/pix/graphics_scan.hpp"

namespace kestra {

void GraphicsScan::StartScan(Depth depth) {
  state_.ScanPosition.Restart();
  if (depth == Depth::two_colour) {
    graphics_.GraphicsTwoColour();
  } else {
    graphics_.GraphicsFourColour();
  }
}

void GraphicsScan::ScanByte(std::uint8_t b) {
  ScanPosition& position = state_.ScanPosition;
  if (position.wrap_flag) {
    if (position.column == 0) graphics_.PixBuffer()[picture::colour_byte] = b;
    if (position.column == 1) {
      graphics_.PixBuffer()[picture::palette_byte] = b;
      position.wrap_flag = false;
    }
  }
  // A plain store: the scan must keep up with the line, so no retrace wait.
  graphics_.Page()[position.Offset()] = b;
  position.StepScan(state_.ScanCount);
}

void GraphicsScan::Snapshot() {
  graphics_.PageTo(graphics_.PixBuffer());
}

}  // namespace kestra
