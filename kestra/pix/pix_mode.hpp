#pragma once
// Pix mode: the full-screen mode in which the operator works with the picture
// buffer. In text display it is a plain console to the TNC; in graphics
// display every received byte is painted as a WEFAX scan. Each pass of its loop
// takes at most one received byte and at most one key.

#include <cstdint>

#include "kestra/comport/com_port.hpp"
#include "kestra/files/file_selector.hpp"
#include "kestra/pix/graphics_scan.hpp"
#include "kestra/pix/manual_send.hpp"
#include "kestra/pix/picture_files.hpp"
#include "kestra/pix/picture_viewer.hpp"
#include "kestra/pix/pix_graphics.hpp"
#include "kestra/pix/pix_state.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "kestra/terminal/keyboard_path.hpp"
#include "kestra/terminal/mode_control.hpp"
#include "kestra/terminal/pix_mode_start.hpp"
#include "kestra/terminal/terminal_desk.hpp"
#include "pc/dos/heap.hpp"
#include "pc/keyboard/scan_code.hpp"

namespace kestra {

class PixMode final : public PixModeRunner {
 public:
  // heap: F2 tells how much of it is free.
  PixMode(const TerminalDesk& desk, pc::Heap& heap, FileSelector& selector, PixGraphics& graphics);

  void RunPixMode() override;
  // The start of a visit: the console on the whole screen, the scan position and
  // the viewer's colours reset, the scan count shown.
  void OpenPixScreen();
  // Reads one key and carries it out.
  void PixKeyCommand();
  // One pass of the loop: at most one received byte, at most one key.
  void PixPass();

  PixState& State() { return state_; }
  PixGraphics& Graphics() { return graphics_; }

 private:
  [[nodiscard]] bool InText() const { return !graphics_.InGraphics(); }
  void HandleExtended(pc::ScanCode scan);
  void HandleCharacter(std::uint8_t c);
  void WriteScanCount(const char* text);
  void RememberScreen();
  void RestoreScreen();
  void StartScanFromKey(GraphicsScan::Depth depth);
  void EndScan();
  void ShowPictureFromText();
  void SaveFromText();
  // Sends to the TNC once it raises CTS; a key meanwhile opens the operator's
  // prompt, whose N gives the wait up (text display only: the prompt is text).
  void SendToTnc(std::uint8_t byte);

  pc::Console& console_;
  pc::IdleHook& idle_;
  pc::Heap& heap_;
  ScreenKit& screen_;
  ComPort& com_;
  KeyboardPath& keyboard_;
  PixGraphics& graphics_;
  PixState state_;
  GraphicsScan scan_;
  PictureViewer viewer_;
  PictureFiles files_;
  ManualSend send_;
};

}  // namespace kestra
