#pragma once
// The orderly end of the program (Alt-Q): port closed, start directory and video
// mode back, pix blocks freed, exit code 0.

#include <string>

#include "kestra/comport/com_port.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "kestra/terminal/pix_mode_start.hpp"
#include "kestra/terminal/terminal_desk.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/file_system.hpp"
#include "pc/video/video.hpp"

namespace kestra {

class Shutdown {
 public:
  // start_directory is read at exit, so it may be filled in after construction.
  Shutdown(const TerminalDesk& desk, const std::string& start_directory, PixModeStart& pix)
      : video_(desk.video),
        console_(desk.console),
        files_(desk.files),
        com_(desk.com),
        screen_(desk.screen),
        start_directory_(start_directory),
        pix_(pix) {}

  // Called with the typing window current. Ends the program with pc::ProgramExit:
  // code 0, or 1 when the start directory can no longer be entered.
  [[noreturn]] void ExitProgram();

  // Why the program ended abnormally, for main to print once the screen is gone.
  const std::string& Report() const { return report_; }
  void SetReport(std::string report) { report_ = std::move(report); }

 private:
  pc::Video& video_;
  pc::Console& console_;
  pc::FileSystem& files_;
  ComPort& com_;
  ScreenKit& screen_;
  const std::string& start_directory_;
  PixModeStart& pix_;
  std::string report_;
};

}  // namespace kestra
