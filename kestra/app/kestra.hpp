#pragma once
// The kestra program: start-up, the split-screen converse loop and the objects of
// the terminal, each owned here and wired to the machine it runs on.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "kestra/app/file_keys_wiring.hpp"
#include "kestra/comport/com_port.hpp"
#include "kestra/files/file_commands.hpp"
#include "kestra/history/scrollback_view.hpp"
#include "kestra/history/session_record.hpp"
#include "kestra/pix/pix_graphics.hpp"
#include "kestra/pix/pix_mode.hpp"
#include "kestra/screen/dialog_kit.hpp"
#include "kestra/screen/popup_window.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "kestra/terminal/auto_receiver.hpp"
#include "kestra/terminal/command_keys.hpp"
#include "kestra/terminal/control_chars.hpp"
#include "kestra/terminal/keyboard_path.hpp"
#include "kestra/terminal/pix_mode_start.hpp"
#include "kestra/terminal/received_text.hpp"
#include "kestra/terminal/shutdown.hpp"
#include "kestra/terminal/split_screen.hpp"
#include "kestra/terminal/terminal_clock.hpp"
#include "kestra/terminal/terminal_desk.hpp"
#include "kestra/terminal/terminal_state.hpp"
#include "kestra/transfer/picture_transfer.hpp"
#include "kestra/transfer/yapp_transfer.hpp"
#include "pc/machine/machine.hpp"
#include "pc/serial/serial_line.hpp"

namespace testing_support {
class KestraProbe;
}

namespace kestra {

class Kestra {
 public:
  static constexpr std::size_t TerminalScreenSaveBytes = 4001;
  static constexpr std::uint8_t CtrlA = ascii::CtrlA;
  static constexpr std::uint8_t NoMinuteShown = 99;
  // Received bytes one converse pass shows at most, between its clock and key checks.
  static constexpr std::size_t ReceiveBatchBytes = 512;

  static constexpr std::string_view NoRoomForScreenSave =
      "kestra: out of memory: the heap cannot hold the screen save block";
  static constexpr std::string_view NoRoomForPictureBuffers =
      "kestra: out of memory: the heap cannot hold the picture buffers";

  explicit Kestra(pc::Machine& machine);

  // Fails with what StartUp would report for a heap of heap_bytes, so that main
  // can refuse before it takes the terminal.
  static base::Status StartUpHeapShortfall(std::size_t heap_bytes);

  // Start-up and the converse loop until the program ends; returns the exit code.
  int Run();

  // How text on the air is encoded, both ways, in the converse loop.
  void SetAirCharset(AirCharset charset) {
    received_.SetAirCharset(charset);
    keyboard_.SetAirCharset(charset);
  }
  // The session's record: the scrollback's history and the session log.
  SessionRecord& Record() { return record_; }
  // A line shown after the credit block at start-up (a bad settings line, a log
  // that could not be opened).
  void AddStartupNote(std::string line) { startup_notes_.push_back(std::move(line)); }

  // Why the program ended abnormally (empty after a normal exit).
  const std::string& ExitReport() const { return shutdown_.Report(); }
  // Files by YAPP, whose time-outs the options set.
  YappTransfer& Yapp() { return yapp_; }

 private:
  // The tests' one way in: start-up on a fake line, single passes, the objects.
  friend class testing_support::KestraProbe;

  // Start-up on the machine's COM port, or on the given line (a test's fake).
  // Ends with pc::ProgramExit when the heap cannot hold the start-up blocks.
  void StartUp(std::unique_ptr<pc::SerialLine> line = nullptr);
  // One pass of the converse loop: the clock, up to ReceiveBatchBytes received
  // bytes, at most one key.
  void ConversePass();
  void PixModeInit();
  void TakeStartupBlocks();
  void ShowClock();
  void HandleKey();
  void EnterPixMode();
  void WriteCreditBlock();
  void ReportClosedPort();
  void ReportLostPort();
  void ReportPortBack();
  void OpenScrollback();
  // The console, screen and pop-ups, as the dialogs take them.
  DialogKit Dialogs() { return {machine_.console, screen_, popup_}; }
  // What pix mode and the transfers work with.
  TerminalDesk Terminal() {
    return {.console = machine_.console,
            .video = machine_.video,
            .files = machine_.files,
            .timing = machine_.timing(),
            .com = com_,
            .screen = screen_,
            .popup = popup_,
            .keyboard = keyboard_,
            .clock = clock_,
            .split = split_};
  }

  pc::Machine& machine_;
  ScreenKit screen_;
  ComPort com_;
  PopupWindow popup_;
  pc::HeapBlock terminal_screen_save_;  // the text page while pix mode runs
  std::string start_directory_;         // where the exit command returns to
  std::uint8_t shown_minute_ = NoMinuteShown;
  PixModeStart pix_;
  TerminalClock clock_;
  SplitScreen split_;
  KeyboardPath keyboard_;
  Shutdown shutdown_;
  CommandKeys commands_;
  FileKeysWiring file_keys_;
  FileCommands files_;
  NoAutoReceiver no_receiver_;
  ReceivedText received_;
  PixGraphics pix_graphics_;
  PixMode pix_mode_;
  PictureTransfer transfer_;
  YappTransfer yapp_;
  PixModeRunner* pix_runner_;
  bool port_shown_open_ = false;    // the operator last saw the port open
  std::uint32_t shown_losses_ = 0;  // the port's line losses the operator was told of
  SessionRecord record_;
  ScrollbackView scrollback_;
  std::vector<std::string> startup_notes_;
};

}  // namespace kestra
