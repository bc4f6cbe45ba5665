#include "skyvane/wefax_painter.hpp"

#include "pc/machine/machine.hpp"
#include "pc/posix/quit_signal.hpp"
#include "tnc/tnc_commands.hpp"

namespace skyvane {

void WefaxPainter::Run() {
  std::uint8_t remembered_mode = 0;
  if (geometry_.kind == PainterKind::ega) {
    remembered_mode = bios_.GetVideoMode();
    bios_.SetVideoMode(geometry_.video_mode);
    bios_.ClearScreen();
  } else {
    bios_.ClearScreen();
    remembered_mode = bios_.GetVideoMode();
    bios_.SetVideoMode(geometry_.video_mode);
  }
  WefaxRaster raster(geometry_, geometry_.Page(machine_.video));

  {
    // Ctrl-C ends WEFAX mode on the way out of the receive loop, whether a key
    // left it or the window was closed inside it.
    const pc::quit_signal::FinishOnExit wefax_mode_end(
        [this] { port_.PortPutChar(tnc::command_char); });
    for (;;) {
      // Received bytes first: keys are looked at only in the gaps of the stream.
      if (port_.PortCharReady()) {
        machine_.poll(true);
        raster.Receive(port_.PortGetChar());
        continue;
      }
      if (!bios_.KeyWaiting()) continue;
      if (Act(raster, bios_.KeyRead())) break;
    }
  }
  bios_.SetVideoMode(remembered_mode);
}

bool WefaxPainter::Act(WefaxRaster& raster, std::uint16_t key) {
  switch (raster.Key(key)) {
    case WefaxRaster::KeyAction::leave:
      return true;
    case WefaxRaster::KeyAction::clear_screen:
      bios_.ClearScreen();
      break;
    case WefaxRaster::KeyAction::save_picture:
      Save();
      break;
    case WefaxRaster::KeyAction::none:
      break;
  }
  return false;
}

void WefaxPainter::Save() {
  last_save_ = SavePicture(machine_.video, geometry_, machine_.files);
  // Text would land in the graphics page, so the speaker answers: one beep saved,
  // two beeps failed.
  machine_.video.bell();
  if (!*last_save_) machine_.video.bell();
}

}  // namespace skyvane
