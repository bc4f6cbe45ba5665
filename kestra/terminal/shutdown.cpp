#include "kestra/terminal/shutdown.hpp"

#include "pc/machine/program_exit.hpp"

namespace kestra {

void Shutdown::ExitProgram() {
  pc::Console& console = machine_.console;
  screen_.CursorNormal();
  console.clear_window();
  com_.ClosePort();
  console.window(pc::screen_top_left, pc::screen_bottom_right);
  if (!machine_.files.change_directory(start_directory_)) {
    report_ = "kestra: input/output error: cannot return to " + start_directory_;
    throw pc::ProgramExit{1};
  }
  pix_.ReleaseBlocks();
  machine_.video.set_mode(pix_.StartupVideoMode());
  console.clear_window();
  screen_.CursorNormal();
  throw pc::ProgramExit{0};
}

}  // namespace kestra
