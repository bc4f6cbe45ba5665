#pragma once
// What pix mode, the transfers and the program's end work with: the machine's
// console, video, files, clock and idle, and the converse terminal's port,
// screen, pop-ups, keyboard path, status clock and split screen. The program
// object owns every one of them and hands them over together.

#include "kestra/comport/com_port.hpp"
#include "kestra/screen/dialog_kit.hpp"
#include "kestra/screen/popup_window.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "kestra/terminal/keyboard_path.hpp"
#include "kestra/terminal/split_screen.hpp"
#include "kestra/terminal/terminal_clock.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/file_system.hpp"
#include "pc/machine/timing.hpp"
#include "pc/video/video.hpp"

namespace kestra {

struct TerminalDesk {
  pc::Console& console;
  pc::Video& video;
  pc::FileSystem& files;
  pc::Timing timing;
  ComPort& com;
  ScreenKit& screen;
  PopupWindow& popup;
  KeyboardPath& keyboard;
  TerminalClock& clock;
  SplitScreen& split;

  DialogKit Dialogs() const { return {console, screen, popup}; }
};

}  // namespace kestra
