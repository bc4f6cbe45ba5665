/*
 * Both ways out throw pc::ProgramExit; the port is closed before the directory change that may end
 * the program with code 1.
 */
#include "kestra/terminal/shutdown.hpp"

#include "pc/machine/program_exit.hpp"

namespace kestra {

void Shutdown::ExitProgram() {
  pc::Console& console = console_;
  screen_.CursorNormal();
  console.clear_window();
  com_.ClosePort();
  console.window(pc::screen_top_left, pc::screen_bottom_right);
  if (!files_.change_directory(start_directory_)) {
    // Set before the throw, so Report() still has the reason afterwards.
    report_ = "kestra: input/output error: cannot return to " + start_directory_;
    throw pc::ProgramExit{1};
  }
  pix_.ReleaseBlocks();
  video_.set_mode(pix_.StartupVideoMode());
  console.clear_window();
  screen_.CursorNormal();
  throw pc::ProgramExit{0};
}

}  // namespace kestra
