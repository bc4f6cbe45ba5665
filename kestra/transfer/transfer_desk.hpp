#pragma once
// What the picture transfer works with: the terminal's desk (the machine's
// console, video, files, clock and idle; the port, screen, pop-ups, keyboard path,
// status clock and receive window), the picture buffer and the walk through it,
// and pix mode's graphics switches, handed over by the program object that owns
// them.

#include <cstdint>
#include <span>
#include <string_view>

#include "kestra/pix/pix_graphics.hpp"
#include "kestra/pix/scan_position.hpp"
#include "kestra/terminal/pix_mode_start.hpp"
#include "kestra/terminal/terminal_desk.hpp"
#include "picture/picture_layout.hpp"

namespace kestra {

struct TransferDesk : TerminalDesk {
  PixModeStart& pix;
  ScanPosition& walk;
  PixGraphics& graphics;  // pix mode's mode switches: four colours, then text

  // The picture buffer, taken at start-up.
  picture::PictureSpan PixBuffer() {
    return picture::PictureSpan(pix.PixBufferBytes().first<picture::picture_bytes>());
  }
  // Each character waits for CTS as a typed one does: a key opens the operator's
  // prompt, so a TNC that never raises CTS cannot hold the program.
  void SendWatching(std::string_view text) {
    for (const char c : text) keyboard.SendWaitingCts(static_cast<std::uint8_t>(c));
  }
  // A line in the terminal's receive window; the receive cursor follows it.
  void ReceiveWindowLine(std::string_view text) {
    split.WriteLine(text);
    split.KeepReceiveCursor();
  }
};

}  // namespace kestra
